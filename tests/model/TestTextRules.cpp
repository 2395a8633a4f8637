#include "model/TextRules.h"

#include <QLocale>
#include <QTest>

using namespace tovarine;

namespace {

const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString kFlag = QStringLiteral("\U0001F1E9\U0001F1EA");

} // namespace

class TestTextRules final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void graphemeCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << QStringLiteral("abc") << qsizetype(3);
        QTest::newRow("combining accent") << QStringLiteral("e\u0301te\u0301") << qsizetype(3);
        QTest::newRow("joined family emoji") << kFamily << qsizetype(1);
        QTest::newRow("flag") << kFlag + QStringLiteral("x") << qsizetype(2);
        QTest::newRow("carriage return line feed") << QStringLiteral("a\r\nb") << qsizetype(3);
    }

    void graphemeCount()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QCOMPARE(text::graphemeCount(text), count);
        QCOMPARE(text::graphemes(text).size(), count);
        QCOMPARE(text::graphemes(text).join(QString()), text);
    }

    void graphemePrefixKeepsWholeCharacters()
    {
        QCOMPARE(text::graphemePrefix(kFamily + QStringLiteral("ab"), 1), kFamily);
        QCOMPARE(text::graphemePrefix(QStringLiteral("e\u0301x"), 1), QStringLiteral("e\u0301"));
        QCOMPARE(text::graphemePrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
        QCOMPARE(text::graphemePrefix(QStringLiteral("ab"), 0), QString());
    }

    // Long texts whose characters straddle the places where a bounded read stops, at every count.
    void graphemePrefixOfLongText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("long combining run") << QStringLiteral("e") + QString(80, QChar(0x0301)) + QStringLiteral("xy");
        QTest::newRow("flags after one letter") << QStringLiteral("a") + kFlag.repeated(20);
        QTest::newRow("joined families") << QStringLiteral("ab") + kFamily.repeated(12);
        QTest::newRow("families after three letters") << QStringLiteral("abc") + kFamily.repeated(12);
        QTest::newRow("plain text") << QStringLiteral("The quick brown fox. ").repeated(10);
        QTest::newRow("line breaks and controls") << QStringLiteral("Line one\r\nline\ttwo\n\u0001\r").repeated(8);
        QTest::newRow("accents after letters") << QStringLiteral("cafe\u0301 ab\u0301\u0302c ").repeated(12);
    }

    void graphemePrefixOfLongText()
    {
        QFETCH(QString, text);
        const QStringList whole = text::graphemes(text);
        for (qsizetype count = 0; count <= whole.size() + 1; ++count) {
            QCOMPARE(text::graphemePrefix(text, count), whole.mid(0, count).join(QString()));
            QCOMPARE(text::graphemeCountUpTo(text, count), std::min(count, whole.size()));
        }
    }

    void trimmed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces and line breaks") << QStringLiteral(" \t\r\n a b \n") << QStringLiteral("a b");
        QTest::newRow("no-break and ideographic spaces")
            << QStringLiteral("\u00A0\u3000x\u2007") << QStringLiteral("x");
        QTest::newRow("line and paragraph separators, next line")
            << QStringLiteral("\u2028\u0085x\u2029") << QStringLiteral("x");
        QTest::newRow("zero-width space is a format character, kept")
            << QStringLiteral("\u200Bx") << QStringLiteral("\u200Bx");
        QTest::newRow("only white space") << QStringLiteral(" \t ") << QString();
    }

    void trimmed()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text::trimmed(text), expected);
    }

    void collapsedWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runs of every kind")
            << QStringLiteral(" \t one  \t two\r\n\u3000three\u2029 ") << QStringLiteral("one two three");
        QTest::newRow("a character beyond the BMP")
            << QStringLiteral("\U0001F600 \n x") << QStringLiteral("\U0001F600 x");
        QTest::newRow("zero-width space is no separator") << QStringLiteral("a\u200Bb") << QStringLiteral("a\u200Bb");
        QTest::newRow("only white space") << QStringLiteral(" \t\n ") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("a single space between words") << QStringLiteral("a b") << QStringLiteral("a b");
        QTest::newRow("one-letter words") << QStringLiteral("\na\n\nb c ") << QStringLiteral("a b c");
    }

    void collapsedWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString before = text;
        QCOMPARE(text::collapsedWhiteSpace(text), expected);
        // The words are moved within the text's own buffer: a caller's shared text stays as it was.
        QCOMPARE(text, before);
        QCOMPARE(text::collapsedWhiteSpace(QString(text)), expected);
    }

    void characterClasses_data()
    {
        QTest::addColumn<uint>("scalar");
        QTest::addColumn<bool>("whiteSpace");
        QTest::addColumn<bool>("controlOrFormat");
        QTest::newRow("space") << 0x20u << true << false;
        QTest::newRow("tab") << 0x09u << true << true;
        QTest::newRow("line feed") << 0x0Au << true << true;
        QTest::newRow("next line") << 0x85u << true << true;
        QTest::newRow("no-break space") << 0xA0u << true << false;
        QTest::newRow("line separator") << 0x2028u << true << false;
        QTest::newRow("zero-width joiner") << 0x200Du << false << true;
        QTest::newRow("zero-width space") << 0x200Bu << false << true;
        QTest::newRow("letter") << uint('a') << false << false;
        QTest::newRow("astral letter") << 0x1D400u << false << false;
    }

    void characterClasses()
    {
        QFETCH(uint, scalar);
        QFETCH(bool, whiteSpace);
        QFETCH(bool, controlOrFormat);
        QCOMPARE(text::isWhiteSpace(char32_t(scalar)), whiteSpace);
        QCOMPARE(text::isControlOrFormat(char32_t(scalar)), controlOrFormat);
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("searchText");
        QTest::newRow("upper case with accents")
            << QStringLiteral("ÉTÉ") << QStringLiteral("ete") << QStringLiteral("ete");
        QTest::newRow("decomposed accent")
            << QStringLiteral("Cafe\u0301") << QStringLiteral("cafe") << QStringLiteral("cafe");
        QTest::newRow("hangul stays composed")
            << QStringLiteral("한국") << QStringLiteral("한국") << QStringLiteral("한국");
        // Case folding maps Cherokee small letters to capitals; only the comparison key lower-cases them.
        QTest::newRow("cherokee") << QStringLiteral("\uAB70") << QStringLiteral("\uAB70") << QStringLiteral("\u13A0");
        QTest::newRow("astral letter with a mark")
            << QStringLiteral("\U0001D400\u0301x") << QStringLiteral("\U0001D400x") << QStringLiteral("\U0001D400x");
        // A lone surrogate reads as the replacement character.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("A") << QStringLiteral("\uFFFDa")
                                        << QStringLiteral("\uFFFDa");
        QTest::newRow("white space kept")
            << QStringLiteral(" A\tB ") << QStringLiteral(" a\tb ") << QStringLiteral(" a\tb ");
        // Text that no step changes is passed along shared; a step that changes it has its own copy.
        QTest::newRow("already folded") << QStringLiteral("plain words") << QStringLiteral("plain words")
                                        << QStringLiteral("plain words");
        QTest::newRow("only case changes")
            << QStringLiteral("Mixed CASE") << QStringLiteral("mixed case") << QStringLiteral("mixed case");
        QTest::newRow("only recomposition changes")
            << QStringLiteral("가") << QStringLiteral("가") << QStringLiteral("가");
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, comparison);
        QFETCH(QString, searchText);
        const QString before = text;
        QCOMPARE(text::foldForComparison(text), comparison);
        QCOMPARE(text::foldForSearchText(text), searchText);
        QCOMPARE(text, before);
    }

    void foldingDoesNotChangeWithLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        const QString folded = text::foldForComparison(QStringLiteral("FILE"));
        QLocale::setDefault(previous);
        QCOMPARE(folded, QStringLiteral("file"));
    }
};

QTEST_GUILESS_MAIN(TestTextRules)
#include "TestTextRules.moc"
