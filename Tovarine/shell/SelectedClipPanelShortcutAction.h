#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QKeyEvent;

namespace tovarine {

/// The six Ctrl-key actions on the selected clip, in this order.
enum class SelectedClipPanelShortcutAction { Open, Save, Move, Pin, Rename, Group };

/// "open", "save", "move", "pin", "rename", "group".
QString rawValue(SelectedClipPanelShortcutAction action);
/// Exactly one of the six texts, else none.
std::optional<SelectedClipPanelShortcutAction> selectedClipPanelShortcutActionFromRawValue(QStringView text);
/// What the feedback shows for the key: "Ctrl+O" … "Ctrl+G".
QString feedbackShortcutText(SelectedClipPanelShortcutAction action);
/// What the feedback says when the action ran: "Open" … "Grouped".
QString successMessage(SelectedClipPanelShortcutAction action);

/// The action of a key press: exactly Ctrl among Shift, Ctrl, Alt and Super (Caps
/// Lock and the keypad do not matter) and the key of one of the six letters. The key
/// decides, not the text it types, which a layout or Ctrl would change.
std::optional<SelectedClipPanelShortcutAction> selectedClipShortcutAction(const QKeyEvent& event);

} // namespace tovarine
