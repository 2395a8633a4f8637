#include "style/DefaultButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace tovarine {

namespace {

bool isReturn(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

/// The window's shown, enabled default button, if it has one.
QPushButton* defaultButton(const QWidget& window)
{
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isDefault() && button->window() == &window && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

class DefaultButtonKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                // A dialog's push buttons take Return only as its default: focused,
                // a secondary one would otherwise become the default.
                if (!button->isDefault() && qobject_cast<QDialog*>(button->window()))
                    button->setAutoDefault(false);
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || !isReturn(*static_cast<QKeyEvent*>(event)))
                break;
            // A default push button clicks itself, as does one asked to take Return when
            // focused; that is so in every key scheme.
            if (const auto* push = qobject_cast<QPushButton*>(button);
                push && (push->isDefault() || push->autoDefault()))
                break;
            // A dialog presses its default itself once the key reaches it: ignored, the key
            // goes on to the button's parents as under a scheme without Return among its
            // press keys. Another window's default is pressed here.
            if (!qobject_cast<QDialog*>(button->window()) && event->type() == QEvent::KeyPress) {
                if (QPushButton* fallback = defaultButton(*button->window())) {
                    fallback->click();
                    return true;
                }
            }
            event->ignore();
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepReturnForDefaultButtons()
{
    static const QLatin1StringView name("tovarine-default-button-keys");
    auto* application = qApp;
    if (!application || application->findChild<DefaultButtonKeys*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* keys = new DefaultButtonKeys(application);
    keys->setObjectName(name);
    application->installEventFilter(keys);
}

} // namespace tovarine
