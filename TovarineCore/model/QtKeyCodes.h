#pragma once

#include "model/KeyboardShortcut.h"

#include <Qt>

#include <optional>

// Qt's keys and modifiers in the stored shortcut terms.
namespace tovarine::qtkeys {

/// The stored key code of a Qt key by its place on a US keyboard (shifted
/// symbols share their key's code); `keypad` selects the numeric keypad's keys.
/// No value for keys without a code (lone modifiers, Escape, keys outside the US layout).
std::optional<quint16> keyCode(int qtKey, bool keypad);

/// The character a Qt key types, ignoring every modifier but Shift; no value
/// for keys that type none.
std::optional<QString> characters(int qtKey);

/// Ctrl is command, Alt option, Meta (Super) control, Shift shift; others are dropped.
ShortcutModifiers modifiers(Qt::KeyboardModifiers qtModifiers);

} // namespace tovarine::qtkeys
