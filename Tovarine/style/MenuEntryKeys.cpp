/*
 * Filters an open menu's key events, finds the entry whose shortcut was typed and triggers it; the
 * filter is a child of the menu and is deleted with it.
 */
#include "style/MenuEntryKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace tovarine {

namespace {

class MenuEntryKeys final : public QObject {
public:
    explicit MenuEntryKeys(QMenu& menu)
        : QObject(&menu)
        , m_menu(menu)
    {
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_menu || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        QAction* entry = entryFor(*static_cast<QKeyEvent*>(event));
        if (!entry)
            return false;
        // Accepting the override makes the toolkit send the key on as a key press, and the entry
        // acts on that second event.
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (entry->menu()) {
            m_menu.setActiveAction(entry);
            return true;
        }
        // Closing the menu can run code that deletes the entry, so it is triggered only if it
        // still exists.
        const QPointer<QAction> chosen(entry);
        m_menu.close();
        if (chosen)
            chosen->trigger();
        return true;
    }

private:
    QAction* entryFor(const QKeyEvent& key) const
    {
        if (key.isAutoRepeat())
            return nullptr;
        // The keypad flag is dropped so that a keypad key matches a shortcut written without it.
        const QKeySequence typed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
        for (QAction* action : m_menu.actions()) {
            if (!action->isSeparator() && action->isEnabled() && action->isVisible() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(typed) == QKeySequence::ExactMatch)
                return action;
        }
        return nullptr;
    }

    QMenu& m_menu;
};

} // namespace

void letEntryKeysActWhileOpen(QMenu& menu)
{
    new MenuEntryKeys(menu);
}

} // namespace tovarine
