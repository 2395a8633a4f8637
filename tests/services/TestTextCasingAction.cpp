/*
 * Pins down how each casing action rewrites text, and the names it carries in storage form, menu
 * and accessibility label. Both tables feed a test that runs once per row: transforms() compares
 * the rewritten text, names() the strings and the way back from a raw value. The rows centre on
 * what counts as a letter, what starts a word or sentence, and characters that take several code
 * units or grow when mapped.
 */
#include "services/TextCasingAction.h"

#include <QTest>

using namespace tovarine;
using Action = TextCasingAction;

// Lets the action be a column type in the data tables. The macro has to stand at global scope,
// with the full type name.
Q_DECLARE_METATYPE(tovarine::TextCasingAction)

class TestTextCasingAction final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transforms_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Everything is lowered first in effect: only the first cased letter of the text and after
        // each stop is a capital, so "ARE" becomes "are".
        QTest::newRow("sentence after each stop") << Action::Sentence << "HELLO! how ARE you? fine"
                                                  << "Hello! How are you? Fine";
        // The digit does not use up the pending capital, which therefore falls on the "s" of
        // "1st".
        QTest::newRow("sentence: digits and spaces keep the capital") << Action::Sentence << "1st item. next one"
                                                                      << "1St item. Next one";
        QTest::newRow("sentence: no space needed after a stop") << Action::Sentence << "one.two"
                                                                << "One.Two";
        QTest::newRow("sentence: uncased letters use up nothing")
            << Action::Sentence << QStringLiteral("日本語 hello") << QStringLiteral("日本語 Hello");
        QTest::newRow("lower") << Action::Lower << QStringLiteral("ÀB Ü") << QStringLiteral("àb ü");
        // One letter becomes two, so the result can be longer than the input: six characters turn
        // into seven.
        QTest::newRow("upper expands the sharp s") << Action::Upper << QStringLiteral("straße") << "STRASSE";
        // A hyphen does not start a word, so "known" stays lower. A bracket does not use up the
        // capital, so it passes on to the "h".
        QTest::newRow("capitalized: only white space starts a word") << Action::Capitalized << "well-known (hello"
                                                                     << "Well-known (Hello";
        QTest::newRow("capitalized keeps spaces and tabs") << Action::Capitalized << "mIxEd   cAsE\tWORDS"
                                                           << "Mixed   Case\tWords";
        // The accent is a code point of its own. It must neither be split from the "e" nor end the
        // word, or the "c" would become a capital.
        QTest::newRow("capitalized: a combining accent stays with its letter")
            << Action::Capitalized << QStringLiteral("e\u0301cole") << QStringLiteral("E\u0301cole");
        QTest::newRow("capitalized: uncased letters use up nothing")
            << Action::Capitalized << QStringLiteral("日本abc のdef") << QStringLiteral("日本Abc のDef");
        QTest::newRow("title as capitalized") << Action::Title << "mIxEd   cAsE\tWORDS"
                                              << "Mixed   Case\tWords";
        // Counting starts with lower case and moves on only at cased letters: a lower, b upper, 1
        // skipped, c lower, d upper.
        QTest::newRow("alternating skips non-letters") << Action::Alternating << "ab1cd"
                                                       << "aB1cD";
        // The count is not reset at a space: "o" is the fifth letter and lower, so "w" is the
        // sixth and upper.
        QTest::newRow("alternating across words") << Action::Alternating << "hello world"
                                                  << "hElLo WoRlD";
        QTest::newRow("alternating: uncased letters do not advance")
            << Action::Alternating << QStringLiteral("aあbいc") << QStringLiteral("aあBいc");
        QTest::newRow("inverse") << Action::Inverse << "Hello World 42"
                                 << "hELLO wORLD 42";
        // The first character is a single title-case letter, neither upper nor lower, and is left
        // alone; the sharp s counts as lower and expands.
        QTest::newRow("inverse keeps title-case letters and Japanese")
            << Action::Inverse << QStringLiteral("ǅa日本ß") << QStringLiteral("ǅA日本SS");
        // Characters of more than one code unit beside ASCII ones: a line break of two, a
        // letter with its accent, a letter outside the BMP, a mapping that expands.
        QTest::newRow("sentence across a CR LF and accents")
            << Action::Sentence << QStringLiteral("OK.\r\ne\u0301TÉ? ßIG. 𐐨ES")
            << QStringLiteral("Ok.\r\nE\u0301té? SSig. 𐐀es");
        // The line break counts as white space and starts a word. Of the two capitals outside the
        // BMP the second is lowered, and a sharp s at a word start gives two capitals.
        QTest::newRow("capitalized after a CR LF and outside the BMP")
            << Action::Capitalized << QStringLiteral("aB\r\n𐐀𐐀 ßx") << QStringLiteral("Ab\r\n𐐀𐐨 SSx");
        // The sharp s is the second letter and becomes "SS", but "b" is still the third and lower.
        QTest::newRow("alternating: an expanding letter counts once")
            << Action::Alternating << QStringLiteral("aßbe\u0301𐐨c") << QStringLiteral("aSSbE\u0301𐐨C");
        QTest::newRow("inverse outside the BMP and with accents")
            << Action::Inverse << QStringLiteral("𐐨𐐀 E\u0301e\u0301\r\nz") << QStringLiteral("𐐀𐐨 e\u0301E\u0301\r\nZ");
    }

    void transforms()
    {
        QFETCH(Action, action);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(transform(action, input), expected);
        // Each row for either action also compares the two on its input, so a change to one alone
        // fails here.
        if (action == Action::Capitalized || action == Action::Title)
            QCOMPARE(transform(Action::Title, input), transform(Action::Capitalized, input));
    }

    void emptyStaysEmpty()
    {
        // QString compares null and empty as equal, so either result passes.
        for (Action action : allTextCasingActions())
            QCOMPARE(transform(action, QString()), QString());
    }

    void names_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("accessibility");

        // The menu title puts a two-letter sample before the name; the accessibility label leaves
        // the sample out and says "Apply" instead.
        QTest::newRow("sentence") << Action::Sentence << "sentence"
                                  << "Sc Sentence case"
                                  << "Apply Sentence case";
        QTest::newRow("lower") << Action::Lower << "lower"
                               << "lc lower case"
                               << "Apply lower case";
        QTest::newRow("upper") << Action::Upper << "upper"
                               << "UC UPPER CASE"
                               << "Apply UPPER CASE";
        QTest::newRow("capitalized") << Action::Capitalized << "capitalized"
                                     << "CC Capitalized Case"
                                     << "Apply Capitalized Case";
        QTest::newRow("alternating") << Action::Alternating << "alternating"
                                     << "aC aLtErNaTiNg cAsE"
                                     << "Apply aLtErNaTiNg cAsE";
        QTest::newRow("title") << Action::Title << "title"
                               << "TC Title Case"
                               << "Apply Title Case";
        QTest::newRow("inverse") << Action::Inverse << "inverse"
                                 << "iC InVeRsE CaSe"
                                 << "Apply InVeRsE CaSe";
    }

    void names()
    {
        QFETCH(Action, action);
        QFETCH(QString, raw);
        QFETCH(QString, menu);
        QFETCH(QString, accessibility);
        QCOMPARE(rawValue(action), raw);
        // Checks the way back too, so a raw value that is written can be read again.
        QCOMPARE(textCasingActionFromRawValue(raw), std::optional(action));
        QCOMPARE(menuTitle(action), menu);
        QCOMPARE(accessibilityLabel(action), accessibility);
    }

    void onlyExactRawValues()
    {
        // The order is part of the check, so moving an action in the list fails the test as much
        // as removing one.
        QCOMPARE(allTextCasingActions(), (QList{Action::Sentence, Action::Lower, Action::Upper, Action::Capitalized,
                                                Action::Alternating, Action::Title, Action::Inverse}));
        // Matching is exact: other case, a trailing space, empty text and an unknown name all give
        // no value instead of a default action.
        for (const char* text : {"Sentence", "", "sentence ", "camel"})
            QCOMPARE(textCasingActionFromRawValue(QString::fromLatin1(text)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTextCasingAction)
#include "TestTextCasingAction.moc"
