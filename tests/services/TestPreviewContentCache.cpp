/*
 * Drives the preview cache through scripted steps, a table of byte costs and a run with several
 * threads. A row of steps_data names the steps, the expected order from least to most recently
 * used and the total bytes; steps interprets them and keeps its own record of what the cache
 * should return. After each step, and during the threaded run, brokenInvariant examines a
 * snapshot, so a fault in the bookkeeping shows up where it arises and not only in the final
 * totals.
 */
#include "services/PreviewContentCache.h"

#include "model/ClipboardCandidate.h"
#include "support/ClipFixture.h"

#include <QTest>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace tovarine;
using test::makeClip;

namespace {

using Content = ClipPreviewContent;

// The rows below spell this limit out as 16777216 and one byte more as 16777217, so changing it
// means changing them too.
constexpr qint64 kMaximumBytes = PreviewPerformanceLimits::previewCacheMaximumBytes;

/// `size` counted bytes as an image preview; 0 is a placeholder, which costs nothing.
Content sized(const ClipMetadata& metadata, qint64 size)
{
    if (size == 0)
        return {Content::Loading{metadata}};
    // Only the image bytes are counted, not the metadata, so the cost is exactly the requested
    // size.
    return {Content::ImagePreview{metadata, QByteArray(size, 'x')}};
}

QStringList labels(const QString& prefix, int from, int to)
{
    // Both ends are included: 3 to 48 gives 46 names. If the end lies before the start, the list
    // is empty.
    QStringList names;
    for (int index = from; index <= to; ++index)
        names.append(prefix + QString::number(index));
    return names;
}

/// The invariants that must hold whenever the lock is free.
QString brokenInvariant(const PreviewContentCache::Snapshot& snapshot)
{
    // A set drops duplicates, so a smaller set means that some id is listed twice. With that
    // excluded, comparing the sizes of order and entries is meaningful.
    if (QSet<ClipID>(snapshot.order.cbegin(), snapshot.order.cend()).size() != snapshot.order.size())
        return QStringLiteral("an id appears twice in the order");
    if (snapshot.order.size() != snapshot.entryCount)
        return QStringLiteral("order and entries differ");
    // The running total is compared with a sum over the entries, which uncovers a replacement or
    // removal that forgot to adjust it.
    if (snapshot.totalBytes != snapshot.entryBytes)
        return QStringLiteral("total differs from the entries' sum");
    if (snapshot.entryCount > PreviewPerformanceLimits::previewCacheMaximumItems)
        return QStringLiteral("too many entries");
    if (snapshot.totalBytes > kMaximumBytes)
        return QStringLiteral("too many bytes");
    // An empty text means that nothing is broken, and callers compare against that.
    return {};
}

} // namespace

// Lets the content type serve as a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tovarine::ClipPreviewContent)

class TestPreviewContentCache final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void steps_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<qint64>("totalBytes");

        // Steps: "set <clip> <bytes> [fingerprint]", "hit <clip> [fingerprint]",
        // "miss <clip> <fingerprint>", "fill <count> <bytes>" (clips f1..f<count>),
        // "drop [clips...]" (an empty set without clips), "drop all".
        QTest::newRow("a hit moves the clip to the recent end")
            << QStringList{"set a 1", "set b 2", "set c 3", "hit a"} << QStringList{"b", "c", "a"} << qint64(6);
        // The hit saves f1 by moving it to the recent end, so x pushes out f2. What remains is f3
        // to f48, f1 and x: 46 + 2 = 48 entries of one byte.
        QTest::newRow("a 49th clip evicts the least recently used")
            << QStringList{"fill 48 1", "hit f1", "set x 1"} << labels("f", 3, 48) + QStringList{"f1", "x"}
            << qint64(48);
        // Eviction starts at the oldest entry and stops as soon as the total fits. z0 goes
        // although it costs nothing, then b and c; the total is now exactly the limit, so z1
        // stays.
        QTest::newRow("exactly the byte limit evicts every older counted entry")
            << QStringList{"set z0 0", "set b 5", "set c 7", "set z1 0", "set big 16777216"} << QStringList{"z1", "big"}
            << kMaximumBytes;
        // The refusal covers both a new clip and one already stored: a keeps its 3 bytes and can
        // still be found.
        QTest::newRow("one byte over the limit is refused")
            << QStringList{"set a 3", "set big 16777217", "set a 16777217", "hit a"} << QStringList{"a"} << qint64(3);
        // The 49th free entry pushes out f1 and b pushes out f2, leaving f3 to f49 and b: 47 + 1 =
        // 48 entries.
        QTest::newRow("zero-cost entries are bounded by count alone")
            << QStringList{"fill 49 0", "set b 16777216"} << labels("f", 3, 49) + QStringList{"b"} << kMaximumBytes;
        // The old 10 bytes are taken off before the new 3 are added: 15 - 10 + 3 = 8. Storing
        // again also moves a to the recent end.
        QTest::newRow("storing again with another size corrects the total")
            << QStringList{"set a 10", "set b 5", "set a 3"} << QStringList{"b", "a"} << qint64(8);
        // A miss neither removes the stale entry nor counts as a use, so order and total stay as
        // they were.
        QTest::newRow("another fingerprint misses and the entry stays in place")
            << QStringList{"set a 4", "set b 1", "miss a other"} << QStringList{"a", "b"} << qint64(5);
        // A clip has one entry whatever its fingerprint. The new 2 bytes replace the old 4, which
        // gives 3 with b, and the former fingerprint no longer finds anything.
        QTest::newRow("a store under the new fingerprint replaces the stale entry")
            << QStringList{"set a 4", "set b 1", "miss a other", "set a 2 other", "hit a other", "miss a fp"}
            << QStringList{"b", "a"} << qint64(3);
        QTest::newRow("invalidating none empties the cache")
            << QStringList{"set a 1", "set b 2", "drop all"} << QStringList{} << qint64(0);
        // An empty set must not be mistaken for the missing set of the row before, which clears
        // everything.
        QTest::newRow("invalidating an empty set changes nothing")
            << QStringList{"set a 1", "set b 2", "drop"} << QStringList{"a", "b"} << qint64(3);
        QTest::newRow("invalidating a set removes exactly those clips")
            << QStringList{"set a 1", "set b 2", "set c 4", "drop a c"} << QStringList{"b"} << qint64(2);
        // q and r get real ids when the step runs, but nothing was ever stored for them.
        QTest::newRow("invalidating unknown ids changes nothing")
            << QStringList{"set a 1", "drop q r"} << QStringList{"a"} << qint64(1);
    }

    void steps()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, order);
        QFETCH(qint64, totalBytes);

        PreviewContentCache cache;
        std::map<QString, ClipMetadata> clips;
        std::map<QString, Content> stored;
        // Creates a clip when its label first appears and returns a copy with the wanted
        // fingerprint. The id therefore stays the same for a label, while its fingerprint can
        // change from step to step.
        const auto clip = [&clips](const QString& label, const QString& fingerprint) {
            if (!clips.contains(label))
                clips.emplace(label, makeClip(1718000000 + double(clips.size())));
            ClipMetadata metadata = clips.at(label);
            metadata.contentFingerprint = fingerprint;
            return metadata;
        };
        const auto set = [&](const QString& label, qint64 size, const QString& fingerprint) {
            const ClipMetadata metadata = clip(label, fingerprint);
            const Content content = sized(metadata, size);
            cache.set(content, metadata);
            // An oversized store must be refused, so the record keeps the earlier content, and a
            // later hit is compared with that.
            if (size <= kMaximumBytes)
                stored.insert_or_assign(label, content);
        };

        for (const QString& step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString& verb = words.at(0);
            // In a set step the fingerprint follows the size as the fourth word; in hit and miss
            // steps it is the third. Left out, it is "fp". Fill and drop steps ignore this value.
            const QString fingerprint = words.value(verb == QLatin1String("set") ? 3 : 2, QStringLiteral("fp"));
            if (verb == QLatin1String("set")) {
                set(words.at(1), words.at(2).toLongLong(), fingerprint);
            } else if (verb == QLatin1String("fill")) {
                for (const QString& label : labels(QStringLiteral("f"), 1, words.at(1).toInt()))
                    set(label, words.at(2).toLongLong(), QStringLiteral("fp"));
            } else if (verb == QLatin1String("hit") || verb == QLatin1String("miss")) {
                // Only the fingerprint decides: the stored content comes back as stored.
                ClipMetadata lookup = clip(words.at(1), fingerprint);
                lookup.title = QStringLiteral("Renamed since");
                lookup.pinnedAt = lookup.createdAt;
                const std::optional<Content> found = cache.content(lookup);
                if (verb == QLatin1String("hit"))
                    QCOMPARE(found, std::optional<Content>(stored.at(words.at(1))));
                else
                    QCOMPARE(found, std::nullopt);
            } else if (step == QLatin1String("drop all")) {
                // Handled before the plain drop, which would take "all" for the label of a clip.
                cache.invalidate(std::nullopt);
            } else {
                QSet<ClipID> ids;
                // A bare "drop" has no words after the verb, so the set stays empty.
                for (const QString& label : words.mid(1))
                    ids.insert(clip(label, QStringLiteral("fp")).id);
                cache.invalidate(ids);
            }
            QCOMPARE(brokenInvariant(cache.snapshot()), QString());
        }

        // Ids exist only once the steps have created their clips, so the labels are translated
        // here. A label that no step mentioned would throw.
        QList<ClipID> expectedOrder;
        for (const QString& label : order)
            expectedOrder.append(clips.at(label).id);
        const PreviewContentCache::Snapshot snapshot = cache.snapshot();
        QCOMPARE(snapshot.order, expectedOrder);
        QCOMPARE(snapshot.totalBytes, totalBytes);
    }

    void byteSize_data()
    {
        const ClipMetadata metadata = makeClip(1718000000);
        // Makes a group item with optional text and image. Its title is always filled in, so the
        // group row also shows that titles cost nothing.
        const auto item = [](std::optional<QString> text, std::optional<QByteArray> image) {
            return GroupedClipPreviewItem{GroupedClipItemID::random(),
                                          0,
                                          ClipKind::Text,
                                          QStringLiteral("Title"),
                                          std::move(text),
                                          std::move(image),
                                          false};
        };
        QTest::addColumn<Content>("content");
        QTest::addColumn<qint64>("bytes");
        // "é" takes two UTF-8 bytes, the thumbs-up with a skin tone eight.
        QTest::newRow("text") << Content{Content::Text{metadata, QStringLiteral("caf\u00e9")}} << qint64(5);
        QTest::newRow("text preview") << Content{Content::TextPreview{metadata, QStringLiteral("\U0001F44D\U0001F3FD!"),
                                                                      true}}
                                      << qint64(9);
        QTest::newRow("image preview") << Content{Content::ImagePreview{metadata, QByteArray(700, 'x')}} << qint64(700);
        QTest::newRow("image") << Content{Content::Image{metadata, QByteArray(900, 'x')}} << qint64(900);
        // 2 bytes of text, 10 bytes of image and an item with neither: 2 + 10 + 0 = 12.
        QTest::newRow("group") << Content{Content::Group{metadata,
                                                         {item(QStringLiteral("ab"), std::nullopt),
                                                          item(std::nullopt, QByteArray(10, 'x')),
                                                          item(std::nullopt, std::nullopt)}}}
                               << qint64(12);
        // States without a payload cost nothing, so the byte limit never counts them and only the
        // limit on entries holds them back.
        QTest::newRow("loading") << Content{Content::Loading{metadata}} << qint64(0);
        QTest::newRow("deleted") << Content{Content::Deleted{metadata}} << qint64(0);
        QTest::newRow("missing") << Content{Content::MissingPayload{metadata.id, metadata}} << qint64(0);
        QTest::newRow("unsupported") << Content{Content::Unsupported{metadata}} << qint64(0);
    }

    void byteSize()
    {
        QFETCH(Content, content);
        QFETCH(qint64, bytes);
        QCOMPARE(PreviewContentCache::byteSize(content), bytes);
    }

    void storesFromSeveralThreadsKeepTheInvariants()
    {
        // Eighty clips with sizes up to 1.5 MiB, so both bounds keep evicting.
        std::vector<std::pair<ClipMetadata, Content>> pool;
        // Sizes cycle through 0, 0.5, 1 and 1.5 MiB. The whole pool comes to 60 MiB, far above the
        // 16 MiB limit, and its 80 clips exceed the 48 entries allowed.
        for (int index = 0; index < 80; ++index) {
            const ClipMetadata metadata = makeClip(1718000000 + index);
            pool.emplace_back(metadata, sized(metadata, (index % 4) * 524288));
        }

        PreviewContentCache cache;
        constexpr int writerCount = 4;
        std::atomic<int> finished = 0;
        std::vector<std::thread> writers;
        for (unsigned seed = 1; seed <= writerCount; ++seed) {
            // The pool is complete before the first thread starts and is only read afterwards, so
            // it needs no lock. The seed is copied because the loop variable moves on while the
            // thread runs.
            writers.emplace_back([&cache, &pool, &finished, seed] {
                std::mt19937 random(seed);
                for (int round = 0; round < 2000; ++round) {
                    const auto& [metadata, content] = pool[random() % pool.size()];
                    // True for 21 of the 2000 rounds, from 0 to 1940, so removals mix with the
                    // stores without keeping the cache empty.
                    if (round % 97 == 0)
                        cache.invalidate(QSet<ClipID>{metadata.id});
                    else
                        cache.set(content, metadata);
                }
                ++finished;
            });
        }
        int lookups = 0;
        QString broken;
        // Goes on until the writers are done and at least 1000 lookups were made, so fast writers
        // cannot cut the checking short. The first broken rule ends it.
        while (broken.isEmpty() && (finished < writerCount || lookups < 1000)) {
            const auto& [metadata, content] = pool[size_t(lookups) % pool.size()];
            // Finding nothing is fine, since the clip may be evicted or not stored yet. Content is
            // fixed for each clip, so anything else found is an error.
            if (const std::optional<Content> found = cache.content(metadata); found && *found != content)
                broken = QStringLiteral("a lookup answered another clip's content");
            else
                broken = brokenInvariant(cache.snapshot());
            ++lookups;
        }
        // The threads must be joined before the comparison below, which returns on failure:
        // destroying a thread that is still joinable ends the program. That is why the loop only
        // notes the problem in a text.
        for (std::thread& writer : writers)
            writer.join();
        QCOMPARE(broken, QString());
        // A last look once no writer can be halfway through a change.
        QCOMPARE(brokenInvariant(cache.snapshot()), QString());
    }
};

QTEST_GUILESS_MAIN(TestPreviewContentCache)
#include "TestPreviewContentCache.moc"
