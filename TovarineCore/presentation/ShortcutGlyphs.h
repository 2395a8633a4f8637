#pragma once

#include "model/KeyboardShortcut.h"

#include <QString>

// The compact form of a shortcut in the studio's hint: the modifier part, then
// the key, with nothing between them ("Ctrl+Alt+" and "V"). Pure; any thread.
namespace tovarine {

/// "Ctrl+", "Alt+", "Shift+", "Super+" for the members present, in that order;
/// empty for the empty set.
QString shortcutModifierGlyphs(ShortcutModifiers modifiers);
/// The key as Qt names it ("Space", "Return", "Backspace", "PgUp", ...); any
/// other name upper-cased. Names compare exactly: "Space" is no named key.
QString shortcutKeyGlyph(const QString& key);

} // namespace tovarine
