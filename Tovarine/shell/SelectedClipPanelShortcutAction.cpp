/*
 * Maps the panel's Ctrl shortcuts to actions, and actions to their stored names, shortcut labels
 * and success messages. One table holds all of these, so lookups by action, by name and by key
 * cannot disagree.
 */
#include "shell/SelectedClipPanelShortcutAction.h"

#include <QKeyEvent>

#include <array>

namespace tovarine {

namespace {

struct ActionRow {
    SelectedClipPanelShortcutAction action;
    const char* raw;
    Qt::Key key;
    const char* letter;
    const char* success;
};

// The row order must follow the enum's values, because rowOf uses the value as an index: Group is
// row 5 and so must have the value 5. A new action needs its row at the matching place and a
// larger array size.
constexpr std::array<ActionRow, 6> rows{{
    {SelectedClipPanelShortcutAction::Open, "open", Qt::Key_O, "O", "Open"},
    {SelectedClipPanelShortcutAction::Save, "save", Qt::Key_S, "S", "Save"},
    {SelectedClipPanelShortcutAction::Move, "move", Qt::Key_M, "M", "Move"},
    {SelectedClipPanelShortcutAction::Pin, "pin", Qt::Key_P, "P", "Pin"},
    {SelectedClipPanelShortcutAction::Rename, "rename", Qt::Key_R, "R", "Rename"},
    {SelectedClipPanelShortcutAction::Group, "group", Qt::Key_G, "G", "Grouped"},
}};

const ActionRow& rowOf(SelectedClipPanelShortcutAction action)
{
    return rows[static_cast<std::size_t>(action)];
}

} // namespace

QString rawValue(SelectedClipPanelShortcutAction action)
{
    return QString::fromLatin1(rowOf(action).raw);
}

std::optional<SelectedClipPanelShortcutAction> selectedClipPanelShortcutActionFromRawValue(QStringView text)
{
    // The match is exact and case-sensitive: "open" gives Open, "Open" gives nothing.
    for (const ActionRow& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.action;
    }
    return std::nullopt;
}

QString feedbackShortcutText(SelectedClipPanelShortcutAction action)
{
    return QStringLiteral("Ctrl+") + QLatin1String(rowOf(action).letter);
}

QString successMessage(SelectedClipPanelShortcutAction action)
{
    return QString::fromLatin1(rowOf(action).success);
}

std::optional<SelectedClipPanelShortcutAction> selectedClipShortcutAction(const QKeyEvent& event)
{
    constexpr Qt::KeyboardModifiers looked =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Ctrl must be the only one of these four held: Ctrl+O passes, Ctrl+Shift+O does not.
    // Modifiers outside the mask, such as the keypad's, are ignored.
    if ((event.modifiers() & looked) != Qt::ControlModifier)
        return std::nullopt;
    for (const ActionRow& row : rows) {
        if (event.key() == row.key)
            return row.action;
    }
    return std::nullopt;
}

} // namespace tovarine
