/*
 * Checks how a stored clip becomes the texts and flags of a list row, and how a row's width and
 * density choose its layout. Table-driven tests pair a _data slot, which fills columns, with a
 * slot of the same name that fetches one row and compares. The snippet tests call snippetText
 * directly. The row tests build a ClipMetadata from the fixture, change the fields under test and
 * construct a ClipRowViewState from it. The layout tests need no clip, since the decision rests on
 * two inputs.
 */
#include "presentation/ClipRowLayout.h"
#include "presentation/ClipRowViewState.h"

#include "support/ClipFixture.h"

#include <QTest>

using namespace tovarine;

namespace {

// Builds an assignment in which just the clip and the enabled flag vary. The shortcut text is
// fixed to "sig", so a badge can be compared with a literal, and the random assignment id plays no
// part in any comparison here.
ExpansionShortcutAssignment assignment(const ClipID& clipID, bool isEnabled)
{
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clipID, QStringLiteral("sig"),
                                       std::nullopt, isEnabled, Date::fromSecondsSince1970(1),
                                       Date::fromSecondsSince1970(1));
}

QString repeated(const QString& unit, int count)
{
    return unit.repeated(count);
}

} // namespace

// QFETCH and addColumn pass values through Qt's meta-type system, which has to know the optional
// type. The macro specializes a Qt template, so it stands at global scope, after the unnamed
// namespace has closed.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestClipRows final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A text within the limit stays whole. A longer one keeps limit - 1 characters and gains
    // "...", so the ellipsis counts as one character although it is three code units. Characters
    // here are grapheme clusters, and the whole result is also held to 640 code units, whichever
    // bound is reached first.
    void snippet_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");

        // Tabs, line breaks, U+2028 and the no-break space all count as white space: a run between
        // words becomes one space, and runs at both ends vanish.
        QTest::newRow("white-space runs")
            << QStringLiteral(" \t\n one \u2028\t two\r\n\n three \t\u00a0") << 120 << QStringLiteral("one two three");
        QTest::newRow("exactly the limit")
            << repeated(QStringLiteral("a"), 120) << 120 << repeated(QStringLiteral("a"), 120);
        // 121 characters against a limit of 120 leave 119 letters plus the ellipsis, which is 122
        // code units in the string but 120 by the limit's count.
        QTest::newRow("one over") << repeated(QStringLiteral("a"), 121) << 120
                                  << repeated(QStringLiteral("a"), 119) + QStringLiteral("...");
        QTest::newRow("limit 0, empty") << QString() << 0 << QString();
        // White space collapses before the length is judged, so this text is already empty and
        // gets no ellipsis, even at limit 0.
        QTest::newRow("limit 0, white space only") << QStringLiteral(" \n ") << 0 << QString();
        QTest::newRow("limit 0, text") << QStringLiteral("a") << 0 << QStringLiteral("...");
        // No letter fits beside the ellipsis at limit 1, so the result equals that of limit 0. The
        // result is never shorter than "..." once something was cut.
        QTest::newRow("limit 1, two characters") << QStringLiteral("ab") << 1 << QStringLiteral("...");
        // Clusters of several code units count once and are never split at the cut.
        const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD");
        const QString accented = QStringLiteral("e\u0301");
        // Each cluster is two code points, or four UTF-16 code units, so the text is 480 units
        // long. That is under 640, and 120 clusters meet the limit exactly.
        QTest::newRow("emoji with skin tone kept whole") << repeated(thumbsUp, 120) << 120 << repeated(thumbsUp, 120);
        // The text has six characters, three letters, the emoji and two letters. Limit 5 keeps
        // four of them, so the cut falls right after the emoji and both of its code points must
        // survive.
        QTest::newRow("emoji with skin tone at the cut")
            << repeated(QStringLiteral("a"), 3) + thumbsUp + QStringLiteral("bc") << 5
            << QStringLiteral("aaa") + thumbsUp + QStringLiteral("...");
        // One character of 80,001 code units is cut inside, "..." included in the bound.
        const QString oneCharacter = QStringLiteral("a") + QString(80000, QChar(0x0301));
        // The text is a single character and so far below the limit of 120, yet it is cut: 637
        // code units plus the three of "..." make 640.
        QTest::newRow("one long character") << oneCharacter << 120 << oneCharacter.left(637) + QStringLiteral("...");
        // Each cluster takes four code units, so 200 of them exceed both bounds. Limit 170 alone
        // would keep 169, but 159 x 4 + 3 = 639 fits in 640 while 160 x 4 + 3 = 643 does not, so
        // the code-unit bound decides.
        QTest::newRow("characters over the code-unit bound")
            << repeated(QStringLiteral("e\u0301\u0302\u0303"), 200) << 170
            << repeated(QStringLiteral("e\u0301\u0302\u0303"), 159) + QStringLiteral("...");
        // Five characters against limit 4 keep three. The accent is a code point of its own, and a
        // cut by code units or code points could strip it from its letter.
        QTest::newRow("accented letter at the cut") << QStringLiteral("ab") + accented + QStringLiteral("cd") << 4
                                                    << QStringLiteral("ab") + accented + QStringLiteral("...");
    }

    void snippet()
    {
        QFETCH(QString, summary);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(ClipRowViewState::snippetText(summary, limit), expected);
    }

    // Goes through the row's fields for one image clip, then changes the clip and builds further
    // rows. Each row is constructed anew, so later changes to the clip are not expected to show in
    // the first one.
    void rowFromClip()
    {
        ClipMetadata clip = test::makeClip(42, ClipKind::Image, QStringLiteral("Stored"));
        clip.summary = QStringLiteral("  a\nb  ");
        clip.sourceApplication = SourceApplication{QStringLiteral("org.example.Paint"), QStringLiteral(" Paint ")};
        clip.pinnedAt = Date::fromSecondsSince1970(50);
        clip.imageMetadata = ClipImageMetadata{10, 20, 2048};
        const auto& preferences = TextExpansionPreferences::defaults();

        const ClipRowViewState row(clip, std::nullopt, preferences, ClipRowViewState::defaultSnippetLimit);
        QCOMPARE(row.id, clip.id);
        QCOMPARE(row.kind, ClipKind::Image);
        // An image's title is made from its metadata and not from the stored title "Stored". The
        // size is shown in units of 1024 bytes, so 2048 gives 2 KB.
        QCOMPARE(row.title, QStringLiteral("Image: 10x20 (2 KB)"));
        QCOMPARE(row.snippet, QStringLiteral("a b"));
        QCOMPARE(row.expansionBadge, std::nullopt);
        // The source name keeps its surrounding spaces, unlike the summary, which is collapsed for
        // the snippet just above.
        QCOMPARE(row.sourceName, std::optional<QString>(QStringLiteral(" Paint ")));
        QCOMPARE(row.createdAt, clip.createdAt);
        QVERIFY(row.isPinned);
        QCOMPARE(row.deletionState, ClipDeletionState::Active);
        QCOMPARE(row.category, ClipCategory::Images);
        QCOMPARE(row.imageMetadata, clip.imageMetadata);

        // The badge is a backtick followed by the assignment's text. A disabled assignment must
        // give no badge, the same result as having no assignment.
        QCOMPARE(ClipRowViewState(clip, assignment(clip.id, true), preferences, 120).expansionBadge,
                 std::optional<QString>(QStringLiteral("`sig")));
        QCOMPARE(ClipRowViewState(clip, assignment(clip.id, false), preferences, 120).expansionBadge, std::nullopt);

        // A source application that has an id but no name leaves the source name unset; the id
        // does not stand in for it.
        clip.sourceApplication = SourceApplication{QStringLiteral("org.example.Paint"), std::nullopt};
        clip.pinnedAt = std::nullopt;
        const ClipRowViewState unnamed(clip, std::nullopt, preferences, 120);
        QCOMPARE(unnamed.sourceName, std::nullopt);
        QVERIFY(!unnamed.isPinned);
        // The two rows come from the same clip id and differ in source name and pinned state, so
        // equality has to look beyond the id.
        QVERIFY(unnamed != row);
    }

    // Stored titles and summaries from before they were bounded in code units, and
    // friendly titles, which have no bound, draw no more than a summary holds; stored
    // source names no more than a new clip keeps.
    void rowTextsAreBounded_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("friendlyTitle");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("rowTitle");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<std::optional<QString>>("sourceName");
        QTest::addColumn<std::optional<QString>>("rowSourceName");
        const std::optional<QString> none;

        const QString oneCharacter = QStringLiteral("a") + QString(80000, QChar(0x0301));
        // The snippet gets an ellipsis inside its 640 code units. The titles below are cut at a
        // plain 640 with nothing appended, so the two expectations differ.
        const QString cut = oneCharacter.left(637) + QStringLiteral("...");
        QTest::newRow("one long character stored") << oneCharacter << std::optional<QString>() << oneCharacter
                                                   << oneCharacter.left(640) << cut << none << none;
        // A character longer than the bound after words is cut inside too, keeping its letter.
        const QString named = QStringLiteral("Named ") + oneCharacter;
        // The friendly title takes the place of the stored one. Its 80,007 code units are cut to
        // 640, and "Named " stays in front of the shortened character.
        QTest::newRow("long friendly title")
            << QStringLiteral("Stored") << std::optional(named) << QStringLiteral("Short") << named.left(640)
            << QStringLiteral("Short") << none << none;
        // Titles are bounded in characters as well. The 300 characters are cut to 53 x 3 + 1 =
        // 160, far below 640 code units, and the cut may fall inside a word.
        QTest::newRow("friendly title of many characters")
            << QStringLiteral("Stored") << std::optional(repeated(QStringLiteral("ab "), 100)) << oneCharacter
            << repeated(QStringLiteral("ab "), 53) + QStringLiteral("a") << cut << none << none;
        QTest::newRow("ordinary texts whole")
            << QStringLiteral("Title") << std::optional<QString>() << QStringLiteral("Summary")
            << QStringLiteral("Title") << QStringLiteral("Summary") << std::optional(QStringLiteral("Editor"))
            << std::optional(QStringLiteral("Editor"));
        // A source name has a larger bound than a title, 4096 code units, and is cut without an
        // ellipsis.
        QTest::newRow("long source name stored")
            << QStringLiteral("Title") << std::optional<QString>() << QStringLiteral("Summary")
            << QStringLiteral("Title") << QStringLiteral("Summary") << std::optional(QString(100000, QLatin1Char('n')))
            << std::optional(QString(4096, QLatin1Char('n')));
        // The same 4096 applies inside a single character, so counting characters alone would not
        // pass this row.
        QTest::newRow("source name of one long character stored")
            << QStringLiteral("Title") << std::optional<QString>() << QStringLiteral("Summary")
            << QStringLiteral("Title") << QStringLiteral("Summary") << std::optional(oneCharacter)
            << std::optional(oneCharacter.left(4096));
    }

    void rowTextsAreBounded()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, friendlyTitle);
        QFETCH(QString, summary);
        QFETCH(QString, rowTitle);
        QFETCH(QString, snippet);
        QFETCH(std::optional<QString>, sourceName);
        QFETCH(std::optional<QString>, rowSourceName);

        ClipMetadata clip = test::makeClip(42, ClipKind::Text, title);
        clip.friendlyTitle = friendlyTitle;
        clip.summary = summary;
        // An absent name here means no source application at all. When there is a name, the
        // application's id is left unset, so the row's name can come from nowhere else.
        clip.sourceApplication = sourceName ? std::optional(SourceApplication{std::nullopt, sourceName}) : std::nullopt;
        const ClipRowViewState row(clip, std::nullopt, TextExpansionPreferences::defaults(),
                                   ClipRowViewState::defaultSnippetLimit);
        QCOMPARE(row.title, rowTitle);
        QCOMPARE(row.snippet, snippet);
        QCOMPARE(row.sourceName, rowSourceName);
    }

    // The estimated width is the row's width less 136, and never below zero: 329 gives 193, 330
    // gives 194, and 100 gives 0. Just the comfortable density looks at the width to choose a
    // mode, with normal starting at 330.
    void layout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<ClipListDensity>("density");
        QTest::addColumn<ClipRowLayoutMode>("mode");
        QTest::addColumn<double>("estimated");

        QTest::newRow("comfortable 329") << 329.0 << ClipListDensity::Comfortable << ClipRowLayoutMode::Compact
                                         << 193.0;
        QTest::newRow("comfortable 330") << 330.0 << ClipListDensity::Comfortable << ClipRowLayoutMode::Normal << 194.0;
        QTest::newRow("comfortable 100") << 100.0 << ClipListDensity::Comfortable << ClipRowLayoutMode::Compact << 0.0;
        // A wide row does not turn the compact density into the normal mode. The density fixes the
        // mode, and the width still feeds the estimate, 1000 - 136 = 864.
        QTest::newRow("compact 1000") << 1000.0 << ClipListDensity::Compact << ClipRowLayoutMode::Compact << 864.0;
        QTest::newRow("condensed 1000") << 1000.0 << ClipListDensity::Condensed << ClipRowLayoutMode::Condensed
                                        << 864.0;
        QTest::newRow("condensed 10") << 10.0 << ClipListDensity::Condensed << ClipRowLayoutMode::Condensed << 0.0;
    }

    void layout()
    {
        QFETCH(double, width);
        QFETCH(ClipListDensity, density);
        QFETCH(ClipRowLayoutMode, mode);
        QFETCH(double, estimated);
        // The decision also carries its inputs, so density and width must come back unchanged. The
        // doubles are whole numbers, which are represented exactly, so comparing them for equality
        // is sound.
        QCOMPARE(ClipRowLayoutMetrics::decision(width, density),
                 (ClipRowLayoutDecision{mode, density, width, estimated}));
    }

    // Pins the order as well as the members of the list, and the title of each density in that
    // order. A density added to the list has to be added in both expectations.
    void densities()
    {
        QCOMPARE(allClipListDensities(), (QList<ClipListDensity>{ClipListDensity::Comfortable, ClipListDensity::Compact,
                                                                 ClipListDensity::Condensed}));
        QStringList titles;
        for (ClipListDensity density : allClipListDensities())
            titles << title(density);
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Comfortable"), QStringLiteral("Compact"), QStringLiteral("Condensed")}));
    }
};

QTEST_GUILESS_MAIN(TestClipRows)
#include "TestClipRows.moc"
