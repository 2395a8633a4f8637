#pragma once

#include "support/ClipFixture.h"
#include "support/FakeMainServices.h"
#include "support/PostedEvents.h"
#include "support/TestSupport.h"

#include "main/MainClipboardViewModel.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tovarine::test {

/// The ids of `clips`, in order.
inline QList<ClipID> idsOf(const QList<ClipMetadata>& clips)
{
    QList<ClipID> ids;
    ids.reserve(clips.size());
    for (const ClipMetadata& clip : clips)
        ids.append(clip.id);
    return ids;
}

/// Destroys `model` while `release`, a moment later on another thread, lets its
/// held calls through: the destructor meets its jobs still inside their call.
inline void destroyWhileHeld(std::unique_ptr<MainClipboardViewModel>& model, const std::function<void()>& release)
{
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release();
    });
    model.reset();
    releaser.join();
}

/// The main view model over a full set of fakes. Held calls are let through
/// first, then the model goes, before the fakes: its destructor waits for its
/// jobs still inside a call, as the preview fake's does for its loads.
struct MainViewModelFixture {
    ~MainViewModelFixture()
    {
        search.calls.release(QStringLiteral("searchPage"));
        sidebarCounts.releaseAll();
        for (FakeCalls* calls : {&openIn.calls, &save.calls, &share.calls})
            calls->release(QStringLiteral("options"));
        for (const char* operation : {"clearHistory", "emptyTrash"})
            deletion.calls.release(QString::fromLatin1(operation));
        previews.calls.release(QStringLiteral("preview"));
        previews.calls.release(QStringLiteral("prefetchPreview"));
        model.reset();
    }

    MainClipboardViewModelDependencies dependencies(quint64 searchDebounceNanoseconds, int pageSize)
    {
        return MainClipboardViewModelDependencies{
            .searchService = search,
            .sidebarCountService = sidebarCounts,
            .pinService = pins,
            .renamingService = renaming,
            .combineService = combineService ? *combineService : combine,
            .categoryService = categories,
            .userCategoryService = userCategories,
            .textExpansionAssignmentService = assignments,
            .textExpansionPreferenceStore = withPreferenceStore ? &preferences : nullptr,
            .deletionService = deletion,
            .pasteService = paste,
            .textEditorService = editor,
            .previewService = previewService ? *previewService : previews,
            .openInService = openInService ? *openInService : openIn,
            .saveService = saveService ? *saveService : save,
            .shareService = shareService ? *shareService : share,
            .onboardingService = onboarding,
            .eventPublisher = publisher,
            .logger = log.logger(),
            .selectedActionOptionsDebounceNanoseconds = optionsDebounceNanoseconds,
            .searchDebounceNanoseconds = searchDebounceNanoseconds,
            .searchPageSize = pageSize,
        };
    }

    /// A new model; a debounce of 0 is the immediate mode.
    MainClipboardViewModel& make(quint64 searchDebounceNanoseconds = 0, int pageSize = 30)
    {
        model.reset();
        model = std::make_unique<MainClipboardViewModel>(dependencies(searchDebounceNanoseconds, pageSize));
        return *model;
    }

    /// `count` text clips, newest first, stored in the search fake and returned.
    QList<ClipMetadata> storeClips(int count, double newest = 1'800'000'000)
    {
        QList<ClipMetadata> clips;
        for (int index = 0; index < count; ++index)
            clips.append(makeClip(newest - index, ClipKind::Text, QStringLiteral("Clip %1").arg(index)));
        search.setClips(clips);
        return clips;
    }

    bool withPreferenceStore = true;
    quint64 optionsDebounceNanoseconds = 0;
    /// Stand-ins used in place of the fakes below when set.
    ClipCombiningServicing* combineService = nullptr;
    ClipOpenInServicing* openInService = nullptr;
    ClipSaveServicing* saveService = nullptr;
    ClipShareServicing* shareService = nullptr;
    ClipPreviewServicing* previewService = nullptr;
    FakeSearchService search;
    FakeSidebarCountService sidebarCounts;
    FakePinService pins;
    FakeClipRenamingService renaming;
    FakeClipCombineService combine;
    FakeCategoryService categories;
    FakeUserClipCategoryService userCategories;
    FakeTextExpansionAssignmentService assignments;
    FakeTextExpansionPreferenceStore preferences;
    FakeDeletionService deletion;
    FakePasteService paste;
    FakeTextClipEditorService editor;
    FakeClipPreviewService previews;
    FakeClipOpenInService openIn;
    FakeClipSaveService save;
    FakeClipShareService share;
    FakeOnboardingService onboarding;
    FakeHistoryEventPublisher publisher;
    RecordingLog log;
    std::unique_ptr<MainClipboardViewModel> model;

    /// Turns the event loop until the model's page loads and jobs and the preview
    /// work have ended and what they sent back has been applied; false when that
    /// took over 15 s. Nothing may be held.
    bool settle()
    {
        const auto idle = [this] {
            return !model->isLoadingFirstPage() && !model->isLoadingMoreClips() && model->runningJobCount() == 0 &&
                   previews.pool.activeThreadCount() == 0;
        };
        do {
            // Loads start on a queued call and post what they found before they end.
            if (!waitForPostedEvents() || !QTest::qWaitFor(idle, 15000) || !waitForPostedEvents())
                return false;
        } while (!idle());
        return true;
    }
};

} // namespace tovarine::test
