#include "shell/ShellWindows.h"

#include "shell/ShortcutFeedbackIndicator.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace tovarine {

void centerWindowOnMainScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        screen = window.screen();
    // Without any screen there is nothing to centre on: Qt places the window.
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    // The frame (decorations included) is what is centred; before the window manager
    // has framed it the frame is the window itself.
    const QSize size = window.frameGeometry().size();
    window.move(visible.x() + (visible.width() - size.width()) / 2,
                visible.y() + (visible.height() - size.height()) / 2);
}

void hideBootstrapWindows(const QWidget* currentPanel)
{
    const QString panelIdentifier = QStringLiteral("TovarineClipboardStudioPanel");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool matches = window->objectName() == panelIdentifier ||
                             window->objectName() == BootstrapWindowHider::bootstrapWindowIdentifier() ||
                             window->windowTitle() == BootstrapWindowHider::bootstrapWindowTitle();
        if (matches && window != currentPanel)
            window->hide();
    }
}

} // namespace tovarine
