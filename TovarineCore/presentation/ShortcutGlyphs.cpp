/*
 * Builds the two halves of a shortcut's compact text, each without knowing of the other. The
 * separator belongs to the modifier half, so a caller can simply append the key.
 */
#include "presentation/ShortcutGlyphs.h"

#include <array>
#include <utility>

namespace tovarine {

QString shortcutModifierGlyphs(ShortcutModifiers modifiers)
{
    const QString names = modifiers.displayString();
    // "Ctrl+Alt" becomes "Ctrl+Alt+", while an empty set stays empty so that no lone "+" precedes
    // the key.
    return names.isEmpty() ? names : names + QLatin1Char('+');
}

QString shortcutKeyGlyph(const QString& key)
{
    // Built once, on first use. "delete" is the Backspace key here; the Del key is
    // "forward-delete".
    static const std::array<std::pair<QString, QString>, 13> glyphs{{
        {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("return"), QStringLiteral("Return")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
        {QStringLiteral("delete"), QStringLiteral("Backspace")},
        {QStringLiteral("forward-delete"), QStringLiteral("Del")},
        {QStringLiteral("left-arrow"), QStringLiteral("Left")},
        {QStringLiteral("right-arrow"), QStringLiteral("Right")},
        {QStringLiteral("down-arrow"), QStringLiteral("Down")},
        {QStringLiteral("up-arrow"), QStringLiteral("Up")},
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("end"), QStringLiteral("End")},
        {QStringLiteral("page-up"), QStringLiteral("PgUp")},
        {QStringLiteral("page-down"), QStringLiteral("PgDown")},
    }};
    for (const auto& [name, glyph] : glyphs) {
        // The whole name must match: "v" matches none and becomes "V", and "Space" would come out
        // as "SPACE".
        if (key == name)
            return glyph;
    }
    // QString's case mapping ignores the locale, so "i" is "I" everywhere.
    return key.toUpper();
}

} // namespace tovarine
