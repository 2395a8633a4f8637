#pragma once

#include <QtGlobal>

#include <optional>

// Stored key codes (the platform-neutral numbering of a saved shortcut: 9 is V,
// 51 Backspace) in X11 terms.
namespace tovarine::hostkit {

/// Modifier keys as bits, with the stored shortcut's values: Ctrl is its
/// command, Alt its option, Super its control.
enum KeyModifier : quint8 { CtrlKey = 1, AltKey = 2, SuperKey = 4, ShiftKey = 8 };
using KeyModifiers = quint8;

/// The X keysym of the key at a stored code's place on a US keyboard (letters
/// lower-case); no value for codes without a key.
std::optional<quint32> x11Keysym(quint16 storedKeyCode);

/// The X modifier mask: Ctrl ControlMask, Alt Mod1Mask, Super Mod4Mask, Shift ShiftMask.
quint16 x11ModifierMask(KeyModifiers modifiers);

} // namespace tovarine::hostkit
