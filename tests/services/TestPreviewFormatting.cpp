/*
 * Checks how preview text is cut to a number of visible characters and a number of UTF-16 code
 * units, and how a preview's size, content and timing become a short diagnostic line. Much of it
 * is table-driven: a slot whose name ends in _data fills rows, and Qt Test runs the slot of the
 * same name without the suffix once for each row. Two helpers build clips and diagnostics with
 * fixed values, so a test states just what it varies. The slots share no state and depend on no
 * order.
 */
#include "services/PreviewPerformanceDiagnostic.h"
#include "services/PreviewTextFormatter.h"
#include "support/ClipFixture.h"

#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tovarine;

// Test columns hold their values in a QVariant, so the type has to be known to Qt's meta-type
// system before sourcesAndKinds can pass whole contents through a column. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tovarine::ClipPreviewContent)

namespace {

ClipMetadata clip(ClipKind kind)
{
    return test::makeClip(1700000000, kind);
}

PreviewPerformanceDiagnostic diagnostic(std::optional<ClipKind> kind, double milliseconds,
                                        std::optional<QString> error = std::nullopt)
{
    // 40,000 lies between 1,024 and 131,072, so the bucket is lt_128kb. The description tests
    // below spell out that bucket, the thumbnail source and the false flag, so changing a value
    // here breaks their expected strings.
    return {kind, previewByteSizeBucket(40000), QStringLiteral("thumbnail"), milliseconds, false, std::move(error)};
}

} // namespace

class TestPreviewFormatting final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cappedPreview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isTruncated");
        const QString abc = QStringLiteral("abcdef");
        QTest::newRow("cut") << abc << 3 << QStringLiteral("abc") << true;
        QTest::newRow("exactly the limit") << abc << 6 << abc << false;
        QTest::newRow("under the limit") << abc << 7 << abc << false;
        // Zero cuts "abcdef" to nothing and reports a cut, while an empty text at zero lost
        // nothing and reports none. A negative limit differs: it reports a cut even for the empty
        // text.
        QTest::newRow("zero") << abc << 0 << QString() << true;
        QTest::newRow("zero, empty text") << QString() << 0 << QString() << false;
        QTest::newRow("negative") << abc << -1 << QString() << true;
        QTest::newRow("negative, empty text") << QString() << -1 << QString() << true;
        // A thumbs-up with a skin tone, a family joined by zero-width joiners, an e with a combining accent.
        const QString combined =
            QStringLiteral("\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301x");
        // The limit counts visible characters, not code points: thumb with skin tone is one, the
        // joined family two, e with its accent three and x four. Limits 2, 3 and 4 therefore end
        // after the family, after the accent and at the end of the text.
        QTest::newRow("emoji kept whole")
            << combined << 2 << QStringLiteral("\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467")
            << true;
        QTest::newRow("accent kept with its letter")
            << combined << 3 << QStringLiteral("\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301")
            << true;
        QTest::newRow("four characters fit") << combined << 4 << combined << false;
    }

    void cappedPreview()
    {
        // QFETCH finds a column by the variable's name and checks its type, so both must agree
        // with the addColumn calls in the matching _data slot.
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, value);
        QFETCH(bool, isTruncated);
        // The outer parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(PreviewTextFormatter::cappedPreview(text, limit), (CappedPreview{value, isTruncated}));
    }

    void cappedPreviewBoundsCodeUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("codeUnitLimit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isTruncated");
        // 80,001 code units that form a single character, so no character limit of 1 or more can
        // shorten it. Only the code-unit bound does, and since the first character alone is too
        // long, the cut has to fall inside it.
        const QString marked = QStringLiteral("a") + QString(80'000, QChar(0x0301));
        const int bound = PreviewPerformanceLimits::initialTextPreviewCodeUnits;
        QTest::newRow("a letter and 80,000 marks, one character")
            << marked << int(PreviewPerformanceLimits::initialTextPreviewCharacters) << bound << marked.left(bound)
            << true;
        // One letter and five marks make 6 code units. The text has 3,000 such characters, below
        // the limit of 4,000, so the code-unit bound decides. The integer division bound / 6 gives
        // the whole characters that fit, since a cut must not separate a letter from its marks
        // when earlier characters already fill the preview.
        const QString accented = QStringLiteral("e") + QString(5, QChar(0x0301));
        QTest::newRow("accented letters past the bound, cut between them")
            << accented.repeated(3000) << 4000 << bound << accented.repeated(bound / 6) << true;
        QTest::newRow("a boundary at the bound")
            << QStringLiteral("ab").repeated(20) << 100 << 10 << QStringLiteral("ab").repeated(5) << true;
        // Each mark outside the basic plane takes two code units. With a bound of 6, the letter
        // and two marks use 1 + 2 + 2 = 5; a third mark would need 7, and taking half of it would
        // leave a lone surrogate, so the result stops at 5.
        const QString astral = QStringLiteral("a") + QStringLiteral("𝅧").repeated(10);
        QTest::newRow("astral marks, no pair split") << astral << 5 << 6 << astral.left(5) << true;
        // The code-unit bound is inclusive: three units under a bound of 3 are kept and not
        // reported as cut.
        QTest::newRow("within both") << QStringLiteral("abc") << 10 << 3 << QStringLiteral("abc") << false;
        QTest::newRow("the character limit first")
            << QStringLiteral("abcdef") << 2 << 4 << QStringLiteral("ab") << true;
    }

    void cappedPreviewBoundsCodeUnits()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, codeUnitLimit);
        QFETCH(QString, value);
        QFETCH(bool, isTruncated);
        const CappedPreview capped = PreviewTextFormatter::cappedPreview(text, limit, codeUnitLimit);
        // Checked apart from the exact comparison, so the bound is tested even against a wrongly
        // written expected value.
        QVERIFY(capped.value.size() <= codeUnitLimit);
        QCOMPARE(capped, (CappedPreview{value, isTruncated}));
        // The preview's own bound is the default one.
        if (codeUnitLimit == PreviewPerformanceLimits::initialTextPreviewCodeUnits)
            QCOMPARE(PreviewTextFormatter::cappedPreview(text, limit), capped);
    }

    void boundedCharacters_data()
    {
        // Here the bound applies to each character by itself, never to the whole text, so there is
        // no truncation flag: a long text of short characters comes back unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codeUnitLimit");
        QTest::addColumn<QString>("shown");
        const QString marks = QString(80'000, QChar(0x0301));
        QTest::newRow("a letter and 80,000 marks")
            << QStringLiteral("a") + marks << 32 << QStringLiteral("a") + marks.left(31);
        // With a bound of 4, the b keeps three of its 100 marks (1 + 3 = 4), and the words on both
        // sides stay whole, although the result is longer than 4 units.
        QTest::newRow("between words, each character on its own")
            << QStringLiteral("x ") + QStringLiteral("b") + marks.left(100) + QStringLiteral(" y") << 4
            << QStringLiteral("x b") + marks.left(3) + QStringLiteral(" y");
        // Scripts the toolkit shapes on its own: their marks join the letter all the same.
        const QString devanagariMarks = QStringLiteral("\u0901\u0902").repeated(40'000);
        QTest::newRow("a devanagari letter and 80,000 marks")
            << QStringLiteral("\u0915") + devanagariMarks + QStringLiteral("\u0916") << 32
            << QStringLiteral("\u0915") + devanagariMarks.left(31) + QStringLiteral("\u0916");
        const QString thaiMarks = QString(80'000, QChar(0x0E49));
        QTest::newRow("a thai letter and 80,000 marks")
            << QStringLiteral("\u0E01") + thaiMarks + QStringLiteral(" \u0E02") << 32
            << QStringLiteral("\u0E01") + thaiMarks.left(31) + QStringLiteral(" \u0E02");
        // Four emoji of two units each and three joiners make 11 code units. Two families side by
        // side are two characters, each measured against 32 separately.
        const QString family = QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("a joined emoji within the bound") << family + family << 32 << family + family;
        const QString astral = QStringLiteral("a") + QStringLiteral("𝅧").repeated(10);
        // The letter and one mark take 3 units; a second mark would reach 5, past the bound of 4,
        // so one unit is left unused.
        QTest::newRow("astral marks, no pair split") << astral << 4 << astral.left(3);
        QTest::newRow("plain text") << QStringLiteral("plain text\nover lines") << 2
                                    << QStringLiteral("plain text\nover lines");
    }

    void boundedCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, codeUnitLimit);
        QFETCH(QString, shown);
        QCOMPARE(PreviewTextFormatter::boundedCharacters(text, codeUnitLimit), shown);
    }

    void byteSizeBuckets_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("bucket");
        // The rows sit on both sides of each threshold: a bucket starts at its lower limit and
        // excludes its upper one, so 1,023 is lt_1kb and 1,024 is already lt_128kb. Zero has a
        // bucket of its own.
        QTest::newRow("0") << qint64(0) << "none";
        QTest::newRow("1") << qint64(1) << "lt_1kb";
        QTest::newRow("1,023") << qint64(1023) << "lt_1kb";
        QTest::newRow("1,024") << qint64(1024) << "lt_128kb";
        QTest::newRow("131,071") << qint64(131071) << "lt_128kb";
        QTest::newRow("131,072") << qint64(131072) << "lt_1mb";
        QTest::newRow("1,048,575") << qint64(1048575) << "lt_1mb";
        QTest::newRow("1,048,576") << qint64(1048576) << "gte_1mb";
    }

    void byteSizeBuckets()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, bucket);
        QCOMPARE(previewByteSizeBucket(bytes), bucket);
    }

    void sourcesAndKinds_data()
    {
        QTest::addColumn<ClipPreviewContent>("content");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        using C = ClipPreviewContent;
        // An optional kind is carried as an int, with -1 standing for no kind; sourcesAndKinds
        // turns any negative value back into nullopt.
        const int none = -1;
        QTest::newRow("loading") << C{C::Loading{clip(ClipKind::Image)}} << "metadata" << int(ClipKind::Image);
        QTest::newRow("text preview") << C{C::TextPreview{clip(ClipKind::Code), QStringLiteral("x"), true}} << "excerpt"
                                      << int(ClipKind::Code);
        QTest::newRow("text") << C{C::Text{clip(ClipKind::Link), QStringLiteral("x")}} << "text" << int(ClipKind::Link);
        QTest::newRow("image preview") << C{C::ImagePreview{clip(ClipKind::Image), "x"}} << "thumbnail"
                                       << int(ClipKind::Image);
        QTest::newRow("image") << C{C::Image{clip(ClipKind::Image), "x"}} << "image" << int(ClipKind::Image);
        QTest::newRow("group") << C{C::Group{clip(ClipKind::Group), {}}} << "group" << int(ClipKind::Group);
        QTest::newRow("deleted") << C{C::Deleted{clip(ClipKind::File)}} << "deleted" << int(ClipKind::File);
        // A missing payload reports no kind even when its metadata, and so a kind, is at hand.
        QTest::newRow("missing, with metadata")
            << C{C::MissingPayload{ClipID::random(), clip(ClipKind::Text)}} << "missing" << none;
        QTest::newRow("missing") << C{C::MissingPayload{ClipID::random(), std::nullopt}} << "missing" << none;
        QTest::newRow("unsupported") << C{C::Unsupported{clip(ClipKind::Text)}} << "unsupported" << int(ClipKind::Text);
    }

    void sourcesAndKinds()
    {
        QFETCH(ClipPreviewContent, content);
        QFETCH(QString, source);
        QFETCH(int, kind);
        QCOMPARE(previewSource(content), source);
        QCOMPARE(previewKind(content), kind < 0 ? std::nullopt : std::optional(ClipKind(kind)));
    }

    void descriptions_data()
    {
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<QString>("duration");
        QTest::newRow("half rounds up") << 12.5 << "ms=13";
        QTest::newRow("0.5") << 0.5 << "ms=1";
        QTest::newRow("0.4") << 0.4 << "ms=0";
        // Halves round away from zero on both sides: 12.5 gives 13 and -0.5 gives -1.
        QTest::newRow("negative half rounds away from zero") << -0.5 << "ms=-1";
        QTest::newRow("not a number") << std::nan("") << "ms=invalid";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "ms=invalid";
        QTest::newRow("past 64 bits") << 1e300 << "ms=invalid";
        // 2^63 is one more than the largest signed 64-bit value. That largest value has no exact
        // double and rounds up to 2^63, so a plain "greater than the maximum" test would let this
        // row through to an overflowing conversion.
        QTest::newRow("2^63") << 9223372036854775808.0 << "ms=invalid";
    }

    void descriptions()
    {
        QFETCH(double, milliseconds);
        QFETCH(QString, duration);
        QCOMPARE(diagnostic(ClipKind::Image, milliseconds).description(),
                 "preview kind=image bytes=lt_128kb source=thumbnail " + duration + " cancelled=false error=none");
    }

    void descriptionNamesWhatIsMissingOrGiven()
    {
        QCOMPARE(diagnostic(std::nullopt, 3, QStringLiteral("decode")).description(),
                 QStringLiteral("preview kind=unknown bytes=lt_128kb source=thumbnail ms=3 cancelled=false "
                                "error=decode"));
        PreviewPerformanceDiagnostic cancelled = diagnostic(ClipKind::Text, 1);
        cancelled.wasCancelled = true;
        // The spaces on both sides make the match cover the whole field, not a part of a longer
        // one.
        QVERIFY(cancelled.description().contains(QLatin1String(" cancelled=true ")));
    }

    void equality()
    {
        QCOMPARE(diagnostic(ClipKind::Text, 2), diagnostic(ClipKind::Text, 2));
        QVERIFY(diagnostic(ClipKind::Text, 2) != diagnostic(std::nullopt, 2));
        QVERIFY(diagnostic(ClipKind::Text, 2) != diagnostic(ClipKind::Text, 2, QStringLiteral("e")));
        // NaN is unequal to itself, so a diagnostic with such a duration equals no other, not even
        // one built from the same arguments.
        QVERIFY(diagnostic(ClipKind::Text, std::nan("")) != diagnostic(ClipKind::Text, std::nan("")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPreviewFormatting)
#include "TestPreviewFormatting.moc"
