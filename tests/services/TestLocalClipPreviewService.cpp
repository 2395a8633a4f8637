/*
 * Checks the preview service against a working clip store and cache in its three forms: the
 * lightweight answer made from metadata and cache alone, the hydrated one delivered through a
 * future, and the synchronous one. The store is built once and gathers clips through the run,
 * while cache and service are new for each test. The service looks clips up through a recording
 * wrapper, whose hooks let a test fail a lookup or hold it while it cancels the job. The
 * table-driven tests name the expected outcome by a word in the row, and the body turns that word
 * into content once the clip exists.
 */
#include "support/ServiceFixture.h"

#include "model/ClipboardCandidate.h"
#include "model/FileListPayload.h"
#include "services/LocalClipPreviewService.h"
#include "services/PreviewContentCache.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/ForwardingClipRepository.h"

#include <QImage>
#include <QSemaphore>
#include <QTest>

#include <functional>
#include <map>
#include <mutex>

using namespace tovarine;
using test::makeClip;

namespace {

using Content = ClipPreviewContent;

// The state hydratedPreview puts the store or the service in before it asks for content. NoRow
// asks for an id that was never stored, while NoPayload has a clip row with nothing behind it, so
// the two differ in whether the answer can carry metadata.
enum class Setup { Stored, NoRow, NoPayload, Trashed, NoGroupRepository };

// The rows use exactly this many bytes and one byte more, which pins the limit as inclusive.
constexpr qint64 kImageBudget = PreviewPerformanceLimits::thumbnailEncodedByteBudget;

/// 4,000 characters ending in a thumbs-up with a skin tone, one character of four code units.
const QString kFullText = QString(3999, QLatin1Char('a')) + QStringLiteral("\U0001F44D\U0001F3FD");

/// The real clip store, with every `find` recorded; a chosen clip's lookup can
/// fail, or wait until the test lets it go on.
class ObservedClipRepository final : public test::ForwardingClipRepository {
public:
    using ForwardingClipRepository::ForwardingClipRepository;

    // `find` reads this and `held` without taking the mutex, so a test has to set both before it
    // starts the job that looks the clip up.
    std::optional<ClipID> failing;
    // Each lookup of this clip blocks until `release` is given a permit. A test that sets it must
    // release once per lookup, or the job never ends.
    std::optional<ClipID> held;
    /// Released once for every lookup of `held` that may finish.
    QSemaphore release;
    /// Released when a lookup of `held` starts waiting.
    QSemaphore reached;

    // Returns a copy made under the lock, because a job may be appending from another thread while
    // the test reads.
    QList<ClipID> lookups() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lookups;
    }

    // Clears the hooks and the record but not the two semaphores. A test must therefore balance
    // them itself, one `reached` taken and one `release` given per held lookup, or a leftover
    // permit would upset a later test.
    void reset()
    {
        failing.reset();
        held.reset();
        const std::lock_guard lock(m_mutex);
        m_lookups.clear();
    }

    // Records first, then waits, then fails. A lookup that is held or that throws is thus still in
    // the record, which the prefetch tests count on.
    std::optional<ClipMetadata> find(const ClipID& id) override
    {
        {
            // The lock ends with this block. Held through the wait below, it would block
            // `lookups()` in the test thread for as long as the lookup is held.
            const std::lock_guard lock(m_mutex);
            m_lookups.append(id);
        }
        // An empty optional equals no id, so with no hook set the call goes straight to the inner
        // repository.
        if (held == id) {
            // Signals before it blocks, so a test that has acquired `reached` knows the job is
            // inside the lookup and not still queued.
            reached.release();
            release.acquire();
        }
        if (failing == id)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        return inner().find(id);
    }

private:
    mutable std::mutex m_mutex;
    QList<ClipID> m_lookups;
};

// The rows call this separately for the stored bytes and for the expected ones, so it has to
// encode to the same bytes on each call.
QByteArray smallPng()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return test::encodedImage(image);
}

} // namespace

// addColumn and QFETCH pass values through the meta-type system, which has to know these types.
// The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(tovarine::ClipKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestLocalClipPreviewService final : public QObject {
    Q_OBJECT

private:
    // Shared by all tests, so clips from earlier ones stay in it and each test works only with ids
    // it made itself. Declared first, it is destroyed after the members that were built on it.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    // Built on the store's own database, encryptor and files, so the items it writes belong to the
    // same clips the service finds.
    std::unique_ptr<SQLiteGroupedClipRepository> m_groups;
    // Only the service goes through this wrapper. The tests add and read clips through `m_store`,
    // which keeps their own accesses out of the recorded lookups.
    std::unique_ptr<ObservedClipRepository> m_clips;
    // Replaced in `init`, so that what one test or row cached cannot answer for the next.
    std::unique_ptr<PreviewContentCache> m_cache;
    // Is given references to the clips, payloads and cache above, so it has to go before any of
    // them is replaced or destroyed.
    std::unique_ptr<LocalClipPreviewService> m_service;
    // Handed to a service only by the logging test; the other tests build theirs without a logger.
    test::RecordingLog m_log;

    // Stores a text clip with its payload. The fixture gives it the summary "Summary", which
    // differs from the text, so a test can tell an answer made from metadata from one made from
    // the payload.
    ClipMetadata addText(const QString& text) { return m_store->addWithPayload(ClipKind::Text, text); }

    // Builds a service on the current cache. Without groups it receives a null repository, the
    // case in which a group has to be shown by its summary.
    void rebuildService(bool withGroups, std::optional<PrivacyLogger> logger = std::nullopt)
    {
        // Dropped first, because the assignment alone would build the new service while the old
        // one still existed on the same cache.
        m_service.reset();
        m_service = std::make_unique<LocalClipPreviewService>(
            *m_clips, m_store->payloads, withGroups ? m_groups.get() : nullptr, *m_cache, std::move(logger));
    }

    // Looks the id up in the snapshot, so it needs no metadata and also finds an entry whose
    // fingerprint no longer matches the clip.
    bool isCached(const ClipID& id) const { return m_cache->snapshot().order.contains(id); }

private Q_SLOTS:
    void initTestCase()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_groups = std::make_unique<SQLiteGroupedClipRepository>(*m_store->database, m_store->encryptor, m_store->files,
                                                                 ExternalPayloadStoragePolicy());
        m_clips = std::make_unique<ObservedClipRepository>(m_store->clips);
    }

    // Runs before each test and each data row. The cache has to be in place before
    // `rebuildService` dereferences it.
    void init()
    {
        m_cache = std::make_unique<PreviewContentCache>();
        m_clips->reset();
        rebuildService(true);
    }

    // Ends the service before the next `init` replaces the cache it was given.
    void cleanup() { m_service.reset(); }

    // `expected` is a word and not a content value, because the content holds the clip, which only
    // the test body creates.
    void lightweightPreview_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("expected");

        // The full text is 4,000 characters but 4,003 code units, 3,999 plus four for the emoji. A
        // limit counted in code units would cut inside the emoji; counted in characters, it drops
        // just the final "b".
        const QString longSummary = kFullText + QStringLiteral("b");
        // Without metadata from the caller the cached entry is not used, and the answer carries no
        // metadata either.
        QTest::newRow("no visible clip, whatever is cached")
            << false << ClipKind::Text << false << true << QString() << QStringLiteral("missing");
        QTest::newRow("trashed, even when cached")
            << true << ClipKind::Image << true << true << QString() << QStringLiteral("deleted");
        QTest::newRow("cached image") << true << ClipKind::Image << false << true << QString()
                                      << QStringLiteral("cached");
        QTest::newRow("uncached image") << true << ClipKind::Image << false << false << QString()
                                        << QStringLiteral("loading");
        QTest::newRow("summary of 4,000 characters")
            << true << ClipKind::Code << false << false << kFullText << QStringLiteral("whole summary");
        QTest::newRow("summary of 4,001 characters")
            << true << ClipKind::Group << false << false << longSummary << QStringLiteral("cut summary");
    }

    // The clip is never written to the store, so the service can answer only from the metadata it
    // is handed and from the cache.
    void lightweightPreview()
    {
        QFETCH(bool, visible);
        QFETCH(ClipKind, kind);
        QFETCH(bool, trashed);
        QFETCH(bool, cached);
        QFETCH(QString, summary);
        QFETCH(QString, expected);

        ClipMetadata clip = makeClip(1718000000, kind);
        clip.summary = summary;
        const Content stored{Content::ImagePreview{clip, "thumbnail bytes"}};
        // Cached before the clip is marked deleted, so the trashed row has an entry from its live
        // time that must not be shown.
        if (cached)
            m_cache->set(stored, clip);
        if (trashed)
            clip.deletionState = ClipDeletionState::Deleted;

        const Content content =
            m_service->lightweightPreview(clip.id, visible ? std::optional<ClipMetadata>(clip) : std::nullopt);
        const std::map<QString, Content> outcomes{
            {QStringLiteral("missing"), {Content::MissingPayload{clip.id, std::nullopt}}},
            {QStringLiteral("deleted"), {Content::Deleted{clip}}},
            {QStringLiteral("cached"), stored},
            {QStringLiteral("loading"), {Content::Loading{clip}}},
            {QStringLiteral("whole summary"), {Content::TextPreview{clip, kFullText, false}}},
            {QStringLiteral("cut summary"), {Content::TextPreview{clip, kFullText, true}}},
        };
        // `at` throws for a word that is not in the map, so a misspelt row fails instead of
        // comparing with an empty content.
        QCOMPARE(content, outcomes.at(expected));
        // Nothing was read from the store.
        QCOMPARE(m_clips->lookups(), QList<ClipID>());
    }

    // `source` names the outcome, `text` and `bytes` are what it should hold, and `cached` tells
    // whether the cache keeps it. An absent `plainText` or `previewData` is not the same as an
    // empty one, and some rows turn on that difference.
    void hydratedPreview_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<QString>>("plainText");
        QTest::addColumn<std::optional<QByteArray>>("previewData");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cached");

        const std::optional<QString> noText;
        const std::optional<QByteArray> noPreview;
        const QString longText = kFullText + QStringLiteral("b");
        const QByteArray atBudget(kImageBudget, 'x');
        const QByteArray overBudget(kImageBudget + 1, 'x');
        const QString path = QStringLiteral("/home/someone/notes.txt");
        const FileListPayload files({QUrl::fromLocalFile(path), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.png"))});
        const QString listed = files.plainTextRepresentation();

        QTest::newRow("text of 4,000 characters")
            << Setup::Stored << ClipKind::Text << kFullText.toUtf8() << std::optional(kFullText) << noPreview << "text"
            << kFullText << QByteArray() << true;
        // One character over the limit turns the whole text into an excerpt marked as cut; for the
        // 4,001 characters stored, 4,000 come back.
        QTest::newRow("text of 4,001 characters")
            << Setup::Stored << ClipKind::Link << longText.toUtf8() << std::optional(longText) << noPreview << "excerpt"
            << kFullText << QByteArray() << true;
        // The bytes would read well as text, but they are not used in place of the absent plain
        // text.
        QTest::newRow("code without plain text") << Setup::Stored << ClipKind::Code << QByteArray("int x;") << noText
                                                 << noPreview << "unsupported" << QString() << QByteArray() << false;
        // Bytes that are no image pass through unchanged when they fit the budget, so size alone
        // decides here and nothing is decoded.
        QTest::newRow("non-image bytes within the budget") << Setup::Stored << ClipKind::Image << atBudget << noText
                                                           << noPreview << "thumbnail" << QString() << atBudget << true;
        // One byte more and the full image comes back instead of a thumbnail, and the cache does
        // not keep it.
        QTest::newRow("non-image bytes over the budget") << Setup::Stored << ClipKind::Image << overBudget << noText
                                                         << noPreview << "image" << QString() << overBudget << false;
        QTest::newRow("preview bytes stand in for the data")
            << Setup::Stored << ClipKind::Image << overBudget << noText << std::optional(smallPng()) << "thumbnail"
            << QString() << smallPng() << true;
        QTest::newRow("empty image") << Setup::Stored << ClipKind::Image << QByteArray() << noText << noPreview
                                     << "unsupported" << QString() << QByteArray() << false;
        // Preview bytes that are present but empty still win over the good image in the data, so
        // there is no falling back to it.
        QTest::newRow("empty preview bytes")
            << Setup::Stored << ClipKind::Image << smallPng() << noText << std::optional(QByteArray()) << "unsupported"
            << QString() << QByteArray() << false;
        // The plain text holds only the first path. The expected text is the listing of both
        // files, so it has to come from the decoded data.
        QTest::newRow("file list") << Setup::Stored << ClipKind::File << files.encodedData() << std::optional(path)
                                   << noPreview << "text" << listed << QByteArray() << true;
        QTest::newRow("bad file list with plain text")
            << Setup::Stored << ClipKind::File << QByteArray("{broken") << std::optional(path) << noPreview << "text"
            << path << QByteArray() << true;
        // Empty plain text counts as none once the list cannot be decoded.
        QTest::newRow("bad file list without plain text")
            << Setup::Stored << ClipKind::File << QByteArray("{broken") << std::optional(QString()) << noPreview
            << "unsupported" << QString() << QByteArray() << false;
        // With no items stored, the text is the clip's summary and not the payload's own "2 text
        // items". Unlike a group with items, this answer is cached.
        QTest::newRow("group without items") << Setup::Stored << ClipKind::Group << QByteArray("2 text items")
                                             << std::optional(QStringLiteral("2 text items")) << noPreview << "text"
                                             << QStringLiteral("Summary") << QByteArray() << true;
        QTest::newRow("group without a repository")
            << Setup::NoGroupRepository << ClipKind::Group << QByteArray("2 text items")
            << std::optional(QStringLiteral("2 text items")) << noPreview << "text" << QStringLiteral("Summary")
            << QByteArray() << true;
        QTest::newRow("no such clip") << Setup::NoRow << ClipKind::Text << QByteArray() << noText << noPreview
                                      << "missing" << QString() << QByteArray() << false;
        // The row exists, so this outcome carries the clip's metadata, while the one for an
        // unknown id has none.
        QTest::newRow("a clip without payload") << Setup::NoPayload << ClipKind::Text << QByteArray() << noText
                                                << noPreview << "missing" << QString() << QByteArray() << false;
        // The payload is still there, but the deleted state decides before it.
        QTest::newRow("a trashed clip") << Setup::Trashed << ClipKind::Text << QByteArray("hello")
                                        << std::optional(QStringLiteral("hello")) << noPreview << "deleted" << QString()
                                        << QByteArray() << false;
    }

    void hydratedPreview()
    {
        QFETCH(Setup, setup);
        QFETCH(ClipKind, kind);
        QFETCH(QByteArray, data);
        QFETCH(std::optional<QString>, plainText);
        QFETCH(std::optional<QByteArray>, previewData);
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cached);

        if (setup == Setup::NoGroupRepository)
            rebuildService(false);
        ClipID id = ClipID::random();
        if (setup == Setup::NoPayload)
            id = m_store->addClip(kind);
        else if (setup != Setup::NoRow)
            id = m_store->addWithPayload(kind, plainText, data, previewData, setup == Setup::Trashed).id;
        // Read past the recording wrapper and used to build the expected content. It is empty when
        // there is no row.
        const std::optional<ClipMetadata> metadata = m_store->clips.find(id);

        const Content content = m_service->hydratedPreview(id).result();

        // Functions and not ready values: with no row, building the others would dereference an
        // empty `metadata`. Only the chosen one is called.
        const std::map<QString, std::function<Content()>> outcomes{
            {QStringLiteral("text"),
             [&] {
                 return Content{Content::Text{*metadata, text}};
             }},
            {QStringLiteral("excerpt"),
             [&] {
                 return Content{Content::TextPreview{*metadata, text, true}};
             }},
            {QStringLiteral("thumbnail"),
             [&] {
                 return Content{Content::ImagePreview{*metadata, bytes}};
             }},
            {QStringLiteral("image"),
             [&] {
                 return Content{Content::Image{*metadata, bytes}};
             }},
            {QStringLiteral("unsupported"), [&] { return Content{Content::Unsupported{*metadata}}; }},
            {QStringLiteral("deleted"), [&] { return Content{Content::Deleted{*metadata}}; }},
            {QStringLiteral("missing"),
             [&] {
                 return Content{Content::MissingPayload{id, metadata}};
             }},
        };
        QCOMPARE(content, outcomes.at(source)());
        QCOMPARE(isCached(id), cached);
        if (cached)
            QCOMPARE(m_cache->content(*metadata), std::optional(content));
        // The synchronous form builds the same content.
        QCOMPARE(m_service->preview(id), content);
    }

    // The items are stored out of order, at positions 2, 0, 3 and 1, so a preview that kept the
    // order of insertion would fail.
    void groupItemsComeBackInOrderWithTheirTitles()
    {
        const QByteArray png = smallPng();
        const QString longText = kFullText + QStringLiteral("b");
        const ClipMetadata group = m_store->addWithPayload(ClipKind::Group, QStringLiteral("4 items"));
        // Puts the group's id in place of the random one each payload was made with, so payload
        // and item name the same clip.
        const auto item = [&](qint64 position, ClipPayload payload, std::optional<QString> title) {
            payload.clipID = group.id;
            return GroupedClipItem{
                GroupedClipItemID::random(), group.id, std::nullopt, position, payload, title, Date::now()};
        };
        const QList<GroupedClipItem> items{
            item(2, ClipPayload{ClipID::random(), ClipKind::Text, longText.toUtf8(), longText}, QString(100, 'T')),
            item(0, ClipPayload{ClipID::random(), ClipKind::Image, png}, std::nullopt),
            item(3, ClipPayload{ClipID::random(), ClipKind::Code, "int x;"}, QStringLiteral("int x;")),
            item(1,
                 ClipPayload{ClipID::random(), ClipKind::Link, "https://example.com/a",
                             QStringLiteral("https://example.com/a")},
                 QStringLiteral("  \n ")),
        };
        m_groups->putItems(items, group.id);

        const Content content = m_service->hydratedPreview(group.id).result();

        const auto* preview = content.as<Content::Group>();
        QVERIFY(preview);
        // In order of position, which is items 1, 3, 0 and 2 of the list above. No title or a
        // blank one gives the name of the kind, and 100 letters are cut to 72 with three dots
        // added. The last flag marks text cut to the limit.
        const QList<GroupedClipPreviewItem> expected{
            {items[1].id, 0, ClipKind::Image, QStringLiteral("Image"), std::nullopt, png, false},
            {items[3].id, 1, ClipKind::Link, QStringLiteral("Link"), QStringLiteral("https://example.com/a"),
             std::nullopt, false},
            {items[0].id, 2, ClipKind::Text, QString(72, 'T') + QStringLiteral("..."), kFullText, std::nullopt, true},
            {items[2].id, 3, ClipKind::Code, QStringLiteral("int x;"), QStringLiteral("int x;"), std::nullopt, false},
        };
        QCOMPARE(preview->items, expected);
        // A group shown with its items is not kept in the cache, so each hydration reads them
        // again.
        QCOMPARE(isCached(group.id), false);
    }

    void aCachedPreviewKeepsItsMetadata()
    {
        const ClipMetadata clip = addText(QStringLiteral("hello"));
        const Content hydrated = m_service->hydratedPreview(clip.id).result();

        ClipMetadata listed = clip;
        listed.title = QStringLiteral("Renamed");
        listed.pinnedAt = Date::now();
        // A new title or pin date leaves the entry valid, and the answer still holds the metadata
        // from hydration, without "Renamed".
        QCOMPARE(m_service->lightweightPreview(clip.id, listed), hydrated);

        // A different fingerprint means different content, so the entry is passed over and the
        // summary is shown instead.
        listed.contentFingerprint = QStringLiteral("edited");
        QCOMPARE(m_service->lightweightPreview(clip.id, listed),
                 (Content{Content::TextPreview{listed, QStringLiteral("Summary"), false}}));

        // Invalidating an unrelated id leaves the entry alone. The check after it also shows that
        // the mismatch above did not remove it.
        m_service->invalidatePreviews(QSet<ClipID>{ClipID::random()});
        QVERIFY(isCached(clip.id));
        m_service->invalidatePreviews(QSet<ClipID>{clip.id});
        QVERIFY(!isCached(clip.id));
    }

    void failuresReachTheCaller()
    {
        const ClipMetadata clip = addText(QStringLiteral("hello"));
        m_clips->failing = clip.id;
        QFuture<Content> future = m_service->hydratedPreview(clip.id);
        // Waiting on the future rethrows what the job threw, so both forms report the same error.
        QCOMPARE(test::failureOf([&] { future.waitForFinished(); }), test::persistenceFailed("database-read"));
        QCOMPARE(test::failureOf([&] { m_service->preview(clip.id); }), test::persistenceFailed("database-read"));
        QVERIFY(!isCached(clip.id));
    }

    void aCallerThatGivesUpStillFillsTheCache()
    {
        const ClipMetadata clip = addText(QStringLiteral("hello"));
        m_clips->held = clip.id;
        QFuture<Content> future = m_service->hydratedPreview(clip.id);
        // Waits until the job is inside its lookup, so the cancel below meets a running job and
        // not one that has yet to start.
        m_clips->reached.acquire();
        future.cancel();
        m_clips->release.release();
        // Polls, because the job fills the cache in its own time after the release.
        QTRY_VERIFY(isCached(clip.id));
    }

    void prefetchGoesOnPastAFailure()
    {
        const QList<ClipID> ids{addText(QStringLiteral("one")).id, addText(QStringLiteral("two")).id,
                                addText(QStringLiteral("three")).id};
        // The failing clip is in the middle, so the third one shows that the prefetch went on.
        m_clips->failing = ids[1];
        m_service->prefetchPreviews(ids).waitForFinished();
        // Also pins one lookup per clip, in the order given.
        QCOMPARE(m_clips->lookups(), ids);
        QCOMPARE(m_cache->snapshot().order, (QList<ClipID>{ids[0], ids[2]}));
    }

    void cancellingPrefetchStopsBeforeTheNextClip()
    {
        const QList<ClipID> ids{addText(QStringLiteral("one")).id, addText(QStringLiteral("two")).id,
                                addText(QStringLiteral("three")).id};
        m_clips->held = ids[0];
        QFuture<void> prefetch = m_service->prefetchPreviews(ids);
        // Only once the first clip is being read does the cancel fall between it and the second.
        m_clips->reached.acquire();
        prefetch.cancel();
        m_clips->release.release();
        prefetch.waitForFinished();
        // The clip being read when the prefetch was cancelled is finished; no other is read.
        QCOMPARE(m_clips->lookups(), QList<ClipID>{ids[0]});
        QCOMPARE(m_cache->snapshot().order, QList<ClipID>{ids[0]});
    }

    void eachHydrationLogsOneTimingLine()
    {
        rebuildService(true, m_log.logger());
        // Leaves only the lines logged from here on, so the count below is exact.
        m_log.clear();
        const ClipMetadata clip = addText(QStringLiteral("hello"));
        m_service->hydratedPreview(clip.id).waitForFinished();
        m_service->prefetchPreviews({ClipID::random()}).waitForFinished();
        // The synchronous form is no background job and logs nothing.
        m_service->preview(clip.id);

        const QList<AppLogEvent> events = m_log.events();
        QCOMPARE(events.size(), 2);
        // The trailing space ends the last field, so a longer word beginning with "text" would not
        // match. Five bytes of "hello" fall under lt_1kb, and the random id has neither kind nor
        // size. What stands between this start and the checked ending varies with the run.
        const QStringList expected{QStringLiteral("preview kind=text bytes=lt_1kb source=text "),
                                   QStringLiteral("preview kind=unknown bytes=none source=missing ")};
        for (int index = 0; index < 2; ++index) {
            QCOMPARE(events[index].level(), AppLogLevel::Debug);
            QCOMPARE(events[index].category(), AppLogCategory::General);
            QCOMPARE(events[index].operation(), QStringLiteral("unspecified"));
            QVERIFY2(events[index].message().startsWith(expected[index]), qPrintable(events[index].message()));
            QVERIFY(events[index].message().endsWith(QStringLiteral(" cancelled=false error=none")));
        }
    }
};

// Runs on a QCoreApplication and needs no display; QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestLocalClipPreviewService)
#include "TestLocalClipPreviewService.moc"
