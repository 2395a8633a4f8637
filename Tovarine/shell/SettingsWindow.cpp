/*
 * Wraps the settings view in a window of its own, without margins, and announces each close before
 * it happens.
 */
#include "shell/SettingsWindow.h"

#include "settings/TovarineSettingsView.h"

#include "identity/AppBrand.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace tovarine {

SettingsWindow::SettingsWindow(SettingsViewModel& viewModel, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TovarineSettingsWindow"));
    setWindowTitle(AppBrand::name() + QStringLiteral(" Settings"));
    m_view = new TovarineSettingsView(viewModel, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(contentSize);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    // Sent before the base class handles the event, so listeners run before Qt hides the window.
    Q_EMIT willClose();
    QWidget::closeEvent(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape closes; Shift+Escape goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tovarine
