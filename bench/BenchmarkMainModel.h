#pragma once

#include "BenchmarkStore.h"
#include "IdleMainServices.h"

#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/SearchServices.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>

// The main view model over a store of `storeSize` clips (the storage benchmark's
// history), with the local search service and the real expansion assignment
// service; every other service is a null twin or an idle stub. The search
// debounce is 1 ns, so every load takes the deferred path without waiting.
namespace tovarine::bench {

/// The store's counts, telling how many refreshes have been answered.
class AnsweredCounts final : public SidebarCountServicing {
public:
    explicit AnsweredCounts(SidebarCountServicing& inner)
        : m_inner(inner)
    {
    }

    SidebarCounts sidebarCounts() override
    {
        SidebarCounts counts = m_inner.sidebarCounts();
        ++m_answered;
        return counts;
    }
    qint64 answered() const { return m_answered; }

private:
    SidebarCountServicing& m_inner;
    std::atomic<qint64> m_answered = 0;
};

/// Preferences kept in memory: a benchmark writes no settings file.
class MemoryListPreferences final : public ClipListPresentationPreferenceStoring {
public:
    ClipListPresentationPreferences loadClipListPresentationPreferences() const override { return m_preferences; }
    void saveClipListPresentationPreferences(const ClipListPresentationPreferences& preferences) override
    {
        m_preferences = preferences;
    }

private:
    ClipListPresentationPreferences m_preferences = ClipListPresentationPreferences::defaults();
};

struct BenchmarkMainModel : IdleMainModelServices {
    static constexpr int pageSize = 30;

    explicit BenchmarkMainModel(int storeSize)
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
        , searchRepository(database, clips)
        , assignmentRepository(database)
        , search(searchRepository)
        , assignments(clips, assignmentRepository)
        , presentation(listPreferences)
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        std::fprintf(stderr, "building a store of %d clips...\n", storeSize);
        fillStore(database, clips, searchRepository, storeSize);
        model = std::make_unique<MainClipboardViewModel>(
            dependencies(search, sidebarCounts, assignments, editor, 1, pageSize));
        waitWhileLoading();
    }

    // The model waits for its jobs, so it goes before the services they call.
    ~BenchmarkMainModel() { model.reset(); }

    BenchmarkMainModel(const BenchmarkMainModel&) = delete;
    BenchmarkMainModel& operator=(const BenchmarkMainModel&) = delete;

    void waitWhileLoading()
    {
        while (model->isLoadingFirstPage() || model->isLoadingMoreClips())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    /// Until the list is in and `counts` count refreshes have been answered since `from`.
    void waitUntilSettled(qint64 from, qint64 counts = 1)
    {
        waitWhileLoading();
        while (sidebarCounts.answered() < from + counts)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
    }

    /// The store's first `count` pages of `query` with no filter, read straight from the repository.
    QList<ClipMetadata> repositoryPages(const QString& query, int count)
    {
        PagedSearchQuery paged{query, ClipFilter::all(), pageSize};
        QList<ClipMetadata> items;
        for (int page = 0; page < count; ++page) {
            const SearchPage result = searchRepository.searchPage(paged);
            items += result.items;
            paged.cursor = result.nextCursor;
        }
        return items;
    }

    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository searchRepository;
    SQLiteExpansionShortcutAssignmentRepository assignmentRepository;
    LocalSearchService search;
    LocalTextExpansionAssignmentService assignments;
    InMemoryClipboardHistoryEventPublisher countEvents;
    LocalSidebarCountService storeCounts{clips, countEvents};
    AnsweredCounts sidebarCounts{storeCounts};
    NoopTextClipEditorService editor;
    MemoryListPreferences listPreferences;
    ClipListPresentationViewModel presentation;
    std::unique_ptr<MainClipboardViewModel> model;
};

} // namespace tovarine::bench
