/*
 * Checks what ClipboardCaptureService makes of a copy: whether it is dropped, moves an earlier
 * clip up or becomes a new clip, and which rows, payload files and history events follow. Each
 * test row gets a new SQLite store with the real filter, preferences and classifier, and the
 * helper named service builds further captures over that store with another policy or repository.
 * Repository wrappers trash a clip at a chosen moment or watch when text is folded, which tests
 * the order of steps around the transaction. Copies carry set times up to `now`, so order and age
 * limits do not depend on the clock.
 */
#include "support/ServiceFixture.h"

#include "model/ClipTextLimits.h"
#include "model/FileListPayload.h"
#include "presentation/ClipRowViewState.h"
#include "services/ClipboardCaptureService.h"
#include "services/ExclusionService.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/PreferenceStores.h"
#include "services/PreviewImageRenderer.h"
#include "services/PrivacyFilter.h"
#include "storage/crypto/Crypto.h"
#include "storage/repositories/AppExclusionRepository.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/ForwardingClipRepository.h"

#include <QImage>
#include <QImageReader>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

using namespace tovarine;

namespace {

// In seconds since 1970. Earlier clips are placed at `now` minus their age, and a clip trashed by
// retention has to carry this time as its updatedAt.
constexpr double now = 1718100000;
// The source of the candidates built below. The exclusion tests block it by its bundleIdentifier,
// so that field must be set.
const SourceApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};

using Events = QList<ClipboardHistoryMutation>;

ClipboardCandidate candidate(ClipKind kind, const QByteArray& data, const std::optional<QString>& plainText,
                             double at = now)
{
    return {kind, data, plainText, std::nullopt, editor, Date::fromSecondsSince1970(at), std::nullopt};
}

// The data is the text in UTF-8, so both describe the same content; the rules test checks that
// each is stored as it came.
ClipboardCandidate textCandidate(const QString& text, double at = now, ClipKind kind = ClipKind::Text)
{
    return candidate(kind, text.toUtf8(), text, at);
}

/// A small image of one colour; `seed` makes it distinct.
QByteArray smallImage(int seed)
{
    QImage image(16, 16, QImage::Format_RGB32);
    // The seed goes into the red channel, so the colours repeat after 256 seeds.
    image.fill(qRgb(seed % 256, 40, 90));
    return test::encodedImage(image);
}

ClipboardCandidate imageCandidate(const QByteArray& data, double at = now)
{
    ClipboardCandidate image = candidate(ClipKind::Image, data, std::nullopt, at);
    // The preview starts out equal to the data; the imagePreview test replaces it with its own.
    image.previewData = data;
    // The size is fixed to that of smallImage. The imagePreview test also passes other data, but
    // it does not check the metadata.
    image.imageMetadata = ClipImageMetadata{16, 16, data.size()};
    return image;
}

QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

/// A clip repository that sees the clip it is asked to promote go to the trash just
/// before, as a deletion could if the lookup ran outside the capture's transaction.
class TrashingBeforePromotion final : public test::ForwardingClipRepository {
public:
    using ForwardingClipRepository::ForwardingClipRepository;

    std::optional<ClipMetadata> promote(const ClipID& id, Date at) override
    {
        // Trashing first means that the real promote meets a clip that is no longer active. The
        // capture then has to store the copy as a new clip instead of losing it.
        inner().markDeleted(id, at);
        return inner().promote(id, at);
    }
};

/// A clip repository whose newest clip is trashed from another thread right after the
/// duplicate check has seen it, as a deletion from the panel could.
class TrashingAfterTheDuplicateCheck final : public test::ForwardingClipRepository {
public:
    // The clip passed as newest has to be the one the duplicate check will find; trashing another
    // one would prove nothing.
    TrashingAfterTheDuplicateCheck(ClipRepository& inner, ClipID newest)
        : ForwardingClipRepository(inner)
        , m_newest(newest)
    {
    }
    ~TrashingAfterTheDuplicateCheck() override
    {
        // Destroying a thread that is still joinable ends the program. This join covers a test
        // that stops before calling finish; after finish there is nothing left to join.
        if (m_deleting.joinable())
            m_deleting.join();
    }

    // Reads the fingerprint first, then starts the deletion on a second thread and gives it 200
    // ms. If the capture holds its transaction, the deletion is blocked, the wait runs out and the
    // flag stays false. If it does not, the deletion completes within the wait and the flag turns
    // true.
    std::optional<QString> findMostRecentFingerprint() override
    {
        const auto fingerprint = inner().findMostRecentFingerprint();
        // Keeps a second lookup from assigning over a running thread, which would end the program.
        // finish makes the thread unjoinable again, so a lookup after it would start another
        // deletion.
        if (!m_deleting.joinable()) {
            std::promise<void> done;
            std::future<void> deleted = done.get_future();
            // The promise moves into the thread, and the lambda is mutable because set_value
            // changes it. The future stays behind and does not block when it goes out of scope,
            // since it comes from a promise and not from std::async. That matters here: this
            // method has to return before the capture can commit.
            m_deleting = std::thread([this, done = std::move(done)]() mutable {
                inner().markDeleted(m_newest, Date::fromSecondsSince1970(now));
                done.set_value();
            });
            // Inside the capture's transaction the deletion has to wait for its commit.
            m_trashedDuringTheCheck = deleted.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
        }
        return fingerprint;
    }

    bool trashedDuringTheCheck() const { return m_trashedDuringTheCheck; }
    // To be called after the capture has returned, since only its commit lets the deletion go on.
    // Without an earlier lookup there is no thread, and join would throw.
    void finish() { m_deleting.join(); }

private:
    ClipID m_newest;
    std::thread m_deleting;
    // Written and read on the capturing thread alone, so it needs no lock.
    bool m_trashedDuringTheCheck = false;
};

/// A search repository that hands every call to another one and notes the clips whose
/// text it is asked to fold while the store is held.
class WatchedSearchRepository final : public SearchRepository {
public:
    WatchedSearchRepository(SearchRepository& inner, SQLiteDatabase& database)
        : m_inner(inner)
        , m_database(database)
    {
    }

    void index(const ClipMetadata& clip, const std::optional<QString>& searchableText) override
    {
        // A call is noted only if it brings text and this thread holds the database at that
        // moment. A clip without text has nothing to fold.
        if (searchableText && m_database.isCurrentOnThisThread())
            foldedWhileHeld.append(clip.id);
        m_inner.index(clip, searchableText);
    }
    // The text arrives already folded, so this call is allowed while the store is held and is not
    // noted.
    void indexNormalized(const ClipMetadata& clip, const std::optional<QString>& normalizedText) override
    {
        m_inner.indexNormalized(clip, normalizedText);
    }
    QList<ClipMetadata> search(const SearchQuery& query) override { return m_inner.search(query); }
    SearchPage searchPage(const PagedSearchQuery& query) override { return m_inner.searchPage(query); }
    void removeIndex(const ClipID& id) override { m_inner.removeIndex(id); }
    void removeIndexesForDeletedClips() override { m_inner.removeIndexesForDeletedClips(); }

    // Stays empty as long as the capture folds its text before it opens the transaction.
    QList<ClipID> foldedWhileHeld;

private:
    SearchRepository& m_inner;
    SQLiteDatabase& m_database;
};

// What happened before the copy under test; the paths test replays the steps one second apart.
enum class Step { CaptureA, CaptureB, TrashA, PinA, ExcludeEditor };
// Ignored and Filtered both return nothing. They differ in the event: a repeat publishes
// ignoredDuplicate, a filtered copy publishes nothing.
enum class Outcome { Ignored, PromotedA, NewClip, Filtered };

/// What a new clip's rules give.
struct Expected {
    QString title;
    QString summary;
    // The text before normalising. Without a value the clip still has a search row, whose text is
    // NULL.
    std::optional<QString> searchText;
    ClipCategory category;
    // Also stands for the expected isPrompt: a clip is marked as a prompt exactly when a
    // confidence is given.
    std::optional<double> promptConfidence;
};

/// One clip of a history, created `age` seconds before the capture.
struct HistoryClip {
    double age;
    bool pinned = false;
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(HistoryClip)
Q_DECLARE_METATYPE(tovarine::ClipboardCandidate)
Q_DECLARE_METATYPE(std::optional<tovarine::SourceApplication>)
Q_DECLARE_METATYPE(tovarine::StorageAutoCleanQuantity)
Q_DECLARE_METATYPE(tovarine::StorageAutoClearTime)

class TestClipboardCaptureService final : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last, because the objects below are built on it or on each
    // other. init creates them in the same order.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<SQLiteAppExclusionRepository> m_exclusionRows;
    std::unique_ptr<LocalExclusionService> m_exclusions;
    std::unique_ptr<DefaultPrivacyFilter> m_filter;
    std::unique_ptr<SettingsStoragePreferenceStore> m_preferences;
    HeuristicPromptClassifier m_classifier;
    std::unique_ptr<ClipboardCaptureService> m_capture;

    /// A service over the fixture's store; without preferences the policy's count applies.
    std::unique_ptr<ClipboardCaptureService> service(ClipRepository& clips, const StoragePreferenceStoring* preferences,
                                                     RetentionPolicy policy = {500, true})
    {
        // Everything but the clip repository, the preferences and the policy comes from the
        // fixture, so a second service sees the clips captured through the first. The policy holds
        // a count and whether pinned clips are kept.
        return std::make_unique<ClipboardCaptureService>(clips, m_store->payloads, m_store->search,
                                                         m_store->assignments, m_store->transactions, *m_filter,
                                                         m_store->publisher, policy, preferences, m_classifier);
    }

    // Writes to the preference store and not to a service. A capture has to read the limits each
    // time it runs: one test changes them after init has built m_capture, and they still apply.
    void setLimits(StorageAutoCleanQuantity quantity, StorageAutoClearTime time)
    {
        StoragePreferences preferences;
        preferences.autoCleanQuantity = quantity;
        preferences.autoClearTime = time;
        m_preferences->saveStoragePreferences(preferences);
    }

    // For copies that have to be stored or promoted. It ends the program when nothing came back,
    // since QVERIFY returns without a value and cannot be used in a function that returns an id.
    ClipID captured(const ClipboardCandidate& copy, ClipboardCaptureService* through = nullptr)
    {
        const auto clip = (through ? through : m_capture.get())->capture(copy);
        if (!clip)
            qFatal("nothing was stored");
        return clip->id;
    }

    // The limit of 1000 lies far above the longest history here, 51 clips, so the size of the list
    // counts all active clips.
    QList<ClipID> activeIDs()
    {
        QList<ClipID> ids;
        for (const ClipMetadata& clip : m_store->clips.recent(1000, false))
            ids.append(clip.id);
        return ids;
    }

    // The clip must be in the store, since the result is read unchecked. Unlike recent, find also
    // returns trashed clips.
    ClipDeletionState state(const ClipID& id) { return m_store->clips.find(id)->deletionState; }

    std::optional<QString> storedSearchText(const ClipID& id)
    {
        // Tells three cases apart: the indexed text, nullopt for a row whose text is NULL, and the
        // words "no row" when the clip has none. A missing row can therefore not pass for an empty
        // one.
        return m_store->database->read([&](SQLiteConnection& connection) -> std::optional<QString> {
            const auto value = connection.fetchValue(
                QStringLiteral("SELECT normalized_text FROM search_index WHERE clip_id = ?"), {id.text()});
            if (!value)
                return QStringLiteral("no row");
            return value->isNull() ? std::nullopt : std::optional<QString>(value->toText());
        });
    }

    qint64 rowsOf(const char* table, const ClipID& id)
    {
        // Fits any table with a clip_id column. A table name cannot be bound as a parameter,
        // unlike the id.
        return m_store->count(QString::fromLatin1(table), QStringLiteral("clip_id = ?"), {id.text()});
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_exclusionRows = std::make_unique<SQLiteAppExclusionRepository>(*m_store->database);
        m_exclusions = std::make_unique<LocalExclusionService>(*m_exclusionRows);
        m_filter = std::make_unique<DefaultPrivacyFilter>(*m_exclusions);
        // The preference file lies in the fixture's folder, so the tests neither read nor change
        // the user's own settings.
        m_preferences = std::make_unique<SettingsStoragePreferenceStore>(
            UserDefaults(m_store->folder.filePath(QStringLiteral("Tovarine.conf"))), preferenceKeys::storage);
        m_capture = service(m_store->clips, m_preferences.get());
    }

    void cleanup()
    {
        // The capture works on the store's repositories, so it has to go first.
        m_capture.reset();
        m_store.reset();
    }

    void fingerprintIsLowerCaseHexOfTheDigest()
    {
        // The well-known SHA-256 digest of "abc". Fingerprints are kept as text, so a change from
        // lower to upper case would make old and new ones differ.
        QCOMPARE(ClipboardCaptureService::fingerprint(QByteArrayView("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void paths_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("activeAfter");

        QTest::newRow("a first copy") << QList<Step>{} << Outcome::NewClip << 1;
        // Only a repeat of the newest clip is ignored. In the next row B has come between, so the
        // older A moves up instead and the count stays at two.
        QTest::newRow("the same text twice") << QList<Step>{Step::CaptureA} << Outcome::Ignored << 1;
        QTest::newRow("A, B, A") << QList<Step>{Step::CaptureA, Step::CaptureB} << Outcome::PromotedA << 2;
        // A trashed A is neither a repeat nor brought back: the copy becomes a new clip beside B,
        // which makes two active ones.
        QTest::newRow("A only in the trash")
            << QList<Step>{Step::CaptureA, Step::CaptureB, Step::TrashA} << Outcome::NewClip << 2;
        // Pinning does not change which clip is the newest, so the copy is still a repeat.
        QTest::newRow("A pinned and newest") << QList<Step>{Step::CaptureA, Step::PinA} << Outcome::Ignored << 1;
        // B was captured before the exclusion was added and stays; the copy of A is dropped.
        QTest::newRow("from an excluded application")
            << QList<Step>{Step::CaptureB, Step::ExcludeEditor} << Outcome::Filtered << 1;
    }

    void paths()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(Outcome, outcome);
        QFETCH(int, activeAfter);

        // Without a CaptureA step this stays empty. The check in NewClip compares an id with the
        // optional, which then differs from any id.
        std::optional<ClipID> a;
        // Each step moves the time on by a second from `now` - 100, so the steps have distinct
        // times and all lie before the final copy.
        double at = now - 100;
        for (Step step : steps) {
            switch (step) {
            case Step::CaptureA:
                a = captured(textCandidate(QStringLiteral("A"), at += 1));
                break;
            case Step::CaptureB:
                captured(textCandidate(QStringLiteral("B"), at += 1));
                break;
            case Step::TrashA:
                m_store->clips.markDeleted(*a, Date::fromSecondsSince1970(at += 1));
                break;
            case Step::PinA:
                m_store->clips.setPinned(*a, Date::fromSecondsSince1970(at += 1));
                break;
            case Step::ExcludeEditor:
                m_exclusions->addExclusion({*editor.bundleIdentifier, editor.localizedName, Date()});
                break;
            }
        }
        // The steps published events of their own; only those of the final copy are to be
        // compared.
        m_store->events.clear();
        const qint64 rowsBefore = m_store->count(QStringLiteral("clips"));

        const auto result = m_capture->capture(textCandidate(QStringLiteral("A"), now));

        switch (outcome) {
        case Outcome::Ignored:
            QVERIFY(!result);
            QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text)});
            break;
        case Outcome::Filtered:
            QVERIFY(!result);
            QCOMPARE(m_store->events, Events{});
            QCOMPARE(m_store->count(QStringLiteral("clips")), rowsBefore);
            break;
        case Outcome::PromotedA: {
            QVERIFY(result);
            QCOMPARE(result->id, *a);
            const ClipMetadata stored = *m_store->clips.find(*a);
            QCOMPARE(stored, *result);
            // Promotion moves createdAt as well as updatedAt to the time of the new copy. The clip
            // keeps its id and is reported as updated, not as inserted.
            QCOMPARE(stored.createdAt, Date::fromSecondsSince1970(now));
            QCOMPARE(stored.updatedAt, Date::fromSecondsSince1970(now));
            QCOMPARE(stored.title, QStringLiteral("A"));
            QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::updated(*a)});
            QCOMPARE(activeIDs().first(), *a);
            break;
        }
        case Outcome::NewClip:
            QVERIFY(result);
            QVERIFY(result->id != a);
            // The returned metadata has to match the stored row in all fields, so a caller can use
            // it without reading the clip again.
            QCOMPARE(*m_store->clips.find(result->id), *result);
            QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::inserted(*result)});
            QCOMPARE(activeIDs().first(), result->id);
            break;
        }
        QCOMPARE(activeIDs().size(), activeAfter);
    }

    void rules_data()
    {
        QTest::addColumn<ClipboardCandidate>("copy");
        QTest::addColumn<Expected>("expected");

        // Only the outer white space is cut from title and summary, so the two inner spaces stay.
        // The search text is taken from the text before trimming.
        const QString spaced = QStringLiteral("\n  Hello,  world \t\n");
        QTest::newRow("text is trimmed") << textCandidate(spaced)
                                         << Expected{"Hello,  world", "Hello,  world", spaced, ClipCategory::Text, {}};
        // Each e carries a combining accent: 80 characters are 160 UTF-16 units.
        const QString accented = QStringLiteral("e\u0301");
        // The leading spaces are trimmed before counting, so they use up none of the 80 and 160
        // characters. The search text keeps all 200 letters and the spaces.
        QTest::newRow("80 and 160 characters") << textCandidate(QStringLiteral("  ") + repeated(accented, 200))
                                               << Expected{repeated(accented, 80),
                                                           repeated(accented, 160),
                                                           QStringLiteral("  ") + repeated(accented, 200),
                                                           ClipCategory::Text,
                                                           {}};
        // One character of 80,001 code units: cut inside it, at the code-unit bounds.
        const QString oneCharacter = QStringLiteral("a") + QString(80000, QChar(0x0301));
        // The title may take 320 code units and the summary 640. The letter and its marks count as
        // one character, so the limits of 80 and 160 characters alone would let all 80,001 units
        // through.
        QTest::newRow("one letter and 80,000 marks")
            << textCandidate(oneCharacter)
            << Expected{oneCharacter.left(320), oneCharacter.left(640), oneCharacter, ClipCategory::Text, {}};
        // Astral marks: the bounds fall inside a surrogate pair, which is kept out whole.
        const QString astralMarks = QStringLiteral("a") + repeated(QStringLiteral("\U000101FD"), 40000);
        // The letter takes unit 0 and each mark two units, so a pair starts at every odd position.
        // A cut at 320 would split the pair in units 319 and 320, so the title ends after 319. The
        // summary ends after 639 for the same reason.
        QTest::newRow("astral marks at the bounds")
            << textCandidate(astralMarks)
            << Expected{astralMarks.left(319), astralMarks.left(639), astralMarks, ClipCategory::Text, {}};
        // Whole characters that fit come first; one longer than a bound after them is cut
        // inside at the bound too, keeping its letter.
        const QString wordsFirst = QStringLiteral("Hi ") + oneCharacter;
        // "Hi " takes three units, which leaves 317 of the long character for the title and 637
        // for the summary.
        QTest::newRow("words before one long character")
            << textCandidate(wordsFirst)
            << Expected{wordsFirst.left(320), wordsFirst.left(640), wordsFirst, ClipCategory::Text, {}};
        const QString blank = QStringLiteral(" \n\t  ");
        // Nothing is left after trimming, so title and summary fall back to fixed words. The blank
        // text is still a clip, and it is indexed as it came.
        QTest::newRow("white space only")
            << textCandidate(blank) << Expected{"Clipboard Clip", "Text payload", blank, ClipCategory::Text, {}};
        QTest::newRow("link") << textCandidate(QStringLiteral("https://example.com/a"), now, ClipKind::Link)
                              << Expected{"https://example.com/a",
                                          "https://example.com/a",
                                          "https://example.com/a",
                                          ClipCategory::Links,
                                          {}};
        // The data is readable, but without plain text it is not used for the title, the summary
        // or the search text.
        QTest::newRow("code without text") << candidate(ClipKind::Code, "x = 1", std::nullopt)
                                           << Expected{"Clipboard Clip", "Code payload", {}, ClipCategory::Code, {}};
        QTest::newRow("image") << imageCandidate(smallImage(1))
                               << Expected{"Image Clip", "Image payload", {}, ClipCategory::Images, {}};
        QTest::newRow("group") << textCandidate(QStringLiteral("Two items"), now, ClipKind::Group)
                               << Expected{"Two items", "Two items", "Two items", ClipCategory::Text, {}};

        const FileListPayload one({QUrl::fromLocalFile(QStringLiteral("/home/me/Report.pdf"))});
        // The search text is the title, the summary and the file name joined by spaces. For a
        // single file these are the same word three times.
        QTest::newRow("one file")
            << candidate(ClipKind::File, one.encodedData(), one.plainTextRepresentation())
            << Expected{"Report.pdf", "Report.pdf", "Report.pdf Report.pdf Report.pdf", ClipCategory::Files, {}};
        QList<QUrl> urls;
        for (const char* path : {"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt", "/tmp/d/"})
            urls.append(QUrl::fromLocalFile(QString::fromLatin1(path)));
        const FileListPayload four(urls);
        // The title counts the files, and the summary names the first three and counts the rest.
        // The search text adds all four names, so d can be found although the summary leaves it
        // out. The trailing slash of the folder is not part of its name.
        QTest::newRow("four files") << candidate(ClipKind::File, four.encodedData(), four.plainTextRepresentation())
                                    << Expected{"4 Files",
                                                "a.txt, b.txt, c.txt, +1 more",
                                                "4 Files a.txt, b.txt, c.txt, +1 more a.txt b.txt c.txt d",
                                                ClipCategory::Files,
                                                {}};

        const QString prompt =
            QStringLiteral("You are a careful editor. Summarize the following meeting notes in five short lines.");
        // The prompt has 84 characters, four more than the title holds, and fits the summary
        // whole. The confidence is compared inside an optional, hence exactly and without
        // QCOMPARE's tolerance for doubles, so the literal needs all its digits.
        QTest::newRow("a prompt stays a text clip")
            << textCandidate(prompt)
            << Expected{prompt.left(80), prompt, prompt, ClipCategory::Text, 0.8500000000000001};
        // The same words in a code clip get no confidence: the kind is decisive, not the wording
        // alone.
        QTest::newRow("only text is classified") << textCandidate(prompt, now, ClipKind::Code)
                                                 << Expected{prompt.left(80), prompt, prompt, ClipCategory::Code, {}};
        QTest::newRow("a link is not classified") << textCandidate(prompt, now, ClipKind::Link)
                                                  << Expected{prompt.left(80), prompt, prompt, ClipCategory::Links, {}};
        // A group files under text too, yet it is never a prompt.
        QTest::newRow("a group is not classified") << textCandidate(prompt, now, ClipKind::Group)
                                                   << Expected{prompt.left(80), prompt, prompt, ClipCategory::Text, {}};
    }

    void rules()
    {
        QFETCH(ClipboardCandidate, copy);
        QFETCH(Expected, expected);

        const auto result = m_capture->capture(copy);
        QVERIFY(result);
        const ClipMetadata stored = *m_store->clips.find(result->id);
        QCOMPARE(stored, *result);
        QCOMPARE(stored.kind, copy.kind);
        QCOMPARE(stored.title, expected.title);
        QCOMPARE(stored.summary, expected.summary);
        QCOMPARE(stored.category, expected.category);
        QCOMPARE(stored.categoryAssignmentSource, ClipCategoryAssignmentSource::Automatic);
        QCOMPARE(stored.isPrompt, expected.promptConfidence.has_value());
        QCOMPARE(stored.categoryConfidence, expected.promptConfidence);
        QCOMPARE(stored.sourceApplication, std::optional(editor));
        QCOMPARE(stored.createdAt, copy.capturedAt);
        QCOMPARE(stored.updatedAt, copy.capturedAt);
        QCOMPARE(stored.deletionState, ClipDeletionState::Active);
        // Pin, friendly title, order and user category all start unset; a capture must not fill
        // them in.
        QVERIFY(!stored.pinnedAt && !stored.friendlyTitle && !stored.categoryOrder && !stored.userCategoryID);
        QCOMPARE(stored.imageMetadata, copy.kind == ClipKind::Image ? copy.imageMetadata : std::nullopt);
        // The expected text is folded with the repository's own function. The check is therefore
        // about which text was indexed, not about how folding works.
        QCOMPARE(storedSearchText(result->id),
                 expected.searchText ? std::optional(SQLiteSearchRepository::normalizedSearchText(*expected.searchText))
                                     : std::nullopt);

        // Trimming and cutting concern the metadata alone; the payload keeps data, text and
        // preview as they were copied.
        const ClipPayload payload = *m_store->payloads.payload(result->id);
        QCOMPARE(payload.kind, copy.kind);
        QCOMPARE(payload.data, copy.data);
        QCOMPARE(payload.plainText, copy.plainText);
        QCOMPARE(payload.previewData, copy.previewData);
    }

    // Where a title, summary or row snippet is cut, a character stays whole: Qt's finder
    // splits what is not Devanagari or Thai in a run that holds them.
    void cutsKeepCharactersWholeThroughTheStore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("snippet");
        // The odd character stands where the title, the snippet and the summary end.
        const auto cutAt = [](const QString& letter, const QString& odd) {
            QStringList characters(170, letter);
            // Counted from zero, these are the last places of the title with 80 characters, the
            // snippet with 119 and the summary with 160. A cut that splits a character would show
            // at one of them.
            for (qsizetype last : {79, 118, 159})
                characters[last] = odd;
            // Joins whole list entries, so an expected text cannot itself hold half a character.
            // The full text has 170 characters, ten more than the summary, so each cut does
            // shorten it.
            const auto first = [&](qsizetype count) { return characters.mid(0, count).join(QString()); };
            return QList<QString>{first(170), first(80), first(160), first(119) + QStringLiteral("...")};
        };
        const QString grinning = QStringLiteral("\U0001F600");
        // One visible flag made of seven code points, each a surrogate pair: 14 code units that
        // have to stay together.
        const QString england =
            QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F");
        // Each row holds the test's name, the Devanagari or Thai letter that fills the text, and
        // the character of several code units that stands at the cuts.
        const QStringList rows[] = {
            {QStringLiteral("an emoji beside Devanagari"), QStringLiteral("\u0928"), grinning},
            {QStringLiteral("an emoji beside Thai"), QStringLiteral("\u0E01"), grinning},
            {QStringLiteral("a flag of tags before Hindi"), QStringLiteral("\u0928"), england},
            {QStringLiteral("a toned thumb in Hindi"), QStringLiteral("\u0928"),
             QStringLiteral("\U0001F44D\U0001F3FD")},
            {QStringLiteral("a joined family in Hindi"), QStringLiteral("\u0928"),
             QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
            {QStringLiteral("flags of letter pairs in Thai"), QStringLiteral("\u0E01"),
             QStringLiteral("\U0001F1E9\U0001F1EA")},
        };
        for (const QStringList& row : rows) {
            const QList<QString> cut = cutAt(row.at(1), row.at(2));
            QTest::newRow(qPrintable(row.at(0))) << cut.at(0) << cut.at(1) << cut.at(2) << cut.at(3);
        }
        // One character longer than a bound keeps its letter, cut inside at the bound.
        const QString zalgo = QStringLiteral("zalgo") + QString(5000, QChar(0x0301));
        // The summary counts just five characters, the last one very long. That is below the
        // snippet's limit, so the snippet equals the summary and gets no dots.
        QTest::newRow("a letter with 5,000 marks after four letters")
            << zalgo << zalgo.left(ClipTextLimits::titleCodeUnits) << zalgo.left(ClipTextLimits::summaryCodeUnits)
            << zalgo.left(ClipTextLimits::summaryCodeUnits);
    }

    void cutsKeepCharactersWholeThroughTheStore()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QString, snippet);

        const auto result = m_capture->capture(textCandidate(text));
        QVERIFY(result);
        const ClipMetadata stored = *m_store->clips.find(result->id);
        QCOMPARE(stored.title, title);
        QCOMPARE(stored.summary, summary);
        // The row is built from what the store returned and not from the copy, so the cut text has
        // to survive writing and reading too.
        const ClipRowViewState row(stored, std::nullopt, TextExpansionPreferences::defaults(),
                                   ClipRowViewState::defaultSnippetLimit);
        QCOMPARE(row.title, title);
        QCOMPARE(row.snippet, snippet);
    }

    void fileListFingerprintIsItsPaths()
    {
        // The same files copied again repeat the clip, whatever else the clipboard's bytes hold.
        const FileListPayload plain({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        const FileListPayload legacy({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}, QByteArray("<plist/>"));
        const auto first = m_capture->capture(candidate(ClipKind::File, plain.encodedData(), QString()));
        // For files the fingerprint comes from fingerprintData and not from the encoded payload,
        // which may also hold the clipboard's original bytes.
        QCOMPARE(first->contentFingerprint, ClipboardCaptureService::fingerprint(plain.fingerprintData()));
        // Has the same path as the newest clip, so it is ignored as a repeat despite the extra
        // bytes in its payload.
        QVERIFY(!m_capture->capture(candidate(ClipKind::File, legacy.encodedData(), QString())));
    }

    void imagePreview_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<QByteArray>>("previewData");
        QTest::addColumn<std::optional<QByteArray>>("storedPreview");

        QImage large(2000, 1200, QImage::Format_RGB32);
        large.fill(qRgb(200, 30, 30));
        const QByteArray largeImage = test::encodedImage(large);
        const QByteArray small = smallImage(2);
        // Random bytes do not decode as an image, so no thumbnail can be made of them and the byte
        // budget alone decides whether they stay as the preview.
        const QByteArray noise = crypto::randomBytes(528384);
        // Exactly as long as the budget allows, which shows that the bound itself still counts as
        // within it.
        const QByteArray smallNoise = crypto::randomBytes(PreviewPerformanceLimits::thumbnailEncodedByteBudget);
        // The expected thumbnail comes from the renderer itself, so this row checks that the
        // capture uses it. The size limit is checked separately in the test.
        QTest::newRow("a large image gets a thumbnail")
            << largeImage << std::optional(largeImage) << PreviewImageRenderer::boundedPreviewData(largeImage);
        // Without a preview on offer the thumbnail is made from the full data, with the same
        // result as in the row before.
        QTest::newRow("without preview data, of the data")
            << largeImage << std::optional<QByteArray>() << PreviewImageRenderer::boundedPreviewData(largeImage);
        QTest::newRow("a small preview stays") << largeImage << std::optional(small) << std::optional(small);
        // A preview is never larger than its bound.
        QTest::newRow("undecodable past the budget gives none")
            << noise << std::optional(noise) << std::optional<QByteArray>();
        QTest::newRow("undecodable within the budget keeps its own")
            << smallNoise << std::optional(smallNoise) << std::optional(smallNoise);
    }

    void imagePreview()
    {
        QFETCH(QByteArray, data);
        QFETCH(std::optional<QByteArray>, previewData);
        QFETCH(std::optional<QByteArray>, storedPreview);

        ClipboardCandidate image = imageCandidate(data);
        image.previewData = previewData;
        const auto clip = m_capture->capture(image);
        const ClipPayload payload = *m_store->payloads.payload(clip->id);
        QCOMPARE(payload.data, data);
        QCOMPARE(payload.previewData, storedPreview);
        // A row without a stored preview passes an empty array, which gives a null image, and so
        // do random bytes. The size is then not checked.
        if (const QImage preview = QImage::fromData(storedPreview.value_or(QByteArray())); !preview.isNull())
            QVERIFY(std::max(preview.width(), preview.height()) <=
                    PreviewPerformanceLimits::thumbnailMaxPixelDimension);
        // Images live in payload files.
        QVERIFY(!m_store->payloadFiles().isEmpty());
    }

    void retention_data()
    {
        QTest::addColumn<StorageAutoCleanQuantity>("quantity");
        QTest::addColumn<StorageAutoClearTime>("time");
        QTest::addColumn<bool>("keepPinned");
        QTest::addColumn<QList<HistoryClip>>("history");
        // Indexes into the history, in the order in which the deleted events are expected: newer
        // clips before older ones.
        QTest::addColumn<QList<int>>("trashed");

        // Oldest first: index 0 ends at the bottom of the list.
        const auto ages = [](int count) {
            QList<HistoryClip> history;
            // Counts down, so the oldest clip comes first: ages(10)[0] is ten seconds old and
            // ages(10)[9] is one second old.
            for (int age = count; age >= 1; --age)
                history.append(HistoryClip{double(age)});
            return history;
        };
        const auto ten = StorageAutoCleanQuantity::Ten;
        const auto never = StorageAutoClearTime::Never;
        // The new copy takes position 0 and moves the ten others down by one. Index 0 lands at
        // position 10, the first one past the limit.
        QTest::newRow("ten of ten: the clip at position 10 goes") << ten << never << true << ages(10) << QList<int>{0};
        QList<HistoryClip> pinnedLast = ages(10);
        pinnedLast[0].pinned = true;
        QTest::newRow("ten of ten, that clip pinned") << ten << never << true << pinnedLast << QList<int>{};
        QTest::newRow("ten of ten, that clip pinned but not kept")
            << ten << never << false << pinnedLast << QList<int>{0};
        // A kept pinned clip still counts: the two clips past position 9 go.
        QList<HistoryClip> pinnedInside = ages(11);
        // With the new copy there are twelve clips, and index 5 stands at position 6. It is among
        // the ten that stay anyway, and its pin frees no extra place: positions 10 and 11, which
        // are indexes 1 and 0, both go.
        pinnedInside[5].pinned = true;
        QTest::newRow("a kept pinned clip holds its position")
            << ten << never << true << pinnedInside << QList<int>{1, 0};
        QList<int> fortyOne;
        // Of 51 clips, index i stands at position 50 - i. Positions 10 to 50 are the indexes 40
        // down to 0, which makes 41 clips.
        for (int index = 40; index >= 0; --index)
            fortyOne.append(index);
        QTest::newRow("fifty under a new ten") << ten << never << true << ages(50) << fortyOne;
        // The ages in seconds: ten days and pinned, a day and a millisecond, exactly a day, and a
        // minute. Index 1 can go and index 2 stay only if the store keeps fractions of a second.
        const QList<HistoryClip> aroundADay{{864000, true}, {86400.001}, {86400}, {60}};
        QTest::newRow("a day: exactly a day stays, a moment more goes")
            << StorageAutoCleanQuantity::Hundred << StorageAutoClearTime::Day << true << aroundADay << QList<int>{1};
        QTest::newRow("a day without a count limit")
            << StorageAutoCleanQuantity::Unlimited << StorageAutoClearTime::Day << true << aroundADay << QList<int>{1};
        // Without protection for pins the clip of ten days goes as well. It follows index 1, since
        // the events run from newer to older.
        QTest::newRow("a day, pinned clips not kept")
            << StorageAutoCleanQuantity::Unlimited << StorageAutoClearTime::Day << false << aroundADay
            << QList<int>{1, 0};
        QTest::newRow("unlimited and never")
            << StorageAutoCleanQuantity::Unlimited << never << true << ages(20) << QList<int>{};
        QTest::newRow("a year removes nothing younger")
            << StorageAutoCleanQuantity::Unlimited << StorageAutoClearTime::Year << true << ages(20) << QList<int>{};
    }

    void retention()
    {
        QFETCH(StorageAutoCleanQuantity, quantity);
        QFETCH(StorageAutoClearTime, time);
        QFETCH(bool, keepPinned);
        QFETCH(QList<HistoryClip>, history);
        QFETCH(QList<int>, trashed);

        QList<ClipID> ids;
        for (const HistoryClip& clip : history) {
            // The number makes each text different, so none of them counts as a repeat. The
            // history goes through m_capture before setLimits, so the limits under test first act
            // on the new copy.
            ids.append(captured(textCandidate(QStringLiteral("clip %1").arg(ids.size()), now - clip.age)));
            if (clip.pinned)
                m_store->clips.setPinned(ids.last(), Date::fromSecondsSince1970(now - clip.age));
        }
        setLimits(quantity, time);
        // The count comes from the preferences here; the policy supplies only whether pinned clips
        // are kept.
        const auto capture = service(m_store->clips, m_preferences.get(), {500, keepPinned});
        m_store->events.clear();
        int commits = 0;
        // Counts commits to show that storing the copy and trashing the old clips share a single
        // transaction.
        const quint64 observer =
            m_store->database->addTransactionObserver([&](bool committed) { commits += committed ? 1 : 0; });

        const ClipMetadata inserted = *capture->capture(textCandidate(QStringLiteral("new")));
        // Taken off before the checks, because the callback refers to a local variable and later
        // transactions must not be counted.
        m_store->database->removeTransactionObserver(observer);

        // The new clip is reported first and the trashed ones after it.
        Events expected{ClipboardHistoryMutation::inserted(inserted)};
        for (int index : trashed)
            expected.append(ClipboardHistoryMutation::deleted(ids[index]));
        QCOMPARE(m_store->events, expected);
        QCOMPARE(commits, 1);
        QCOMPARE(activeIDs().size(), history.size() + 1 - trashed.size());
        for (int index = 0; index < ids.size(); ++index) {
            const ClipMetadata clip = *m_store->clips.find(ids[index]);
            QCOMPARE(clip.deletionState,
                     trashed.contains(index) ? ClipDeletionState::Deleted : ClipDeletionState::Active);
            // The clips are trashed at the copy's capture time, not at the time of the clock.
            if (trashed.contains(index))
                QCOMPARE(clip.updatedAt, Date::fromSecondsSince1970(now));
        }
    }

    void promotionAppliesRetentionAfterMovingTheClip()
    {
        // A is three days old, B two days and C a minute. Under a limit of one day A would be
        // trashed with B if retention ran before the promotion.
        const ClipID a = captured(textCandidate(QStringLiteral("A"), now - 3 * 86400));
        const ClipID b = captured(textCandidate(QStringLiteral("B"), now - 2 * 86400));
        const ClipID c = captured(textCandidate(QStringLiteral("C"), now - 60));
        setLimits(StorageAutoCleanQuantity::Unlimited, StorageAutoClearTime::Day);
        m_store->events.clear();

        const auto promoted = m_capture->capture(textCandidate(QStringLiteral("A")));

        // A is newest again before the age limit looks at it.
        QCOMPARE(promoted->id, a);
        QCOMPARE(m_store->events, (Events{ClipboardHistoryMutation::updated(a), ClipboardHistoryMutation::deleted(b)}));
        QCOMPARE(activeIDs(), (QList<ClipID>{a, c}));
        // B's clip row remains, marked as deleted, while its payload and its search row are gone.
        QCOMPARE(rowsOf("clip_payloads", b), 0);
        QCOMPARE(rowsOf("search_index", b), 0);
    }

    void retentionWithoutAStoreKeepsThePolicysCount()
    {
        for (int index = 0; index < 5; ++index)
            captured(textCandidate(QStringLiteral("clip %1").arg(index), now - 10 + index));
        // These saved limits would keep everything. The service below gets no preference store, so
        // it must not notice them and has to use its own count.
        setLimits(StorageAutoCleanQuantity::Unlimited, StorageAutoClearTime::Never);
        const auto fallback = service(m_store->clips, nullptr, {3, true});
        captured(textCandidate(QStringLiteral("new")), fallback.get());
        // Six clips were captured and the policy keeps three, the new one included.
        QCOMPARE(activeIDs().size(), 3);
    }

    void trashedClipsLoseWhatTheyHeld()
    {
        const auto keepTwo = service(m_store->clips, nullptr, {2, true});
        const ClipID oldest = captured(imageCandidate(smallImage(1), now - 3), keepTwo.get());
        // Read while the oldest clip is the only one in the store, so these files are its own.
        const QStringList oldestFiles = m_store->payloadFiles();
        const ClipID kept = captured(imageCandidate(smallImage(2), now - 2), keepTwo.get());
        // Gives the oldest clip a shortcut, since the later check for zero assignments would prove
        // nothing without one.
        m_store->assignments.upsert(ExpansionShortcutAssignment(
            ExpansionShortcutAssignmentID::random(), oldest, QStringLiteral("sig"), std::nullopt, true,
            Date::fromSecondsSince1970(now - 3), Date::fromSecondsSince1970(now - 3)));
        QVERIFY(!oldestFiles.isEmpty());

        // The third image moves the oldest to position 2, past a count of two.
        const ClipID newest = captured(imageCandidate(smallImage(3), now), keepTwo.get());

        QCOMPARE(state(oldest), ClipDeletionState::Deleted);
        QCOMPARE(rowsOf("clip_payloads", oldest), 0);
        QCOMPARE(rowsOf("search_index", oldest), 0);
        QCOMPARE(rowsOf("expansion_shortcut_assignments", oldest), 0);
        const QStringList files = m_store->payloadFiles();
        // The payload files have to leave the disk too, not just the rows that point to them.
        for (const QString& file : oldestFiles)
            QVERIFY2(!files.contains(file), qPrintable(file));
        // The two remaining clips must still have their payloads: the cleanup may touch nothing
        // but the trashed clip.
        for (const ClipID& id : {kept, newest})
            QVERIFY(m_store->payloads.payload(id));
        QVERIFY(m_store->stagedFiles().isEmpty());
    }

    void promotionOfAClipThatLeftStoresTheCopy()
    {
        TrashingBeforePromotion racing(m_store->clips);
        const auto racingCapture = service(racing, m_preferences.get());
        // The setup goes through m_capture, so the wrapper acts only on the copy under test.
        const ClipID a = captured(textCandidate(QStringLiteral("A"), now - 2));
        captured(textCandidate(QStringLiteral("B"), now - 1));
        m_store->events.clear();

        // B is the newest clip, so the capture tries to promote A. The wrapper trashes A just
        // before, the promotion finds no active clip, and the copy has to be stored under a new
        // id.
        const auto copy = racingCapture->capture(textCandidate(QStringLiteral("A")));

        QVERIFY(copy);
        QVERIFY(copy->id != a);
        QCOMPARE(state(a), ClipDeletionState::Deleted);
        QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::inserted(*copy)});
        QCOMPARE(activeIDs().first(), copy->id);
        // Checks that the new clip has a payload of its own, since the one it might have reused
        // belongs to a trashed clip.
        QVERIFY(m_store->payloads.payload(copy->id));
    }

    void aRepeatIsNeverTakenForAClipTrashedMeanwhile()
    {
        const ClipID a = captured(textCandidate(QStringLiteral("A"), now - 1));
        TrashingAfterTheDuplicateCheck racing(m_store->clips, a);
        // The wrapper starts its deletion at the first duplicate check, so only the copy under
        // test may go through this service.
        const auto racingCapture = service(racing, m_preferences.get());
        m_store->events.clear();

        const auto result = racingCapture->capture(textCandidate(QStringLiteral("A")));
        // Waits for the deletion, so the state read below is final.
        racing.finish();

        // The deletion came after the capture had committed: the copy repeated a clip
        // that was then still active.
        QVERIFY(!racing.trashedDuringTheCheck());
        QVERIFY(!result);
        QCOMPARE(m_store->events, Events{ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text)});
        QCOMPARE(state(a), ClipDeletionState::Deleted);
    }

    void undecodableFileListFailsBeforeTheStore_data()
    {
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("not JSON") << QByteArray("file:///tmp/a.txt");
        QTest::newRow("no file list") << QByteArray("{\"version\": 1}");
        QTest::newRow("an empty list") << QByteArray("{\"version\": 1, \"fileURLs\": []}");
        QTest::newRow("a later version") << QByteArray("{\"version\": 2, \"fileURLs\": [\"file:///tmp/a.txt\"]}");
    }

    void undecodableFileListFailsBeforeTheStore()
    {
        QFETCH(QByteArray, data);

        // The observer is told of commits and rollbacks alike, so even a transaction that was
        // opened and given up would be counted.
        int transactions = 0;
        const quint64 observer = m_store->database->addTransactionObserver([&](bool) { ++transactions; });

        const QString failure =
            test::failureOf([&] { m_capture->capture(candidate(ClipKind::File, data, QString())); });

        m_store->database->removeTransactionObserver(observer);
        // The capture passes the decoder's error on unchanged. Its wording is not fixed here but
        // taken from a direct call.
        QCOMPARE(failure, test::failureOf([&] { FileListPayload::fromData(data); }));
        // The two texts would also agree if neither call failed, so the failure itself needs its
        // own check.
        QVERIFY(failure != QStringLiteral("no error"));
        QCOMPARE(transactions, 0);
        QCOMPARE(m_store->events, Events{});
        QCOMPARE(m_store->count(QStringLiteral("clips")), 0);
    }

    void failureInsideTheTransactionChangesNothing()
    {
        // With a count of one, the second image would also trash the first, so the rollback has to
        // undo a deletion as well as an insertion.
        const auto keepOne = service(m_store->clips, nullptr, {1, true});
        const ClipID earlier = captured(imageCandidate(smallImage(1), now - 1), keepOne.get());
        const QStringList files = m_store->payloadFiles();
        // Makes the capture fail while it writes the search row, inside the transaction.
        m_store->refuseWrites(QStringLiteral("search_index"));
        m_store->events.clear();

        QVERIFY(test::failureOf([&] { keepOne->capture(imageCandidate(smallImage(2))); }) !=
                QStringLiteral("no error"));

        QCOMPARE(m_store->count(QStringLiteral("clips")), 1);
        QCOMPARE(state(earlier), ClipDeletionState::Active);
        QCOMPARE(m_store->count(QStringLiteral("clip_payloads")), 1);
        // A database rollback does not cover the file system, so the capture has to remove the
        // refused image's file itself.
        QCOMPARE(m_store->payloadFiles(), files);
        QVERIFY(m_store->stagedFiles().isEmpty());
        // Events are sent only after a commit, so a failed capture is silent apart from its
        // exception.
        QCOMPARE(m_store->events, Events{});
    }

    void privacyFilterRefusesOnlyExcludedApplications_data()
    {
        QTest::addColumn<std::optional<SourceApplication>>("source");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("the excluded application") << std::optional(editor) << false;
        QTest::newRow("another application")
            << std::optional(SourceApplication{QStringLiteral("org.example.Other"), QStringLiteral("Other")}) << true;
        // The exclusion goes by identifier; an equal display name without one does not match.
        QTest::newRow("same name, no identifier")
            << std::optional(SourceApplication{std::nullopt, editor.localizedName}) << true;
        // A copy whose source is unknown is allowed, even while an exclusion is in force.
        QTest::newRow("no source") << std::optional<SourceApplication>() << true;
    }

    void privacyFilterRefusesOnlyExcludedApplications()
    {
        QFETCH(std::optional<SourceApplication>, source);
        QFETCH(bool, allowed);

        m_exclusions->addExclusion({*editor.bundleIdentifier, editor.localizedName, Date()});
        ClipboardCandidate copy = textCandidate(QStringLiteral("A"));
        copy.sourceApplication = source;
        // The filter is asked on its own first, then the capture, which has to follow its
        // decision.
        QCOMPARE(m_filter->isAllowed(copy), allowed);
        QCOMPARE(m_capture->capture(copy).has_value(), allowed);
    }

    void privacyFilterErrorPassesThrough()
    {
        // With the table gone, the filter cannot read the exclusions. The capture has to stop with
        // that error and not store a copy that was never checked.
        m_store->execute(QStringLiteral("DROP TABLE app_exclusions"));
        QCOMPARE(test::failureOf([&] { m_capture->capture(textCandidate(QStringLiteral("A"))); }),
                 test::persistenceFailed("database-read"));
        QCOMPARE(m_store->events, Events{});
        QCOMPARE(m_store->count(QStringLiteral("clips")), 0);
    }

    // The store takes one write at a time. A long text takes a while to fold, so it is
    // folded before the capture holds the store: a small copy right after it waits for
    // no fold.
    void aLongTextIsFoldedBeforeTheStoreIsHeld()
    {
        WatchedSearchRepository search(m_store->search, *m_store->database);
        // Built by hand because the helper `service` uses the fixture's own search repository.
        ClipboardCaptureService capture(m_store->clips, m_store->payloads, search, m_store->assignments,
                                        m_store->transactions, *m_filter, m_store->publisher, {500, true}, nullptr,
                                        m_classifier);
        // A MiB of musical notes, each of which decomposes.
        const QString notes = QStringLiteral("\U0001D15F").repeated(1 << 18);
        // The text has 262,144 notes of four UTF-8 bytes each, 1,048,576 bytes in all.
        const ClipID longCopy = captured(textCandidate(notes, now - 1), &capture);
        const ClipID smallCopy = captured(textCandidate(QStringLiteral("Small Copy")), &capture);

        QCOMPARE(search.foldedWhileHeld, QList<ClipID>{});
        // Folding early must not change the result: the index holds the same text that the
        // repository's own normalising gives.
        QCOMPARE(storedSearchText(longCopy), SearchRepository::normalizedSearchText(notes));
        QCOMPARE(storedSearchText(smallCopy), QStringLiteral("small copy"));
    }

    void eventsFollowTheCommitOnTheCapturingThread()
    {
        // With a count of one, the next copy causes both kinds of event: its own insertion and the
        // deletion of this clip.
        const auto keepOne = service(m_store->clips, nullptr, {1, true});
        const ClipID earlier = captured(textCandidate(QStringLiteral("A"), now - 1), keepOne.get());
        // Filled in while an event is being delivered. Looking after the capture has returned
        // would prove nothing, as the transaction is over by then in any case.
        struct Seen {
            std::thread::id thread;
            bool insideWrite;
            ClipDeletionState stateOfEarlier;
        };
        QList<Seen> seen;
        // The callback reads the store through state, which shows that a subscriber may do so and
        // already finds the committed result.
        const auto subscription = m_store->publisher.subscribe([&](const ClipboardHistoryMutation&) {
            seen.append({std::this_thread::get_id(), m_store->database->isCurrentOnThisThread(), state(earlier)});
        });

        std::thread::id capturingThread;
        // Captures on a thread of its own; on the test's thread, an event sent from the capturing
        // thread could not be told from one sent from the main thread.
        std::thread capturing([&] {
            capturingThread = std::this_thread::get_id();
            keepOne->capture(textCandidate(QStringLiteral("B")));
        });
        // After the join, what the thread wrote can be read here without a lock.
        capturing.join();

        QCOMPARE(seen.size(), 2); // inserted, deleted
        for (const Seen& event : seen) {
            QVERIFY(event.thread == capturingThread);
            QVERIFY(!event.insideWrite);
            // Read through the store: the trash move has committed.
            QCOMPARE(event.stateOfEarlier, ClipDeletionState::Deleted);
        }
    }
};

QTEST_GUILESS_MAIN(TestClipboardCaptureService)
#include "TestClipboardCaptureService.moc"
