/*
 * Checks the text that stands for a keyboard shortcut, first its modifiers, then its key, then
 * both joined as a user would read them. Each test has a _data function that fills a table, and
 * QTest runs the test once per row. The rows hold plain values, so no state passes from one row to
 * the next.
 */
#include "presentation/ShortcutGlyphs.h"

#include <QTest>

using namespace tovarine;

// Lets the type serve as a column of the data table; the macro has to stand outside the class's
// namespace.
Q_DECLARE_METATYPE(tovarine::ShortcutModifiers)

class TestShortcutGlyphs final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modifiersReadInOneOrder_data()
    {
        QTest::addColumn<ShortcutModifiers>("modifiers");
        QTest::addColumn<QString>("glyphs");

        using M = ShortcutModifiers;
        QTest::newRow("none") << M() << QString();
        // The order of the list must not matter: option reads as Alt and command as Ctrl, and Ctrl
        // still comes first.
        QTest::newRow("Ctrl and Alt, given Alt first") << M{M::option, M::command} << QStringLiteral("Ctrl+Alt+");
        QTest::newRow("all four") << M{M::shift, M::control, M::option, M::command}
                                  << QStringLiteral("Ctrl+Alt+Shift+Super+");
        QTest::newRow("Super alone") << M{M::control} << QStringLiteral("Super+");
        // The bit with value 64 adds no text and raises no error, so the result is that of shift
        // alone.
        QTest::newRow("unknown bits pass silently") << (M{M::shift} | M(64)) << QStringLiteral("Shift+");
    }

    void modifiersReadInOneOrder()
    {
        QFETCH(ShortcutModifiers, modifiers);
        QFETCH(QString, glyphs);
        // A prefix ends in a plus so that a key can follow it directly, while displayString() has
        // none at its end.
        QCOMPARE(shortcutModifierGlyphs(modifiers), glyphs);
        // The same order as the shortcut's own text.
        QCOMPARE(glyphs, modifiers.isEmpty() ? QString() : modifiers.displayString() + QLatin1Char('+'));
    }

    void keysReadAsQtNamesThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("glyph");

        const QList<std::pair<const char*, const char*>> named{
            {"space", "Space"},        {"return", "Return"},   {"tab", "Tab"},           {"delete", "Backspace"},
            {"forward-delete", "Del"}, {"left-arrow", "Left"}, {"right-arrow", "Right"}, {"down-arrow", "Down"},
            {"up-arrow", "Up"},        {"home", "Home"},       {"end", "End"},           {"page-up", "PgUp"},
            {"page-down", "PgDown"}};
        for (const auto& [key, glyph] : named)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromLatin1(glyph);
        QTest::newRow("a letter") << QStringLiteral("v") << QStringLiteral("V");
        QTest::newRow("a function key") << QStringLiteral("f5") << QStringLiteral("F5");
        QTest::newRow("punctuation stays") << QStringLiteral(",") << QStringLiteral(",");
        // The table of names is case-sensitive: "space" gives "Space", but "Space" is not found
        // there and is upper-cased like a letter.
        QTest::newRow("names compare exactly") << QStringLiteral("Space") << QStringLiteral("SPACE");
        QTest::newRow("no locale's casing") << QStringLiteral("i") << QStringLiteral("I");
        // Upper-casing works on the whole string, so one character may become two.
        QTest::newRow("beyond Latin") << QStringLiteral("ß") << QStringLiteral("SS");
    }

    void keysReadAsQtNamesThem()
    {
        QFETCH(QString, key);
        QFETCH(QString, glyph);
        QCOMPARE(shortcutKeyGlyph(key), glyph);
    }

    void shortcutsReadWhole_data()
    {
        QTest::addColumn<KeyboardShortcut>("shortcut");
        QTest::addColumn<QString>("text");

        QTest::newRow("the default") << KeyboardShortcut::defaultOpenStudio() << QStringLiteral("Ctrl+Alt+V");
        QTest::newRow("Super, Alt and Space")
            << KeyboardShortcut{QStringLiteral("space"), 49, {ShortcutModifiers::control, ShortcutModifiers::option}}
            << QStringLiteral("Alt+Super+Space");
    }

    void shortcutsReadWhole()
    {
        QFETCH(KeyboardShortcut, shortcut);
        QFETCH(QString, text);
        // The key code is not passed on, so the text rests on the modifiers and the key's name
        // alone.
        QCOMPARE(shortcutModifierGlyphs(shortcut.modifiers) + shortcutKeyGlyph(shortcut.key), text);
    }
};

QTEST_GUILESS_MAIN(TestShortcutGlyphs)
#include "TestShortcutGlyphs.moc"
