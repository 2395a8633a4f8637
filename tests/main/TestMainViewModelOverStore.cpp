/*
 * Tests how the main view model behaves while its background jobs are inside service calls, over a
 * real store on disk. Thin wrappers put named gates into some of the container's services, and the
 * model receives the wrappers. A typical test opens the container, builds the model, holds an
 * operation by name and starts its job, then destroys the model or changes the store before
 * letting the job go on. Teardown runs from the model down, because the model uses the wrappers
 * and the wrappers use both the container and the gate. Where lists matter, the model's are
 * compared with what the store answers directly.
 */
#include "support/ContainerFixture.h"
#include "support/FakeCalls.h"

#include "assembly/AppContainer.h"
#include "backup/LocalBackupService.h"
#include "main/MainClipboardViewModel.h"
#include "model/ClipboardCandidate.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"
#include "services/TextClipEditorService.h"
#include "storage/repositories/SQLiteClipRepository.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime answers this; not every compiler ships its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Holds for the container's services: each gated call enters "<operation>" before
/// the service runs and "<operation> answered" after it returned, so a test holds a
/// job before the store is touched or after it was read.
struct Gate {
    FakeCalls calls;

    // Runs on the thread that makes the service call, so a hold stops that job and leaves the
    // test's thread free. If the service throws, the second entry is skipped and allReturned()
    // stays false for the operation.
    template <class Call> auto pass(const QString& operation, Call&& call)
    {
        calls.enter(operation);
        // A void result cannot be kept in a variable, so the two cases need separate branches.
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            calls.enter(operation + QStringLiteral(" answered"));
        } else {
            // Taken before the second entry: a job held at "searchPage answered" carries data read
            // before any change the test then makes.
            auto result = call();
            calls.enter(operation + QStringLiteral(" answered"));
            return result;
        }
    }

    /// Every call of `operation` that entered has returned.
    bool allReturned(const QString& operation) const
    {
        // Compares totals, so it is also true for an operation that was never called; a test first
        // waits until a call is held.
        return calls.count(operation) == calls.count(operation + QStringLiteral(" answered"));
    }
};

// Owns neither the service nor the gate, so both must outlive it. The lambdas capture by
// reference, which holds because pass() runs them before it returns.
class GatedSearch final : public SearchServicing {
public:
    GatedSearch(SearchServicing& inner, Gate& gate)
        : m_inner(inner)
        , m_gate(gate)
    {
    }
    QList<ClipMetadata> search(const SearchQuery& query) override
    {
        return m_gate.pass(QStringLiteral("search"), [&] { return m_inner.search(query); });
    }
    SearchPage searchPage(const PagedSearchQuery& query) override
    {
        return m_gate.pass(QStringLiteral("searchPage"), [&] { return m_inner.searchPage(query); });
    }

private:
    SearchServicing& m_inner;
    Gate& m_gate;
};

// Its gate name differs from those of the search, so a recount and a page read can be held and
// released independently.
class GatedCounts final : public SidebarCountServicing {
public:
    GatedCounts(SidebarCountServicing& inner, Gate& gate)
        : m_inner(inner)
        , m_gate(gate)
    {
    }
    SidebarCounts sidebarCounts() override
    {
        return m_gate.pass(QStringLiteral("sidebarCounts"), [&] { return m_inner.sidebarCounts(); });
    }

private:
    SidebarCountServicing& m_inner;
    Gate& m_gate;
};

// Only options() can be held; shareItems() goes straight to the service.
class GatedShare final : public ClipShareServicing {
public:
    GatedShare(ClipShareServicing& inner, Gate& gate)
        : m_inner(inner)
        , m_gate(gate)
    {
    }
    ClipShareOptionsViewState options(const std::optional<ClipID>& clipID) override
    {
        return m_gate.pass(QStringLiteral("options"), [&] { return m_inner.options(clipID); });
    }
    QList<ClipShareItem> shareItems(const ClipID& clipID) override { return m_inner.shareItems(clipID); }

private:
    ClipShareServicing& m_inner;
    Gate& m_gate;
};

// Only clearHistory() and emptyTrash() can be held; deletions by id go straight through.
class GatedDeletion final : public DeletionServicing {
public:
    GatedDeletion(DeletionServicing& inner, Gate& gate)
        : m_inner(inner)
        , m_gate(gate)
    {
    }
    void deleteClip(const ClipID& id) override { m_inner.deleteClip(id); }
    void deleteClips(const QList<ClipID>& ids) override { m_inner.deleteClips(ids); }
    void clearHistory(bool keepPinned) override
    {
        m_gate.pass(QStringLiteral("clearHistory"), [&] { m_inner.clearHistory(keepPinned); });
    }
    void emptyTrash() override
    {
        m_gate.pass(QStringLiteral("emptyTrash"), [&] { m_inner.emptyTrash(); });
    }

private:
    DeletionServicing& m_inner;
    Gate& m_gate;
};

ClipboardCandidate textCandidate(const QString& text)
{
    ClipboardCandidate candidate;
    candidate.kind = ClipKind::Text;
    candidate.data = text.toUtf8();
    candidate.plainText = text;
    candidate.capturedAt = Date::now();
    return candidate;
}

QStringList namesOf(const QList<UserClipCategory>& categories)
{
    QStringList names;
    for (const UserClipCategory& category : categories)
        names.append(category.name);
    return names;
}

// Order and duplicates are kept, so a clip listed twice or out of place makes a comparison with
// the store fail.
QList<ClipID> idsOf(const QList<ClipMetadata>& clips)
{
    QList<ClipID> ids;
    for (const ClipMetadata& clip : clips)
        ids.append(clip.id);
    return ids;
}

/// What the process holds now: threads, open descriptors and heap bytes in use.
struct Footprint {
    qsizetype threads = 0;
    qsizetype descriptors = 0;
    qint64 heapBytes = 0;

    static Footprint now()
    {
        Footprint footprint;
        // On Linux this folder has one directory for each live thread; the dot entries would make
        // the count two too high.
        footprint.threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        footprint.descriptors =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
#if defined(__SANITIZE_ADDRESS__)
        // Freed blocks wait in the sanitizer's quarantine: only live ones count.
        footprint.heapBytes = qint64(__sanitizer_get_current_allocated_bytes());
#else
        // Counts the bytes in allocated blocks, not the memory mapped for the heap. The fields are
        // size_t, so a large heap does not wrap as it could in the int fields of mallinfo.
        footprint.heapBytes = qint64(mallinfo2().uordblks);
#endif
        return footprint;
    }
};

} // namespace

// The main view model over the container's own services and a real store, with
// some of them gated so that a job can be held inside its service call.
class TestMainViewModelOverStore final : public QObject {
    Q_OBJECT

    std::unique_ptr<ContainerHome> m_home;
    // Declared from the bottom layer up: members are destroyed in reverse order, so the model goes
    // before what it uses even without closeContainer().
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<Gate> m_gate;
    std::unique_ptr<GatedSearch> m_search;
    std::unique_ptr<GatedCounts> m_counts;
    std::unique_ptr<GatedShare> m_share;
    std::unique_ptr<GatedDeletion> m_deletion;
    std::unique_ptr<MainClipboardViewModel> m_model;
    QList<ClipMetadata> m_captured;

    QString storePath() const { return m_home->path(QStringLiteral("given/Tovarine.sqlite")); }

    /// A container over the store and the gates over it; `captures` new text clips, oldest first.
    void openContainer(int captures = 0)
    {
        // The store file outlives the container, so a container opened later in the same test
        // finds the earlier clips. The gate is new each time and carries no holds over.
        m_container = std::make_unique<AppContainer>(storePath(), PrivacyLogger::noop());
        m_gate = std::make_unique<Gate>();
        m_search = std::make_unique<GatedSearch>(m_container->searchService(), *m_gate);
        m_counts = std::make_unique<GatedCounts>(m_container->sidebarCountService(), *m_gate);
        m_share = std::make_unique<GatedShare>(m_container->shareService(), *m_gate);
        m_deletion = std::make_unique<GatedDeletion>(m_container->deletionService(), *m_gate);
        for (int index = 0; index < captures; ++index) {
            // The first number keeps the texts distinct when the index starts again at 0: the
            // third clip of a fresh test is "Stored text 2 2", and one captured after reopening
            // over 12 clips would be "Stored text 12 0".
            const auto clip = m_container->captureService().capture(
                textCandidate(QStringLiteral("Stored text %1 %2").arg(m_captured.size()).arg(index)));
            QVERIFY(clip);
            m_captured.append(*clip);
        }
    }

    /// The model as the application builds it, with a short search debounce.
    void makeModel(int pageSize)
    {
        // Needs an open container. The debounce of 1'000'000 nanoseconds is 1 ms and the one for
        // the options is 0, so jobs start almost at once.
        AppContainer& c = *m_container;
        m_model = std::make_unique<MainClipboardViewModel>(MainClipboardViewModelDependencies{
            .searchService = *m_search,
            .sidebarCountService = *m_counts,
            .pinService = c.pinService(),
            .renamingService = c.renamingService(),
            .combineService = c.combineService(),
            .categoryService = c.categoryService(),
            .userCategoryService = c.userCategoryService(),
            .textExpansionAssignmentService = c.textExpansionAssignmentService(),
            .textExpansionPreferenceStore = &c.textExpansionPreferenceStore(),
            .deletionService = *m_deletion,
            .pasteService = c.pasteService(),
            .textEditorService = c.textEditorService(),
            .previewService = c.previewService(),
            .openInService = c.openInService(),
            .saveService = c.saveService(),
            .shareService = *m_share,
            .onboardingService = c.onboardingService(),
            .eventPublisher = c.historyEvents(),
            .logger = PrivacyLogger::noop(),
            .selectedActionOptionsDebounceNanoseconds = 0,
            .searchDebounceNanoseconds = 1'000'000,
            .searchPageSize = pageSize,
        });
    }

    /// Destroys the model while another thread lets `operations` through a moment
    /// later; true when the destructor was still waiting then.
    bool destroyModelWhileHeld(const QStringList& operations)
    {
        std::atomic<bool> released = false;
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Set before the releases. Set after them, the destructor could finish in between and
            // be reported as not having waited.
            released = true;
            for (const QString& operation : operations)
                m_gate->calls.release(operation);
        });
        m_model.reset();
        // A destructor that does not wait returns well within the 100 ms and still finds the flag
        // false.
        const bool waited = released;
        // The thread refers to locals and to the caller's list, so it must end before this
        // function does.
        releaser.join();
        return waited;
    }

    void closeContainer()
    {
        // The order is fixed: first the model, then the wrappers it refers to, then the container
        // and the gate they refer to. Resetting an empty pointer does nothing, so cleanup() can
        // call this after a test that closed the container itself.
        m_model.reset();
        m_deletion.reset();
        m_share.reset();
        m_counts.reset();
        m_search.reset();
        m_container.reset();
        m_gate.reset();
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<ContainerHome>(); }

    void init()
    {
        // Each test and data row starts from an empty store: the folder with the last row's
        // database and backups is removed and made again. cleanup() has closed the container by
        // then.
        m_home->reset();
        QDir(m_home->path(QStringLiteral("given"))).removeRecursively();
        QDir().mkpath(m_home->path(QStringLiteral("given")));
        m_captured.clear();
    }

    void cleanup()
    {
        // A test that fails midway leaves its hold in place, and the model's destructor would then
        // wait for that job without end. So each name that a test holds must be in this list. The
        // gate is null once the container is closed.
        if (m_gate) {
            for (const char* operation :
                 {"searchPage", "searchPage answered", "sidebarCounts", "options", "clearHistory", "emptyTrash"})
                m_gate->calls.release(QString::fromLatin1(operation));
        }
        closeContainer();
    }

    void cleanupTestCase() { m_home->reset(); }

    void theModelOutwaitsAJobInsideItsCall_data()
    {
        // "job" selects the steps that start the work, "operation" the gate it stops at; the first
        // and the next page differ only in the job.
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("operation");
        QTest::newRow("first page") << "first page"
                                    << "searchPage";
        QTest::newRow("next page") << "next page"
                                   << "searchPage";
        QTest::newRow("options") << "options"
                                 << "options";
        QTest::newRow("counts") << "counts"
                                << "sidebarCounts";
        QTest::newRow("clear history") << "clear history"
                                       << "clearHistory";
        QTest::newRow("empty trash") << "empty trash"
                                     << "emptyTrash";
    }

    // The job is held before the store is touched, so with the services gone its call
    // would run over freed objects; the sanitizers report any such use.
    void theModelOutwaitsAJobInsideItsCall()
    {
        QFETCH(QString, job);
        QFETCH(QString, operation);
        // With a page size of 5, twelve clips leave seven beyond the first page, so there is a
        // next page to ask for.
        openContainer(12);
        // These three jobs start when the model is built, so their hold must be in place before
        // that. The others need a loaded first page, and an early hold on "searchPage" would stop
        // that page instead of the next.
        const bool heldFromTheStart =
            job == QLatin1String("first page") || job == QLatin1String("options") || job == QLatin1String("counts");
        if (heldFromTheStart)
            m_gate->calls.hold(operation);
        makeModel(5);
        if (!heldFromTheStart) {
            QTRY_VERIFY(!m_model->isLoadingFirstPage());
            QCOMPARE(m_model->clips().size(), 5);
        }
        if (job == QLatin1String("next page")) {
            m_gate->calls.hold(operation);
            m_model->loadMoreClips();
        } else if (job == QLatin1String("clear history")) {
            m_model->requestClearHistory();
            QVERIFY(m_model->isShowingClearHistoryConfirmation());
            // The request only opens the confirmation and the job starts with the confirm call, so
            // the hold goes in between.
            m_gate->calls.hold(operation);
            m_model->confirmClearHistory();
        } else if (job == QLatin1String("empty trash")) {
            // Trashed past the model, the three oldest clips give it something to empty; the test
            // goes on once the trash filter lists them.
            for (const ClipMetadata& clip : m_captured.mid(0, 3))
                m_container->deletionService().deleteClip(clip.id);
            m_model->selectFilter(ClipFilter::trash());
            QTRY_COMPARE(m_model->clips().size(), 3);
            m_model->requestEmptyTrash();
            QVERIFY(m_model->isShowingEmptyTrashConfirmation());
            m_gate->calls.hold(operation);
            m_model->confirmEmptyTrash();
        }
        // The job must be inside its call before the model is destroyed; a job that had not begun
        // would prove nothing about waiting.
        QTRY_COMPARE(m_gate->calls.waiting(operation), 1);

        QVERIFY2(destroyModelWhileHeld({operation}), "the model went while its job was inside the call");
        // Being released is not enough: the service call must also have returned, since the
        // container is destroyed next.
        QVERIFY(m_gate->allReturned(operation));
        closeContainer();
        // Results posted by the jobs land now, with nothing to reach.
        QCoreApplication::processEvents();
    }

    // Threads, descriptors and heap stay as they were after the first rounds: every
    // job, pool thread and store handle of a round goes with it.
    void roundsWithJobsInFlightStayFlat()
    {
        constexpr int rounds = 50;
        // The baseline is taken after these rounds, when what is set up once per process exists,
        // and leaves 40 rounds in which growth can show.
        constexpr int warmRounds = 10;
        const QStringList held{QStringLiteral("searchPage"), QStringLiteral("sidebarCounts"),
                               QStringLiteral("options")};
        Footprint warm;
        for (int round = 1; round <= rounds; ++round) {
            // Only the first round captures. Later rounds reopen the same 12 clips, so a growing
            // store cannot explain a growing heap.
            openContainer(round == 1 ? 12 : 0);
            makeModel(5);
            QTRY_VERIFY(!m_model->isLoadingFirstPage());
            // A next page, the counts and the options, each inside its call.
            for (const QString& operation : held)
                m_gate->calls.hold(operation);
            // The three triggers: this asks for the next page, the new selection for the share
            // options, and the published event for a recount. The duplicate is only announced, no
            // clip is captured.
            m_model->loadMoreClips();
            m_model->selectNextClip();
            m_container->historyEvents().publish(ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Text));
            QTRY_COMPARE(m_gate->calls.waiting(QStringLiteral("searchPage")), 1);
            // The first page's own loads may be held too.
            QTRY_VERIFY(m_gate->calls.waiting(QStringLiteral("options")) >= 1);
            QTRY_VERIFY(m_gate->calls.waiting(QStringLiteral("sidebarCounts")) >= 1);
            // All three names are released together, because a job left held would keep the
            // destructor waiting.
            QVERIFY(destroyModelWhileHeld(held));
            closeContainer();
            QCoreApplication::processEvents();
            if (round == warmRounds)
                warm = Footprint::now();
        }
        // A pool thread may still be on its way out under load; a leak never leaves.
        QTRY_VERIFY_WITH_TIMEOUT(Footprint::now().threads <= warm.threads, 35000);
        const Footprint last = Footprint::now();
        qInfo("after %d rounds: %lld threads, %lld descriptors, %lld heap bytes; after %d: %lld, %lld, %lld",
              warmRounds, qint64(warm.threads), qint64(warm.descriptors), warm.heapBytes, rounds, qint64(last.threads),
              qint64(last.descriptors), last.heapBytes);
        QVERIFY(last.threads <= warm.threads);
        // Equality, not an upper bound: one handle left open per round would already add 40 here.
        QCOMPARE(last.descriptors, warm.descriptors);
        // A round that kept its model or container would keep far more than this.
        QVERIFY2(last.heapBytes - warm.heapBytes < 256 * 1024, "the heap grew with the rounds");
    }

    // The container's chooser dismisses every question, as a user who presses Escape:
    // nothing opens and nothing failed.
    void aDismissedApplicationChooserIsNoFailure()
    {
        openContainer(2);
        makeModel(5);
        QTRY_VERIFY(!m_model->isLoadingFirstPage());
        // Both clips fit into the page of 5, so the oldest one is listed too.
        QVERIFY(m_model->selectClip(m_captured[0].id));
        m_model->openSelectedWithOtherApplication();
        QCOMPARE(m_model->errorMessage(), std::nullopt);
        QVERIFY(!m_model->isShowingAttention());
        QCOMPARE(m_model->selectedClipID(), std::optional(m_captured[0].id));
    }

    void aRestoreListsTheArchivesCategories_data()
    {
        QTest::addColumn<QString>("change");
        // The category shown after the restore; none: all clips.
        QTest::addColumn<QString>("shown");
        // The made category does not exist in the archive, so its filter has to fall back to all
        // clips. The renamed one keeps its id, so the filter stays and only the name goes back.
        QTest::newRow("a category made after the archive, shown") << "made" << QString();
        QTest::newRow("a category renamed after the archive") << "renamed"
                                                              << "Kept";
    }

    void aRestoreListsTheArchivesCategories()
    {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        openContainer(3);
        makeModel(5);
        QTRY_VERIFY(!m_model->isLoadingFirstPage());
        // No filter is set anywhere in this test, so the one expected at the end rests on creation
        // also selecting the new category.
        const std::optional<UserClipCategory> kept = m_model->createUserCategory(QStringLiteral("Kept"));
        QVERIFY(kept);
        BackupPreferences preferences = m_container->backupPreferenceStore().loadBackupPreferences();
        // Saved before the backup is made, so that the archive lands in the folder that init()
        // clears. The other preferences stay as loaded.
        preferences.backupDirectoryPath = m_home->path(QStringLiteral("given/backups"));
        m_container->backupPreferenceStore().saveBackupPreferences(preferences);
        const BackupListItem archive = m_container->backupService().createBackup(BackupKind::Manual, Date::now());
        if (change == QLatin1String("made"))
            QVERIFY(m_model->createUserCategory(QStringLiteral("Later")));
        else
            QVERIFY(m_model->renameUserCategory(kept->id, QStringLiteral("Renamed")));
        // The list must differ from the archive's here, or the wait after the restore could pass
        // before the model had reloaded.
        QVERIFY(namesOf(m_model->userCategories()) != QStringList{QStringLiteral("Kept")});

        // As the settings run it: off the main thread.
        std::atomic<bool> finished = false;
        // Needs no atomic, because it is read only after join(). An exception leaving the thread
        // function would end the process, so a failed restore shows as this staying false.
        bool restored = false;
        std::thread worker([&] {
            try {
                m_container->backupService().restoreBackup(archive.id);
                restored = true;
            } catch (...) {
            }
            finished = true;
        });
        // The wait keeps the event loop running, so whatever the restore posts to the main thread
        // is handled meanwhile.
        QTRY_VERIFY(finished);
        worker.join();
        QVERIFY(restored);

        QTRY_COMPARE(namesOf(m_model->userCategories()), QStringList{QStringLiteral("Kept")});
        QCOMPARE(m_model->selectedFilter(), shown.isEmpty() ? ClipFilter::all() : ClipFilter::userCategory(kept->id));
        QTRY_VERIFY(!m_model->isLoadingFirstPage());
        // Asks the container directly, past the gate. Only as many clips as the model lists are
        // compared, since it may have loaded just the front.
        const SearchPage stored = m_container->searchService().searchPage(
            PagedSearchQuery{QString(), m_model->selectedFilter(), 30, std::nullopt});
        QCOMPARE(idsOf(m_model->clips()), idsOf(stored.items.mid(0, m_model->clips().size())));
    }

    void aNextPageReadBeforeAChangeLandsAsTheStoreIsNow_data()
    {
        QTest::addColumn<QString>("change");
        // The rows leave the target in the trash, in the trash with a reload of the list under
        // way, or gone from the store.
        QTest::newRow("trashed") << "trashed";
        QTest::newRow("trashed, then a restore reloads") << "restored";
        QTest::newRow("trashed then deleted for good") << "deleted for good";
    }

    void aNextPageReadBeforeAChangeLandsAsTheStoreIsNow()
    {
        QFETCH(QString, change);
        openContainer(12);
        makeModel(5);
        QTRY_VERIFY(!m_model->isLoadingFirstPage());
        QCOMPARE(m_model->clips().size(), 5);

        // The next page is read, then held before it answers.
        m_gate->calls.hold(QStringLiteral("searchPage answered"));
        m_model->loadMoreClips();
        QTRY_COMPARE(m_gate->calls.waiting(QStringLiteral("searchPage answered")), 1);
        // Newest first: the third clip of the page being read.
        const ClipID target = m_captured[m_captured.size() - 1 - 7].id;
        m_container->deletionService().deleteClip(target);
        if (change == QLatin1String("restored"))
            m_container->historyEvents().publish(ClipboardHistoryMutation::cleared(false));
        else if (change == QLatin1String("deleted for good"))
            m_container->deletionService().emptyTrash();
        // Lets the model hear of the change before the older page arrives, which is the order
        // under test.
        QCoreApplication::processEvents();
        // The state to preserve: present after trashing, absent once the trash was emptied.
        const std::optional<ClipMetadata> trashed = m_container->clipRepository().find(target);

        m_gate->calls.release(QStringLiteral("searchPage answered"));
        QTRY_VERIFY(!m_model->isLoadingMoreClips() && !m_model->isLoadingFirstPage());
        // A follow-up read may still run after the loading flags clear; the list is final only
        // when no job is left.
        QTRY_COMPARE(m_model->runningJobCount(), 0);
        QCoreApplication::processEvents();

        const QList<ClipID> listed = idsOf(m_model->clips());
        const SearchPage stored =
            m_container->searchService().searchPage(PagedSearchQuery{QString(), ClipFilter::all(), 30, std::nullopt});
        QCOMPARE(listed, idsOf(stored.items.mid(0, listed.size())));
        QVERIFY(!listed.contains(target));

        // Nothing in the list lets a command reach the trashed clip again.
        if (m_model->selectClip(target))
            m_model->deleteSelected();
        // A clip removed for good or written again would show as a missing value or a different
        // updatedAt.
        const std::optional<ClipMetadata> after = m_container->clipRepository().find(target);
        QCOMPARE(after.has_value(), trashed.has_value());
        if (after)
            QCOMPARE(after->updatedAt, trashed->updatedAt);
    }
};

QTEST_MAIN(TestMainViewModelOverStore)
#include "TestMainViewModelOverStore.moc"
