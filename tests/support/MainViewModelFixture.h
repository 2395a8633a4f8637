#pragma once

#include "support/ClipFixture.h"
#include "support/FakeMainServices.h"
#include "support/TestSupport.h"

#include "main/MainClipboardViewModel.h"

#include <QThreadPool>

#include <memory>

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

/// The main view model over a full set of fakes. The model goes first on
/// destruction; held searches are released and the pool drained after it, so
/// no job outlives the fakes it calls.
struct MainViewModelFixture {
    ~MainViewModelFixture()
    {
        model.reset();
        search.calls.release(QStringLiteral("searchPage"));
        sidebarCounts.releaseAll();
        for (FakeCalls* calls : {&openIn.calls, &save.calls, &share.calls})
            calls->release(QStringLiteral("options"));
        previews.calls.release(QStringLiteral("preview"));
        previews.calls.release(QStringLiteral("prefetchPreview"));
        QThreadPool::globalInstance()->waitForDone();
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
            .previewService = previews,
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
};

} // namespace tovarine::test
