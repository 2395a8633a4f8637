/*
 * Tests keyboard shortcuts and their modifier sets: set operations, display text, validity,
 * creation from key events, JSON and equality. A modifier set is a number with one bit per
 * modifier, and the tests often use that raw number. Qt's Ctrl, Alt and Meta become command,
 * option and control, which are shown as Ctrl, Alt and Super. Creating or decoding a shortcut does
 * not require it to be valid; isValid() is a separate question that callers have to ask.
 */
#include "foundation/JsonCoding.h"
#include "model/KeyboardShortcut.h"

#include <QKeyEvent>
#include <QTest>

using namespace tovarine;

namespace {

using M = ShortcutModifiers;
const M kCommandOption = M::command | M::option;

} // namespace

class TestKeyboardShortcut final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The raw bits are command 1, option 2, control 4 and shift 8, so the results can be checked
    // by hand.
    void modifierSet()
    {
        M set{M::command, M::shift};
        QCOMPARE(set.rawValue(), 9);
        QVERIFY(set.contains(M::shift) && !set.contains(M::option));
        // Command and shift are 9, and adding option gives 9 + 2 = 11.
        QCOMPARE(set | M::option, M(11));
        QCOMPARE(set & kCommandOption, M::command);
        // The bits in just one of the two sets remain: 9 ^ 3 = 10, which is option and shift.
        QCOMPARE(set ^ kCommandOption, M::option | M::shift);
        QCOMPARE(set - M::command, M::shift);
        QVERIFY(M::command.isSubset(set) && !set.isSubset(M::command));
        QVERIFY(set.isDisjoint(M::option | M::control));
        // Unlike the operators above, insert and remove change the set itself: 9 becomes 13, then
        // 12.
        set.insert(M::control);
        set.remove(M::command);
        QCOMPARE(set, M::control | M::shift);
        QVERIFY(M().isEmpty() && !set.isEmpty());
    }

    // A primary modifier is command, option or control. Shift alone does not count, since it
    // merely turns one typed character into another.
    void modifierTexts_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << false << "";
        QTest::newRow("shift only") << qint64(8) << false << "Shift";
        QTest::newRow("command") << qint64(1) << true << "Ctrl";
        QTest::newRow("option") << qint64(2) << true << "Alt";
        QTest::newRow("control") << qint64(4) << true << "Super";
        // The order of the text is not the order of the bits: Shift, bit 8, stands before Super,
        // bit 4.
        QTest::newRow("all four, fixed order") << qint64(15) << true << "Ctrl+Alt+Shift+Super";
        // The value 0x108 is shift plus a bit with no name. That bit adds no text and does not
        // count as a primary modifier.
        QTest::newRow("unknown bits not shown") << qint64(0x108) << false << "Shift";
    }

    void modifierTexts()
    {
        QFETCH(qint64, raw);
        QFETCH(bool, primary);
        QFETCH(QString, text);
        QCOMPARE(M(raw).containsPrimaryModifier(), primary);
        QCOMPARE(M(raw).displayString(), text);
    }

    // A valid shortcut needs both a primary modifier and a key that is not just white space. The
    // display text is produced for invalid shortcuts too.
    void validityAndDisplay_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("display");
        QTest::newRow("v with shift only") << "v" << qint64(8) << false << "Shift+V";
        // Ctrl would be enough as a modifier, so it is the blank key that makes this invalid. The
        // display keeps the white space as it is.
        QTest::newRow("spaces with command") << "  \n" << qint64(1) << false << QStringLiteral("Ctrl+  \n");
        QTest::newRow("v with control") << "v" << qint64(4) << true << "Super+V";
        QTest::newRow("default") << "v" << qint64(3) << true << "Ctrl+Alt+V";
        QTest::newRow("page down") << "page-down" << qint64(9) << true << "Ctrl+Shift+Page Down";
        QTest::newRow("f12 with all") << "f12" << qint64(15) << true << "Ctrl+Alt+Shift+Super+F12";
        QTest::newRow("tab alone") << "tab" << qint64(0) << false << "Tab";
        // The key named "delete" is the one shown as Backspace; the Delete key is named
        // "forward-delete". Swapping the two names would change what a stored shortcut means.
        QTest::newRow("backspace") << "delete" << qint64(1) << true << "Ctrl+Backspace";
        QTest::newRow("delete") << "forward-delete" << qint64(2) << true << "Alt+Delete";
        QTest::newRow("arrow") << "up-arrow" << qint64(2) << true << "Alt+Up Arrow";
        // Named keys are matched with case. "Return" is therefore treated as ordinary text and put
        // in capitals, yet it is still valid.
        QTest::newRow("names match exactly") << "Return" << qint64(1) << true << "Ctrl+RETURN";
        QTest::newRow("accented letter") << QStringLiteral("é") << qint64(1) << true << QStringLiteral("Ctrl+É");
    }

    void validityAndDisplay()
    {
        QFETCH(QString, key);
        QFETCH(qint64, modifiers);
        QFETCH(bool, valid);
        QFETCH(QString, display);
        // The key code is 0 in every row, so validity and display are shown to rest on the key and
        // modifiers alone.
        const KeyboardShortcut shortcut{key, 0, M(modifiers)};
        QCOMPARE(shortcut.isValid(), valid);
        QCOMPARE(shortcut.displayString(), display);
    }

    // A key code with a name decides the key by itself. Otherwise the characters are trimmed, the
    // first one is taken and put in lower case.
    void fromKeyCode_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<std::optional<QString>>("characters");
        QTest::addColumn<std::optional<QString>>("key");
        using S = std::optional<QString>;
        QTest::newRow("named code wins over characters") << 49 << S("x") << S("space");
        QTest::newRow("named code without characters") << 122 << S() << S("f1");
        QTest::newRow("capital letter") << 0 << S("A") << S("a");
        // Trimming leaves "ABC", its first character is "A", and lower case makes it "a".
        QTest::newRow("several letters") << 0 << S(" ABC") << S("a");
        // The two emoji and the joiner between them are one character to the reader but five
        // UTF-16 code units. Taking a single unit or code point would break it apart; only the "x"
        // is dropped.
        QTest::newRow("joined emoji") << 0 << S(QStringLiteral("\U0001F468\u200D\U0001F469x"))
                                      << S(QStringLiteral("\U0001F468\u200D\U0001F469"));
        // Nothing is left after trimming, so there is no key and no shortcut, rather than one with
        // an empty key.
        QTest::newRow("white space only") << 0 << S(" \t\n") << S();
        QTest::newRow("no characters") << 0 << S() << S();
    }

    void fromKeyCode()
    {
        QFETCH(int, keyCode);
        QFETCH(std::optional<QString>, characters);
        QFETCH(std::optional<QString>, key);
        const auto shortcut = KeyboardShortcut::fromKeyEvent(quint16(keyCode), characters, M::shift);
        QCOMPARE(shortcut.has_value(), key.has_value());
        // Rows that expect no shortcut have nothing more to compare. In the others shift is the
        // only modifier, so a shortcut is returned although it is not valid.
        if (shortcut) {
            QCOMPARE(shortcut->key, *key);
            QCOMPARE(shortcut->keyCode, quint16(keyCode));
            QCOMPARE(shortcut->modifiers, M::shift);
            QVERIFY(!shortcut->isValid());
        }
    }

    // The expected values include the key code, because the conversion must supply a code as well
    // as a key name and equality compares both.
    void fromQtKeyEvent_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("qtModifiers");
        QTest::addColumn<std::optional<KeyboardShortcut>>("expected");
        using K = std::optional<KeyboardShortcut>;
        QTest::newRow("Ctrl+Alt+V") << int(Qt::Key_V) << (Qt::ControlModifier | Qt::AltModifier)
                                    << K(KeyboardShortcut::defaultOpenStudio());
        // Qt reports the shifted character as the key, so the shortcut keeps "!" and not "1".
        // Shift stays in the modifiers even though it already shaped the character.
        QTest::newRow("Super+Shift+1 types !")
            << int(Qt::Key_Exclam) << (Qt::MetaModifier | Qt::ShiftModifier) << K({"!", 18, M::control | M::shift});
        // Qt has a separate key value for Tab with Shift held. It maps back to the plain tab key,
        // and Shift remains as a modifier.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                   << K({"tab", 48, M::shift});
        QTest::newRow("Ctrl+F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << K({"f5", 96, M::command});
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::AltModifier)
                                   << K({"delete", 51, M::option});
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << K({"forward-delete", 117, M::option});
        // The keypad flag helps to choose the key code but is not kept among the modifiers of the
        // result.
        QTest::newRow("keypad 1") << int(Qt::Key_1) << (Qt::ControlModifier | Qt::KeypadModifier)
                                  << K({"1", 83, M::command});
        QTest::newRow("keypad Home") << int(Qt::Key_Home) << (Qt::ControlModifier | Qt::KeypadModifier)
                                     << K({"home", 115, M::command});
        QTest::newRow("grave accent") << int(Qt::Key_QuoteLeft) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                      << K({"`", 50, M::command});
        QTest::newRow("Shift+V is returned, not valid")
            << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ShiftModifier) << K({"v", 9, M::shift});
        // A modifier pressed without another key gives nothing, so a caller recording a shortcut
        // can simply wait for the next event.
        QTest::newRow("lone Ctrl") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << K();
        // Escape gives no shortcut even when Ctrl is held.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ControlModifier) << K();
        // A key with no known key code gives nothing, rather than a shortcut with a made-up code.
        QTest::newRow("key outside the US layout")
            << int(Qt::Key_Adiaeresis) << Qt::KeyboardModifiers(Qt::ControlModifier) << K();
    }

    void fromQtKeyEvent()
    {
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, qtModifiers);
        QFETCH(std::optional<KeyboardShortcut>, expected);
        // The text Qt sends with Ctrl held is a control character; only the key decides.
        const QKeyEvent event(QEvent::KeyPress, qtKey, qtModifiers, QStringLiteral("\x16"));
        QCOMPARE(KeyboardShortcut::fromKeyEvent(event), expected);
    }

    void json()
    {
        // The modifiers are stored as their raw number: command 1 and option 2 give 3.
        QCOMPARE(KeyboardShortcut::defaultOpenStudio().toJson(),
                 (QJsonObject{{"key", "v"}, {"keyCode", 9}, {"modifiers", 3}}));
        // Values at the edge must survive the trip through JSON text: 65535 is the largest 16-bit
        // key code, and the modifiers have bit 42 set, which a 32-bit number would lose. Unknown
        // bits are kept, not masked out.
        const KeyboardShortcut odd{QStringLiteral("ß"), 65535, M(qint64(0x40000000008))};
        QCOMPARE(KeyboardShortcut::fromJson(json::parseObject(json::serialize(odd.toJson()))), odd);
        // Decoding does not apply the validity rule.
        QCOMPARE(KeyboardShortcut::fromJson(QJsonObject{{"key", "v"}, {"keyCode", 9}, {"modifiers", 8}}),
                 (KeyboardShortcut{"v", 9, M::shift}));

        // These are missing fields, key codes that do not fit 16 unsigned bits or are not whole,
        // and values of the wrong type. None may be replaced by a default, rounded or cut to size.
        const QList<QJsonObject> invalid{
            {{"key", "v"}, {"keyCode", 9}},
            {{"key", "v"}, {"modifiers", 3}},
            {{"keyCode", 9}, {"modifiers", 3}},
            {{"key", "v"}, {"keyCode", 70000}, {"modifiers", 3}},
            {{"key", "v"}, {"keyCode", -1}, {"modifiers", 3}},
            {{"key", "v"}, {"keyCode", 9.5}, {"modifiers", 3}},
            {{"key", "v"}, {"keyCode", 9}, {"modifiers", "3"}},
            {{"key", 1}, {"keyCode", 9}, {"modifiers", 3}},
        };
        for (const QJsonObject& object : invalid)
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, KeyboardShortcut::fromJson(object));
    }

    void equality()
    {
        // The letter followed by a combining accent and the single accented letter are the same
        // text in Unicode, so the keys are equal although their code units differ.
        QCOMPARE((KeyboardShortcut{QStringLiteral("e\u0301"), 14, M::command}),
                 (KeyboardShortcut{QStringLiteral("\u00E9"), 14, M::command}));
        QVERIFY(!(KeyboardShortcut{"v", 9, M::command} == KeyboardShortcut{"v", 8, M::command}));
        // The value 17 is command plus the unnamed bit 16. The display would not show that bit,
        // but equality takes it into account.
        QVERIFY(!(KeyboardShortcut{"v", 9, M::command} == KeyboardShortcut{"v", 9, M(qint64(17))}));
    }
};

QTEST_GUILESS_MAIN(TestKeyboardShortcut)
#include "TestKeyboardShortcut.moc"
