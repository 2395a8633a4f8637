/*
 * Tests how clips gathered in a group get their titles and summary. The slots go from small to
 * large: one text is shortened, a payload yields an item title, item titles are joined into a
 * group title, and the counts of item kinds supply a fallback title and summary when no item has a
 * title. Two helpers build the input, so a row names just the values it turns on. An absent title
 * is kept apart from an empty one through std::optional, and absent is the expected result when no
 * usable text is left.
 */
#include "model/GroupedClip.h"

#include <QTest>

using namespace tovarine;

namespace {

// No expected value mentions this id, so its being random cannot change a result.
const ClipID kGroup = ClipID::random();

// The plain text is absent by default, not empty, which lets a row reach the fallback to the raw
// data.
ClipPayload payload(ClipKind kind, const QByteArray& data = {}, std::optional<QString> plainText = std::nullopt)
{
    return {kGroup, kind, data, std::move(plainText)};
}

// The payload made here has no data and no plain text, so a title can come only from the argument.
GroupedClipItem item(qint64 position, std::optional<QString> title, ClipKind kind = ClipKind::Text)
{
    return {GroupedClipItemID::random(), kGroup, std::nullopt, position, payload(kind), std::move(title), Date()};
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two must
// be renamed together. A QFETCH must also match its column in name and type.
class TestGroupedClip final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The limit in use is 72 characters. The three dots come on top of it, so a cut title of plain
    // letters holds 75.
    void capped_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString x72(72, QLatin1Char('x'));
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        // Both line feeds turn into spaces, trimming removes them, and the empty rest is reported
        // as absent.
        QTest::newRow("two line feeds") << std::optional<QString>("\n\n") << std::optional<QString>();
        QTest::newRow("line feed becomes a space") << std::optional<QString>("a\nb") << std::optional<QString>("a b");
        // Trimming takes the leading space and the final carriage return, but the tab between the
        // letters is not replaced.
        QTest::newRow("other controls stay") << std::optional<QString>(" a\tb\r") << std::optional<QString>("a\tb");
        QTest::newRow("72 characters unchanged") << std::optional<QString>(x72) << std::optional<QString>(x72);
        QTest::newRow("73 characters cut") << std::optional<QString>(x72 + "y") << std::optional<QString>(x72 + "...");
        // The first 72 characters are 71 letters and one space. That space is trimmed before the
        // dots are added, so they follow the last letter directly.
        QTest::newRow("cut end trimmed") << std::optional<QString>(QString(71, 'x') + "  z")
                                         << std::optional<QString>(QString(71, 'x') + "...");
        // Each letter with its accent is one character but two code units, so 72 characters end at
        // unit 144 and not at 72.
        const QString accented = QStringLiteral("e\u0301").repeated(73);
        QTest::newRow("counts characters, not units")
            << std::optional<QString>(accented) << std::optional<QString>(accented.left(144) + "...");
        // One character of many marks is cut inside, keeping its letter, as a captured title is.
        const QString marked = QStringLiteral("grp") + QString(5000, QChar(0x0301));
        // These are only three characters, far below 72, so the cut comes from a second limit of
        // 320 code units: the three letters and 317 of the marks stay.
        QTest::newRow("a character of many marks")
            << std::optional<QString>(marked) << std::optional<QString>(marked.left(320) + "...");
        // Exactly 72 characters pass the character limit, so here too it is the limit on code
        // units that shortens the text.
        const QString heavy = QStringLiteral("é̂̃̄").repeated(72);
        QTest::newRow("whole characters within the code units")
            << std::optional<QString>(heavy) << std::optional<QString>(heavy.left(320) + "...");
    }

    void capped()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GroupedClipDescriptor::capped(text, 72), expected);
    }

    // Text, code and link take their title from the payload, an image from the source title, and a
    // file or group has none. The source title is set in the rows that must ignore it, so a wrong
    // use of it would show.
    void itemTitles_data()
    {
        QTest::addColumn<ClipPayload>("payload");
        QTest::addColumn<std::optional<QString>>("sourceTitle");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> source("Source title");
        // The data differs from the plain text to show which one wins. The line feed shows that
        // item titles go through the same clean-up as capped().
        QTest::newRow("text uses plain text, not the source")
            << payload(ClipKind::Text, "bytes", "plain\ntext") << source << std::optional<QString>("plain text");
        QTest::newRow("code falls back to UTF-8 data")
            << payload(ClipKind::Code, "let x = 1") << source << std::optional<QString>("let x = 1");
        // Bytes that cannot be decoded give no title at all, neither replacement characters nor
        // the source title.
        QTest::newRow("link with invalid UTF-8")
            << payload(ClipKind::Link, "\xff\xfe") << source << std::optional<QString>();
        QTest::newRow("long link capped") << payload(ClipKind::Link, {}, QString(80, 'l')) << source
                                          << std::optional<QString>(QString(72, 'l') + "...");
        QTest::newRow("image uses the source title") << payload(ClipKind::Image, "png") << source << source;
        QTest::newRow("image without source")
            << payload(ClipKind::Image, "png") << std::optional<QString>() << std::optional<QString>();
        // Both data and plain text are present, so the absent result comes from the kind and not
        // from a lack of text.
        QTest::newRow("file") << payload(ClipKind::File, "x", "x") << source << std::optional<QString>();
        QTest::newRow("group") << payload(ClipKind::Group, "x", "x") << source << std::optional<QString>();
    }

    void itemTitles()
    {
        QFETCH(ClipPayload, payload);
        QFETCH(std::optional<QString>, sourceTitle);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GroupedClipDescriptor::itemDisplayTitle(payload, sourceTitle), expected);
    }

    void composedTitle_data()
    {
        QTest::addColumn<QList<GroupedClipItem>>("items");
        QTest::addColumn<std::optional<QString>>("expected");
        // By position the titles are A, blank, B and absent. Skipped titles are not counted as
        // "more" either.
        QTest::newRow("blank and absent titles skipped, position order")
            << QList<GroupedClipItem>{item(3, std::nullopt), item(1, "  "), item(2, " B "), item(0, "A")}
            << std::optional<QString>("A + B");
        // Position 0 comes first, then the two items at position 1 as they were given. This needs
        // a stable sort; otherwise "third" could take the second place.
        QTest::newRow("equal positions keep input order")
            << QList<GroupedClipItem>{item(1, "second"), item(0, "first"), item(1, "third")}
            << std::optional<QString>("first + second + 1 more");
        // Two titles are shown and the rest are counted: 5 - 2 = 3.
        QTest::newRow("five titles") << QList<GroupedClipItem>{item(0, "A"), item(1, "B"), item(2, "C"), item(3, "D"),
                                                               item(4, "E")}
                                     << std::optional<QString>("A + B + 3 more");
        QTest::newRow("one title") << QList<GroupedClipItem>{item(0, "Only"), item(1, std::nullopt)}
                                   << std::optional<QString>("Only");
        QTest::newRow("no titles") << QList<GroupedClipItem>{item(0, std::nullopt)} << std::optional<QString>();
        // The cap applies to the joined text: 40 letters, 3 for the separator and 29 more letters
        // make 72, then the dots.
        QTest::newRow("composed title capped")
            << QList<GroupedClipItem>{item(0, QString(40, 'a')), item(1, QString(40, 'b'))}
            << std::optional<QString>(QString(40, 'a') + " + " + QString(29, 'b') + "...");
    }

    void composedTitle()
    {
        QFETCH(QList<GroupedClipItem>, items);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GroupedClipDescriptor(items).displayTitle, expected);
    }

    // Text, code and link count as text-like. Files and groups count only towards the total, and
    // the summary speaks of grouped items only when there are neither images nor text-like items.
    void countsAndFallbacks_data()
    {
        QTest::addColumn<QList<ClipKind>>("kinds");
        QTest::addColumn<qint64>("textLike");
        QTest::addColumn<qint64>("images");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::newRow("image and two code items")
            << QList<ClipKind>{ClipKind::Image, ClipKind::Code, ClipKind::Code} << qint64(2) << qint64(1) << "3 Clips"
            << "1 image, 2 text items";
        // A single item gets a fixed title instead of "1 Clips", while zero items take the plural
        // form.
        QTest::newRow("one file item") << QList<ClipKind>{ClipKind::File} << qint64(0) << qint64(0) << "Grouped Clip"
                                       << "1 grouped item";
        QTest::newRow("two files") << QList<ClipKind>{ClipKind::File, ClipKind::Group} << qint64(0) << qint64(0)
                                   << "2 Clips"
                                   << "2 grouped items";
        QTest::newRow("empty group") << QList<ClipKind>{} << qint64(0) << qint64(0) << "0 Clips"
                                     << "0 grouped items";
        // The file raises the title to 5 clips but is left out of the summary, whose numbers add
        // up to 4.
        QTest::newRow("images and text") << QList<ClipKind>{ClipKind::Text, ClipKind::Image, ClipKind::Link,
                                                            ClipKind::Image, ClipKind::File}
                                         << qint64(2) << qint64(2) << "5 Clips"
                                         << "2 images, 2 text items";
        QTest::newRow("one text item") << QList<ClipKind>{ClipKind::Link} << qint64(1) << qint64(0) << "Grouped Clip"
                                       << "1 text item";
    }

    void countsAndFallbacks()
    {
        QFETCH(QList<ClipKind>, kinds);
        QFETCH(qint64, textLike);
        QFETCH(qint64, images);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        // The items have no titles, so displayTitle stays absent and safeTitle() has to fall back
        // to the count.
        QList<GroupedClipItem> items;
        for (ClipKind kind : kinds)
            items.append(item(items.size(), std::nullopt, kind));
        // A descriptor can be built from bare kinds or from full items, and both ways must give
        // the same counts and texts.
        for (const GroupedClipDescriptor& descriptor : {GroupedClipDescriptor(kinds), GroupedClipDescriptor(items)}) {
            QCOMPARE(descriptor.itemCount, kinds.size());
            QCOMPARE(descriptor.textLikeCount, textLike);
            QCOMPARE(descriptor.imageCount, images);
            QCOMPARE(descriptor.displayTitle, std::nullopt);
            QCOMPARE(descriptor.safeTitle(), title);
            QCOMPARE(descriptor.safeSummary(), summary);
        }
        // An item title wins over the fallback, which for one item would be "Grouped Clip".
        QCOMPARE(GroupedClipDescriptor({item(0, "Named", ClipKind::Image)}).safeTitle(), QStringLiteral("Named"));
    }
};

QTEST_GUILESS_MAIN(TestGroupedClip)
#include "TestGroupedClip.moc"
