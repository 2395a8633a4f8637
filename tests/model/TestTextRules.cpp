#include "model/TextRules.h"

#include <QFuture>
#include <QLocale>
#include <QTest>
#include <QtConcurrent>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

using namespace tovarine;

namespace {

const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString kFlag = QStringLiteral("\U0001F1E9\U0001F1EA");

/// `text` cut by a character iterator made afresh from ICU's root locale.
QStringList icuCharacters(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return {QString::fromLatin1(u_errorName(status))};
    const icu::UnicodeString source(false, text.utf16(), int32_t(text.size()));
    iterator->setText(source);
    QStringList characters;
    for (int32_t start = iterator->first(), end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next())
        characters.append(text.mid(start, end - start));
    return characters;
}

/// `text` folded by ICU's normalizers over the whole text at once: decomposed, non-spacing
/// marks left out (a lone surrogate read as the replacement character), recomposed and
/// simply case folded.
QString icuWholeTextFold(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString decomposed =
        decomposition->normalize(icu::UnicodeString(false, text.utf16(), int32_t(text.size())), status);
    icu::UnicodeString kept;
    for (int32_t at = 0; at < decomposed.length(); at += U16_LENGTH(decomposed.char32At(at))) {
        UChar32 scalar = decomposed.char32At(at);
        if (U_IS_SURROGATE(scalar))
            scalar = 0xFFFD;
        if (u_charType(scalar) != U_NON_SPACING_MARK)
            kept.append(scalar);
    }
    const icu::UnicodeString composed = composition->normalize(kept, status);
    if (U_FAILURE(status))
        return QString::fromLatin1(u_errorName(status));
    QString folded;
    for (int32_t at = 0; at < composed.length(); at += U16_LENGTH(composed.char32At(at)))
        folded += QStringView(QChar::fromUcs4(char32_t(u_foldCase(composed.char32At(at), U_FOLD_CASE_DEFAULT))));
    return folded;
}

/// `text` as the code units it is made of, for a failure's message.
QString unitsOf(const QString& text)
{
    QStringList units;
    for (const QChar unit : text)
        units.append(QString::number(unit.unicode(), 16).rightJustified(4, QLatin1Char('0')));
    return units.join(QLatin1Char(' '));
}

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

    // The extended grapheme clusters of the Unicode 15 character rules, each row its
    // expected segmentation written out (several from the standard's own break tests).
    void graphemeBoundaries_data()
    {
        QTest::addColumn<QStringList>("characters");
        const auto row = [](const char* name, const QStringList& characters) { QTest::newRow(name) << characters; };
        // Break test lines: ÷ 0020 × 0308 ÷ 0020 ÷, ÷ 0061 × 0308 ÷ 0062 ÷, ÷ 1100 × 1100 ÷,
        // ÷ 0600 × 0020 ÷, ÷ 000D × 000A ÷ 0061 ÷ 000A ÷ 0308 ÷.
        row("mark after a space", {QStringLiteral(" \u0308"), QStringLiteral(" ")});
        row("mark after a letter", {QStringLiteral("a\u0308"), QStringLiteral("b")});
        row("prepended number sign", {QStringLiteral("\u0600 ")});
        row("carriage return and line feed",
            {QStringLiteral("\r\n"), QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("\u0308")});
        row("mark after a carriage return", {QStringLiteral("\r"), QStringLiteral("\u0301")});
        row("line feed, carriage return", {QStringLiteral("\n"), QStringLiteral("\r")});
        // Malayalam dot reph is prepended to the consonant after it.
        row("malayalam dot reph",
            {QStringLiteral("\u0D15"), QStringLiteral("\u0D4E\u0D2E\u0D02"), QStringLiteral("\u0D15")});
        row("malayalam dot reph in a word",
            {QStringLiteral("\u0D15"), QStringLiteral("\u0D4E\u0D2E\u0D4D\u0D2E\u0D02")});
        // A spacing mark joins whatever precedes it, a digit or a sign included, in a run of
        // its own script too.
        row("devanagari spacing mark after a digit",
            {QStringLiteral("\u0915"), QStringLiteral("1\u093E"), QStringLiteral("\u0916\u093F")});
        row("devanagari spacing mark after a hyphen",
            {QStringLiteral("\u0928"), QStringLiteral("-\u093F"), QStringLiteral("\u0938")});
        row("thai sara am after a digit",
            {QStringLiteral("\u0E01"), QStringLiteral("1\u0E33"), QStringLiteral("\u0E02")});
        row("thai sara am after a tone mark", {QStringLiteral("\u0E19\u0E49\u0E33"), QStringLiteral("\u0E1B")});
        // Marks assigned in Unicode 15: Lao yamakkan, a combining Cyrillic letter, Kawi candrabindu.
        row("lao yamakkan", {QStringLiteral("\u0E81\u0ECE"), QStringLiteral("x")});
        row("combining cyrillic letter", {QStringLiteral("\u0430\U0001E08F"), QStringLiteral("x")});
        row("kawi candrabindu", {QStringLiteral("\U00011F04\U00011F00"), QStringLiteral("x")});
        // Regional indicators pair from the start of their run (÷ 1F1E6 × 1F1E7 ÷ 1F1E8 ÷ 0062 ÷).
        row("flags after an emoji", {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F1E9\U0001F1EA"),
                                     QStringLiteral("\U0001F1EB\U0001F1F7")});
        row("three regional indicators",
            {QStringLiteral("\U0001F1E6\U0001F1E7"), QStringLiteral("\U0001F1E8"), QStringLiteral("b")});
        row("flags after a letter",
            {QStringLiteral("a"), QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB\U0001F1F7")});
        row("subdivision flag of tags",
            {QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
             QStringLiteral("x")});
        // ÷ 1F6D1 × 200D × 1F6D1 ÷ and ÷ 0061 × 200D ÷ 1F6D1 ÷: a joiner binds two pictographs only.
        row("joined pictographs", {QStringLiteral("\U0001F6D1\u200D\U0001F6D1")});
        row("joiner after a letter", {QStringLiteral("a\u200D"), QStringLiteral("\U0001F6D1")});
        row("joined family", {kFamily, QStringLiteral("x")});
        row("skin tones",
            {QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44D"), QStringLiteral("a\U0001F3FB")});
        row("skin tone inside a joined sequence",
            {QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB"), QStringLiteral("\U0001F44D")});
        // Hangul: L × L, L × LV, LV × T, LVT ÷ V.
        row("hangul jamo", {QStringLiteral("\u1100\u1100\u1161\u11A8"), QStringLiteral("\u1161")});
        row("hangul syllables", {QStringLiteral("\uAC00\u11A8"), QStringLiteral("\uAC01"), QStringLiteral("\u1161"),
                                 QStringLiteral("\uD55C")});
        // A virama between two consonants joins them into one conjunct (the rule of the common
        // locale data that Unicode 15.1 made standard).
        row("devanagari conjunct",
            {QStringLiteral("\u0928"), QStringLiteral("\u092E"), QStringLiteral("\u0938\u094D\u0924\u0947")});
        row("lone surrogates", {QString(QChar(0xDC00)), QString(QChar(0xD800)), QStringLiteral("\u00E9")});
    }

    void graphemeBoundaries()
    {
        QFETCH(QStringList, characters);
        const QString text = characters.join(QString());
        QCOMPARE(text::graphemes(text), characters);
        QCOMPARE(text::graphemeCount(text), characters.size());
        for (qsizetype count = 0; count <= characters.size(); ++count) {
            QCOMPARE(text::graphemePrefix(text, count), characters.mid(0, count).join(QString()));
            QCOMPARE(text::graphemeCountUpTo(text, count), count);
        }
        // ICU's own character iterator, made from the locale, on the same text.
        QCOMPARE(icuCharacters(text), characters);
    }

    // Walks alive at once on one thread, and on several threads, each keep their own place.
    void walksDoNotShareTheirPlace()
    {
        const QString first = QStringLiteral("a\u0301b") + kFamily + kFlag;
        const QString second = QStringLiteral("\u0915\u094D\u0937x") + kFlag + kFlag;
        const auto interleaved = [&] {
            text::GraphemeBoundaries one(first);
            text::GraphemeBoundaries two(second);
            QList<qsizetype> ones;
            QList<qsizetype> twos;
            for (;;) {
                const qsizetype a = one.next();
                const qsizetype b = two.next();
                if (a != -1)
                    ones.append(a);
                if (b != -1)
                    twos.append(b);
                if (a == -1 && b == -1)
                    return std::pair{ones, twos};
            }
        };
        const auto expected = std::pair{QList<qsizetype>{2, 3, 11, 15}, QList<qsizetype>{3, 4, 8, 12}};
        QCOMPARE(interleaved(), expected);
        // A walk's iterator goes back to its thread when the walk ends; new threads make their own.
        QList<QFuture<std::pair<QList<qsizetype>, QList<qsizetype>>>> runs;
        for (int thread = 0; thread < 4; ++thread)
            runs.append(QtConcurrent::run([&] {
                std::pair<QList<qsizetype>, QList<qsizetype>> last;
                for (int round = 0; round < 200; ++round)
                    last = interleaved();
                return last;
            }));
        for (auto& run : runs)
            QCOMPARE(run.result(), expected);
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

    // Stores made before keep the folded forms they stored (search text, category names,
    // expansion codes) and must keep finding them: these texts fold as they always have.
    // The last rows are the scripts whose stored forms missed compositions after an astral
    // one; they now fold as the whole text does.
    void foldingKeepsStoredForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("searchText");
        QTest::newRow("latin with accents") << QStringLiteral("Crème Brûlée, Ångström, Ærø; ŒUVRE naïve")
                                            << QStringLiteral("creme brulee, angstrom, ærø; œuvre naive");
        QTest::newRow("vietnamese") << QStringLiteral("Tiếng Việt") << QStringLiteral("tieng viet");
        QTest::newRow("sharp s and dotted capital i")
            << QStringLiteral("Straße İstanbul") << QStringLiteral("straße istanbul");
        QTest::newRow("ligature and full width") << QStringLiteral("ﬁle Ａ") << QStringLiteral("ﬁle ａ");
        QTest::newRow("greek") << QStringLiteral("Άλφα ΐ ώρα ΣΟΦΌΣ") << QStringLiteral("αλφα ι ωρα σοφοσ");
        QTest::newRow("cyrillic") << QStringLiteral("Ёлка й ЇЖАК") << QStringLiteral("елка и іжак");
        QTest::newRow("cjk and kana") << QStringLiteral("漢字かなカナ ﾃﾞ") << QStringLiteral("漢字かなカナ ﾃﾞ");
        QTest::newRow("hangul") << QStringLiteral("한국어 각\u1100") << QStringLiteral("한국어 각\u1100");
        QTest::newRow("emoji") << QStringLiteral("\U0001F44D\U0001F3FD") + kFamily + kFlag
                               << QStringLiteral("\U0001F44D\U0001F3FD") + kFamily + kFlag;
        QTest::newRow("devanagari") << QStringLiteral("नमस्ते क्षत्रिय") << QStringLiteral("नमसत कषतरिय");
        QTest::newRow("thai") << QStringLiteral("สวัสดีครับ น้ำ") << QStringLiteral("สวสดครบ นำ");
        QTest::newRow("arabic") << QStringLiteral("مَرْحَبًا") << QStringLiteral("مرحبا");
        QTest::newRow("hebrew") << QStringLiteral("שָׁלוֹם") << QStringLiteral("שלום");
        QTest::newRow("grantha") << QStringLiteral("\U00011347\U0001133E\U00011347\U0001133E \U0001134C")
                                 << QStringLiteral("\U0001134B\U0001134B \U0001134C");
        QTest::newRow("tirhuta") << QStringLiteral("\U000114B9\U000114B0\U000114B9\U000114BD")
                                 << QStringLiteral("\U000114BC\U000114BE");
        QTest::newRow("siddham") << QStringLiteral("\U000115B8\U000115AF\U000115B9\U000115AF")
                                 << QStringLiteral("\U000115BA\U000115BB");
        QTest::newRow("dives akuru") << QStringLiteral("\U00011935\U00011930\U00011935\U00011930")
                                     << QStringLiteral("\U00011938\U00011938");
        // A non-spacing mark new in Unicode 15 leaves the folded text as every other does.
        QTest::newRow("lao yamakkan") << QStringLiteral("\u0E81\u0ECE") << QStringLiteral("\u0E81");
    }

    void foldingKeepsStoredForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, searchText);
        QCOMPARE(text::foldForSearchText(text), searchText);
        QCOMPARE(text::foldForComparison(text), searchText.toLower());
        // Folding is idempotent: a stored form folds to itself, so stored and fresh keys meet.
        QCOMPARE(text::foldForSearchText(searchText), searchText);
    }

    // Long texts of many scripts fold as one pass of the toolkit's own normalization over the
    // whole text: a reference apart from the library that folds. The runs cross the places
    // where a folder working in pieces would cut, at every offset a repeated unit takes.
    void foldingMatchesWholeText_data()
    {
        QTest::addColumn<QString>("text");
        const auto run = [](const QString& unit, qsizetype units) { return unit.repeated(units / unit.size() + 1); };
        QTest::newRow("ascii prose") << run(QStringLiteral("The Quick brown fox. "), 3000);
        QTest::newRow("composed letters") << run(QStringLiteral("\u00E9"), 3000);
        QTest::newRow("composed letters after one ascii") << QStringLiteral("x") + run(QStringLiteral("\u00C9"), 3000);
        QTest::newRow("decomposed letters") << run(QStringLiteral("e\u0301"), 3000);
        QTest::newRow("decomposed letters after one ascii")
            << QStringLiteral("x") + run(QStringLiteral("E\u0301"), 3000);
        QTest::newRow("accented prose") << run(QStringLiteral("Déjà vu: l'été à Montréal, ÇA ŒUVRE über Straße. "),
                                               4000);
        QTest::newRow("greek and cyrillic") << run(QStringLiteral("Άλφα ώρα ΐ й Ё ї "), 3000);
        QTest::newRow("vietnamese stacked marks") << run(QStringLiteral("Tiếng Việt ệ ở "), 3000);
        QTest::newRow("marks out of class order") << run(QStringLiteral("a\u0301\u0316\u031B\u0327b"), 3000);
        QTest::newRow("hangul syllables") << run(QStringLiteral("한국어 각"), 3000);
        QTest::newRow("hangul jamo that compose") << run(QStringLiteral("\u1100\u1161\u11A8\u1100\u1161"), 3000);
        QTest::newRow("kana with voicing marks") << run(QStringLiteral("がぱゔ\u304B\u3099"), 3000);
        // Vowel signs that are starters themselves, composed with the sign before them.
        QTest::newRow("indic two-part vowels") << run(QStringLiteral("\u0B4B\u0B47\u0B3E\u09CB\u0DDA"), 3000);
        QTest::newRow("tibetan marks that decompose") << run(QStringLiteral("\u0F40\u0F73\u0F75\u0F76\u0F81"), 3000);
        QTest::newRow("astral letters") << run(QStringLiteral("\U0001D400\U0001F44D\U0001F3FD\U00010400 "), 3000);
        QTest::newRow("astral letters after one ascii")
            << QStringLiteral("x") + run(QStringLiteral("\U00010400"), 3000);
        // Decomposed to pairs of astral characters (musical notes, Kaithi letters).
        QTest::newRow("astral decompositions") << run(QStringLiteral("\U0001D15E\U0001D160\U0001109A\U000111C9"), 3000);
        QTest::newRow("astral marks") << run(QStringLiteral("a\U000101FD\U0001D167\u0301"), 3000);
        // A spacing mark that is no starter keeps its place among the marks dropped around it.
        QTest::newRow("spacing marks among non-spacing")
            << run(QStringLiteral("a\u0301\U0001D165\u0316\U0001D16D\u0344b"), 3000);
        // A non-spacing mark that is a starter still keeps the spacing marks on either side apart.
        QTest::newRow("starter marks between spacing marks")
            << run(QStringLiteral("a\U0001D16D\u0900\U0001D165\u0301"), 3000);
        QTest::newRow("one letter and a long run of marks") << QStringLiteral("a") + QString(3000, QChar(0x0301));
        QTest::newRow("long run of marks of two classes")
            << QStringLiteral("a") + run(QStringLiteral("\u0301\u0316"), 3000);
        QTest::newRow("long run of marks without a letter") << run(QStringLiteral("\u0344\u0301\u0F73"), 3000);
        // Broken surrogate pairs read as replacement characters, never as the pair they would
        // make if the marks between them went first.
        QTest::newRow("lone surrogates around marks")
            << run(QString(QChar(0xD800)) + QStringLiteral("\u0301") + QChar(0xDC00) + QStringLiteral("e"), 3000);
        QTest::newRow("lone surrogates") << run(QString(QChar(0xDC00)) + QChar(0xD800) + QStringLiteral("\u00E9"),
                                                3000);
        // Astral text folded in pieces, each cut at a character: never between the halves of a
        // pair, with BMP text on either side of the places a piece may end.
        QTest::newRow("compatibility ideographs among others")
            << run(QStringLiteral("\U0002F800\U0002F801\u4E00\U0002F8A6\U0002FA1D"), 3000);
        QTest::newRow("compatibility ideographs after one ascii")
            << QStringLiteral("x") + run(QStringLiteral("\U0002F800"), 3000);
        QTest::newRow("musical notes between words") << run(QStringLiteral("\U0001D15F\U0001D160 la"), 3000);
        QTest::newRow("musical notes after one ascii") << QStringLiteral("x") + run(QStringLiteral("\U0001D160"), 3000);
        QTest::newRow("kaithi letters after one ascii")
            << QStringLiteral("x") + run(QStringLiteral("\U0001109A"), 3000);
        QTest::newRow("kaithi letters among accented ones")
            << run(QStringLiteral("\U0001109A\u00E9\U0001109C\u0301\U000110AB "), 3000);
        QTest::newRow("astral marks of two classes")
            << QStringLiteral("a") + run(QStringLiteral("\U0001D16D\U0001D165"), 3000);
        QTest::newRow("astral marks of two classes after one ascii")
            << QStringLiteral("xa") + run(QStringLiteral("\U0001D16D\U0001D165"), 3000);
        QTest::newRow("astral marks of mixed classes among dropped marks")
            << QStringLiteral("a") + run(QStringLiteral("\U0001D16D\u0301\U0001D165\U0001D16E\u0316"), 3000);
        QTest::newRow("runs of astral marks between letters") << run(
            QStringLiteral("a") + QStringLiteral("\U0001D16D\U0001D165").repeated(300) + QStringLiteral("e\u0301"),
            3000);
        // A vowel sign that may join what precedes it is a starter: marks are never ordered across it.
        QTest::newRow("astral marks around vowel signs")
            << QStringLiteral("a") + run(QStringLiteral("\U0001D16D\U0001D165\u0B3E"), 3000);
        // Each vowel apart: the toolkit misreads the character right after an astral composition.
        QTest::newRow("grantha vowels that compose")
            << run(QStringLiteral("\U00011347\U0001133E \U00011347\U00011357 "), 3000);
        QTest::newRow("emoji with modifiers and joiners")
            << run(QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB\U0001F44D\u0301\U0001F1E9\U0001F1EA"), 3000);
        QTest::newRow("astral and bmp text mixed")
            << run(QStringLiteral("\U0001D15Fé\U0002F800Ä\U0001109A\U0001D16D\u0316\U0001D165 한"), 3000);
        QTest::newRow("case folding that lengthens") << run(QStringLiteral("STRAẞE ß İ ŉ ǰ ﬁ "), 3000);
        QTest::newRow("mixed") << run(QStringLiteral("Año\r\n한\u1161 e\u0301\U0001F600\u0301 ΐ\u0B4B "), 4000);
        // Longer than what ICU is given at once, with a pair of jamo at whichever unit a
        // piece would end: a pair composes only when it is folded in one piece.
        QTest::newRow("hangul jamo across pieces") << run(QStringLiteral("\u1100\u1161"), 4200);
        QTest::newRow("hangul jamo across pieces after one ascii")
            << QStringLiteral("x") + run(QStringLiteral("\u1100\u1161"), 4200);
    }

    void foldingMatchesWholeText()
    {
        QFETCH(QString, text);
        // The folding as one pass over the whole text: decomposed, non-spacing marks left
        // out, recomposed and case folded.
        const QString decomposed = text.normalized(QString::NormalizationForm_D);
        QString kept;
        for (qsizetype i = 0; i < decomposed.size(); ++i) {
            char32_t scalar = decomposed.at(i).unicode();
            if (QChar::isHighSurrogate(scalar) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
                ++i;
            } else if (QChar::isSurrogate(scalar)) {
                scalar = QChar::ReplacementCharacter;
            }
            if (QChar::category(scalar) != QChar::Mark_NonSpacing)
                kept += QStringView(QChar::fromUcs4(scalar));
        }
        const QString whole = kept.normalized(QString::NormalizationForm_C).toCaseFolded();

        const QString folded = text::foldForSearchText(text);
        // The first difference, not two texts of thousands of characters.
        const auto [differs, _] = std::mismatch(folded.cbegin(), folded.cend(), whole.cbegin(), whole.cend());
        QCOMPARE(differs - folded.cbegin(), std::min(folded.size(), whole.size()));
        QCOMPARE(folded.size(), whole.size());
        QCOMPARE(text::foldForComparison(text), whole.toLower());
    }

    // Random short texts fold as ICU folds the whole text at once. Among ordinary letters
    // they hold runs of marks of two classes, BMP and astral, spacing and non-spacing, long
    // enough to be folded apart from ICU, with marks that are starters, letters that join
    // what precedes them, singletons, Hangul, lone surrogates and letters that case folding
    // changes, so every place the folding may cut falls before, inside and after such runs.
    void foldingMatchesIcuOnRandomTexts()
    {
        // Marks of one class each: non-spacing BMP and astral ones, which leave, and spacing
        // ones, which stay and are put in order.
        static constexpr std::array<char32_t, 14> marks = {0x0301, 0x0316,  0x031B,  0x0327,  0x0345,  0x0F71,  0x0F72,
                                                           0x3099, 0x101FD, 0x1D167, 0x1E944, 0x1D165, 0x1D16D, 0x302E};
        static constexpr std::array<char32_t, 61> others = {
            // letters, space, precomposed letters and ones that case folding changes
            U'a', U'e', U'o', U'Z', U' ', 0x00E9, 0x00C4, 0x01D6, 0x01FA, 0x0390, 0x1E9E, 0x00DF, 0x0130, 0x03A3,
            0x017F, 0xFFFD,
            // characters that decompose to marks, or to a mark first
            0x0344, 0x0F73, 0x0F75, 0x0340, 0x0343,
            // non-spacing marks that are starters
            0x0900, 0x0E31,
            // starters that join what precedes them, and those they join
            0x0B47, 0x0B3E, 0x0B57, 0x0CC6, 0x0CD5, 0x0DD9, 0x0DCF, 0x0DDF, 0x0F40, 0x304B,
            // Hangul syllables and jamo
            0xAC00, 0xAC01, 0x1100, 0x1161, 0x11A8,
            // singletons
            0x212B, 0x2126, 0x0374, 0x037E, 0x1F71,
            // astral decompositions, compositions and letters
            0x1D15E, 0x1D160, 0x1D1BB, 0x1109A, 0x1109B, 0x110A5, 0x2F800, 0x11347, 0x1133E, 0x11357, 0x1D400, 0x10400,
            0x1F600, 0x1F3FD,
            // halves of surrogate pairs alone
            0xD800, 0xDC00, 0xDBFF};
        std::mt19937 random(20261216);
        const auto below = [&random](std::size_t bound) {
            return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
        };
        const auto append = [](QString& text, char32_t scalar) {
            if (QChar::requiresSurrogates(scalar))
                text += QStringView(QChar::fromUcs4(scalar));
            else
                text += QChar(char16_t(scalar));
        };
        for (int round = 0; round < 100000; ++round) {
            QString text;
            for (std::size_t part = below(6); part > 0; --part) {
                for (std::size_t count = below(8); count > 0; --count)
                    append(text, others[below(others.size())]);
                // A run of marks alternating between two classes, now and then parted by another character.
                const char32_t first = marks[below(marks.size())];
                const char32_t second = marks[below(marks.size())];
                const std::size_t length = below(4) == 0 ? below(100) : below(6);
                for (std::size_t i = 0; i < length; ++i) {
                    append(text, i % 2 == 0 ? first : second);
                    if (below(40) == 0)
                        append(text, others[below(others.size())]);
                }
            }
            const QString folded = text::foldForSearchText(text);
            const QString whole = icuWholeTextFold(text);
            if (folded != whole)
                QFAIL(qPrintable(
                    QStringLiteral("%1\n folds to %2\n ICU: %3").arg(unitsOf(text), unitsOf(folded), unitsOf(whole))));
        }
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
