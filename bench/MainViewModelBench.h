/*
 * Builds a migrated and filled SQLite store in a temporary folder, sets repositories and services
 * on top of it, and starts a main view model over them. A search goes from the model through the
 * local search service to the search repository, which shares one database with the clip and
 * assignment repositories. After triggering a load, a caller runs waitWhileLoading() before
 * reading the model's clips. Members are declared so that whatever one refers to stands above it.
 */
#pragma once

#include "BenchmarkStore.h"
#include "IdleMainServices.h"

#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "main/NoopMainServices.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/SearchServices.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The main view model over a store of clips written as the storage benchmark writes
// its history, with the local search service and the real expansion assignment
// service; every other service is a null twin or an idle stub. The search debounce
// is 1 ns, so every load takes the deferred path without waiting.
namespace tovarine::bench {

struct MainViewModelBench {
    MainViewModelBench(int storeSize, int pageSize)
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
        , clips(database)
        , searchRepository(database, clips)
        , assignmentRepository(database)
        , search(searchRepository)
        , assignments(clips, assignmentRepository)
    {
        // The tables must exist before fillStore() writes to them, and the model is created last
        // so that it starts over the complete history.
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        std::fprintf(stderr, "building a store of %d clips...\n", storeSize);
        fillStore(database, clips, searchRepository, storeSize);
        model = std::make_unique<MainClipboardViewModel>(MainClipboardViewModelDependencies{
            .searchService = search,
            .sidebarCountService = sidebarCounts,
            .pinService = pins,
            .renamingService = renaming,
            .combineService = combine,
            .categoryService = categories,
            .userCategoryService = userCategories,
            .textExpansionAssignmentService = assignments,
            .textExpansionPreferenceStore = nullptr,
            .deletionService = deletion,
            .pasteService = paste,
            .textEditorService = editor,
            .previewService = previews,
            .openInService = openIn,
            .saveService = save,
            .shareService = share,
            .onboardingService = onboarding,
            .eventPublisher = publisher,
            .logger = PrivacyLogger::noop(),
            .selectedActionOptionsDebounceNanoseconds = 0,
            .searchDebounceNanoseconds = 1,
            .searchPageSize = pageSize,
        });
        // Lets any load begun by the construction finish, so that it can't overlap the first timed
        // one.
        waitWhileLoading();
    }

    // The model waits for its jobs, so it goes before the services they call.
    ~MainViewModelBench() { model.reset(); }

    // The repositories, services and model are wired to members of this very object, so it must
    // stay where it was built; deleting the copies also rules out implicit moves.
    MainViewModelBench(const MainViewModelBench&) = delete;
    MainViewModelBench& operator=(const MainViewModelBench&) = delete;

    void waitWhileLoading()
    {
        // WaitForMoreEvents sleeps while no event is pending, so the end of a load has to reach
        // this thread as an event. With no load under way the loop is skipped.
        while (model->isLoadingFirstPage() || model->isLoadingMoreClips())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Declared first and so destroyed last: the directory is removed after the database object
    // whose file lies in it.
    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips;
    SQLiteSearchRepository searchRepository;
    SQLiteExpansionShortcutAssignmentRepository assignmentRepository;
    LocalSearchService search;
    LocalTextExpansionAssignmentService assignments;
    NoopSidebarCountService sidebarCounts;
    IdlePinService pins;
    NoopClipRenamingService renaming;
    NoopClipCombineService combine;
    NoopCategoryService categories;
    NoopUserClipCategoryService userCategories;
    IdleDeletionService deletion;
    IdlePasteService paste;
    NoopTextClipEditorService editor;
    IdlePreviewService previews;
    NoopClipOpenInService openIn;
    NoopClipSaveService save;
    NoopClipShareService share;
    CompletedOnboarding onboarding;
    NoopClipboardHistoryEventPublisher publisher;
    // Null until the constructor body has filled the store; waitWhileLoading() dereferences it
    // unchecked.
    std::unique_ptr<MainClipboardViewModel> model;
};

} // namespace tovarine::bench
