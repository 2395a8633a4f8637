#include "main/StartupFallbackServices.h"
#include "main/NoopMainServices.h"
#include "services/CategoryServices.h"
#include "services/ClipRenamingService.h"
#include "support/ErrorTesting.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <QThread>

#include <functional>

using namespace tovarine;
using tovarine::test::invalidState;

using Answer = std::function<QString()>;
// Qt Test keeps column values by their meta type, so the closure type has to be declared before it
// can be a column.
Q_DECLARE_METATYPE(Answer)

namespace {

// Passed to the search service and also used to build the expected text, so the rows prove that
// the message comes through unchanged.
const QString message = QStringLiteral("Tovarine startup failed while preparing local services: disk I/O error");

/// "done" for a call that returns, the `PrivacySafeError` description for one that
/// throws it, "startup: <message>" for the start-up failure.
QString outcome(const std::function<void()>& call)
{
    // Handlers are tried in order, so a StartupFailureError gets its prefix even if it could also
    // be caught as a PrivacySafeError. Other exception types are not caught and would fail the
    // test.
    try {
        call();
    } catch (const StartupFailureError& error) {
        return QStringLiteral("startup: ") + error.description();
    } catch (const PrivacySafeError& error) {
        return error.description();
    }
    return QStringLiteral("done");
}

// Lets yes-or-no answers share the one string column with error texts and counts.
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// True when the content is a missing payload for exactly this id and carries no metadata. For
// another kind of content the pointer is null and the answer is false.
bool isBareMissingPayload(const ClipPreviewContent& content, const ClipID& id)
{
    const auto* missing = content.as<ClipPreviewContent::MissingPayload>();
    return missing && missing->id == id && !missing->metadata;
}

} // namespace

class TestStartupFallbackServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyAnswer_data();
    void everyAnswer();
    void hydratedPreviewLeavesTheCallersThread();
};

void TestStartupFallbackServices::everyAnswer_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("expected");

    // The closures run after this function has returned, so the services must outlive it. Being
    // static, they can also be used in the lambdas without a capture.
    static StartupFailureSearchService search(message);
    static EmptyExclusionService exclusions;
    static EmptyPreviewService previews;
    static EmptyPasteService paste;
    static NoopCategoryService categories;
    static NoopClipCombineService combine;
    static NoopClipRenamingService renaming;
    static EmptyPinService pins;
    static EmptyBackupService backups;
    static EmptyDeletionService deletion;
    // Local to this function, hence captured by value in the rows that need it.
    const ClipID id = ClipID::random();
    const QString startup = QStringLiteral("startup: ") + message;
    const QString done = QStringLiteral("done");
    // Wraps a call so that it is made when the row runs, not while the table is built. For
    // example, a copy that throws becomes the description of paste-unavailable, and a rename that
    // returns becomes "done".
    auto run = [](std::function<void()> call) { return Answer([call] { return outcome(call); }); };

    QTest::newRow("search") << run([] { search.search({QStringLiteral("a"), {}, 10}); }) << startup;
    QTest::newRow("search page") << run([] {
        search.searchPage({QStringLiteral("a"), {}, 30, std::nullopt});
    }) << startup;
    QTest::newRow("add exclusion") << run([] { exclusions.addExclusion({}); }) << done;
    QTest::newRow("remove exclusion") << run([] { exclusions.removeExclusion(QStringLiteral("org.example")); }) << done;
    // Rows that use Answer directly check a returned value; those that go through run() check only
    // whether the call returns or throws.
    QTest::newRow("all exclusions") << Answer([] { return QString::number(exclusions.allExclusions().size()); })
                                    << QStringLiteral("0");
    QTest::newRow("is excluded") << Answer([] {
        return yesNo(exclusions.isExcluded(SourceApplication{QStringLiteral("org.example"), QStringLiteral("Ex")}));
    }) << QStringLiteral("no");
    QTest::newRow("preview") << Answer([id] { return yesNo(isBareMissingPayload(previews.preview(id), id)); })
                             << QStringLiteral("yes");
    QTest::newRow("hydrated preview") << Answer([id] {
        // result() blocks until the future has its value, so this row checks the content; the
        // thread it comes from is checked by the test further down.
        return yesNo(isBareMissingPayload(previews.hydratedPreview(id).result(), id));
    }) << QStringLiteral("yes");
    // The future is asked at once and not waited for, so prefetching must hand back one that is
    // already finished.
    QTest::newRow("prefetch") << Answer([id] { return yesNo(previews.prefetchPreviews({id}).isFinished()); })
                              << QStringLiteral("yes");
    QTest::newRow("invalidate previews") << run([] { previews.invalidatePreviews(std::nullopt); }) << done;
    QTest::newRow("copy") << run([id] { paste.copyClip(id); }) << invalidState("paste-unavailable");
    QTest::newRow("paste") << run([id] { paste.pasteClip(id); }) << invalidState("paste-unavailable");
    QTest::newRow("paste plain text") << run([id] { paste.pastePlainText(id); }) << invalidState("paste-unavailable");
    QTest::newRow("move to category") << run([id] { categories.moveClip(id, ClipCategory::Text); }) << done;
    QTest::newRow("paste combined") << run([id] {
        // Two clips are given, so the refusal cannot be put down to an empty list; the same holds
        // for the row below.
        combine.pasteCombinedText({id, id});
    }) << invalidState("combine-unavailable");
    QTest::newRow("combine into clip") << run([id] {
        combine.createCombinedTextClip({id, id});
    }) << invalidState("combine-unavailable");
    QTest::newRow("can combine") << Answer([] { return yesNo(combine.canCombine({})); }) << QStringLiteral("no");
    QTest::newRow("rename") << run([id] { renaming.setFriendlyTitle(id, QStringLiteral("t")); }) << done;
    QTest::newRow("pin") << run([id] { pins.setPinned(id, true); }) << done;
    // Joins both parts of the probe's result in one string: success gives "yes", followed by a
    // space and the storage location.
    QTest::newRow("backup folder probe") << Answer([] {
        const auto result = backups.validateBackupDestination();
        return yesNo(result.isSuccess()) + QLatin1Char(' ') + result.storageLocation;
    }) << QStringLiteral("yes default-app-container");
    QTest::newRow("backup now") << run([] { backups.createBackup(BackupKind::Manual, Date::now()); })
                                << invalidState("backup-unavailable");
    QTest::newRow("list backups") << Answer([] { return QString::number(backups.listBackups().size()); })
                                  << QStringLiteral("0");
    QTest::newRow("validate backup") << Answer([] {
        return yesNo(backups.validateBackup(QUuid::createUuid()) == BackupValidationStatus::Unreadable);
    }) << QStringLiteral("yes");
    QTest::newRow("reveal backup") << run([] { backups.revealURL(QUuid::createUuid()); })
                                   << invalidState("backup-unavailable");
    QTest::newRow("delete backups") << run([] { backups.deleteBackups({QUuid::createUuid()}); }) << done;
    QTest::newRow("restore backup") << run([] { backups.restoreBackup(QUuid::createUuid()); })
                                    << invalidState("backup-unavailable");
    // No value means that no automatic backup was made, which is not an error here, unlike the
    // manual backup above.
    QTest::newRow("automatic backup") << Answer([] {
        return yesNo(backups.runAutomaticBackupIfNeeded(Date::now()).has_value());
    }) << QStringLiteral("no");
    QTest::newRow("prune backups") << run([] { backups.pruneAutomaticBackups(Date::now()); }) << done;
    QTest::newRow("delete clip") << run([id] { deletion.deleteClip(id); }) << invalidState("storage-unavailable");
    QTest::newRow("delete clips") << run([id] { deletion.deleteClips({id}); }) << invalidState("storage-unavailable");
    QTest::newRow("clear history") << run([] { deletion.clearHistory(true); }) << invalidState("storage-unavailable");
    QTest::newRow("empty trash") << run([] { deletion.emptyTrash(); }) << invalidState("storage-unavailable");
}

void TestStartupFallbackServices::everyAnswer()
{
    // An exception that outcome() does not turn into text, or one from a row that bypasses it,
    // would escape from the call below.
    QFETCH(Answer, answer);
    QFETCH(QString, expected);
    QCOMPARE(answer(), expected);
}

void TestStartupFallbackServices::hydratedPreviewLeavesTheCallersThread()
{
    EmptyPreviewService previews;
    // The pool's one thread is held, so the answer cannot be ready before the
    // continuation is attached (a ready future runs it on this thread).
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its old limit is kept to be put back.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    // Occupies the single thread until the semaphore is released, which keeps the preview's work
    // waiting in the queue.
    pool->start([&hold] { hold.acquire(); });
    QThread* answeredOn = nullptr;
    // With no context object or policy given, the continuation runs on the thread that completes
    // the future. It records that thread for the checks at the end.
    auto future = previews.hydratedPreview(ClipID::random()).then([&](const ClipPreviewContent&) {
        answeredOn = QThread::currentThread();
    });
    // Proves that the answer was still pending when the continuation was attached.
    QVERIFY(!future.isFinished());
    hold.release();
    // This is the future returned by then(), so waiting for it also waits until answeredOn has
    // been written; reading it earlier would be a race.
    future.waitForFinished();
    // Restored before the last checks, because a failing QVERIFY returns from the function at
    // once.
    pool->setMaxThreadCount(threads);
    QVERIFY(answeredOn);
    QVERIFY(answeredOn != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestStartupFallbackServices)
#include "TestStartupFallbackServices.moc"
