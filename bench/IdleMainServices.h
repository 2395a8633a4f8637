/*
 * Supplies services that do nothing or answer at once with a fixed result, so that a main view
 * model can be built for a benchmark without their work adding to its time. The stubs hold no
 * data, so a call leaves nothing behind for a later repetition to see. IdleMainModelServices owns
 * them together with the null twins, and dependencies() joins them with the services the caller
 * supplies. Both that object and the caller's services must outlive a model built from the result.
 */
#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "main/NoopMainServices.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"

#include <QFuture>

// Stand-ins for the services a main view model benchmark never calls into with work.
namespace tovarine::bench {

class IdlePinService final : public PinServicing {
public:
    void setPinned(const ClipID&, bool) override {}
};

// Requests return without touching a store, so the clips a benchmark measures stay the same
// however often the model asks for a deletion.
class IdleDeletionService final : public DeletionServicing {
public:
    void deleteClip(const ClipID&) override {}
    void deleteClips(const QList<ClipID>&) override {}
    void clearHistory(bool) override {}
    void emptyTrash() override {}
};

class IdlePasteService final : public PasteServicing {
public:
    void copyClip(const ClipID&) override {}
    void pasteClip(const ClipID&) override {}
    void pastePlainText(const ClipID&) override {}
};

// Futures from here are finished before they are returned: no job is started, so the model has
// nothing to wait for.
class IdlePreviewService final : public ClipPreviewServicing {
public:
    ClipPreviewContent preview(const ClipID& id) override
    {
        // The requested id goes back with the result, so the answer still names its clip although
        // no lookup is made.
        return ClipPreviewContent{ClipPreviewContent::MissingPayload{id, std::nullopt}};
    }
    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override
    {
        // Goes through preview(), so both ways of asking give the same missing-payload answer.
        return QtFuture::makeReadyFuture(preview(id));
    }
    QFuture<void> prefetchPreviews(const QList<ClipID>&) override { return QtFuture::makeReadyFuture(); }
    void invalidatePreviews(const std::optional<QSet<ClipID>>&) override {}
};

class CompletedOnboarding final : public OnboardingServicing {
public:
    bool hasCompletedPrivacyOnboarding() const override { return true; }
    // The value is dropped: hasCompletedPrivacyOnboarding() stays true even after a call with
    // false.
    void setHasCompletedPrivacyOnboarding(bool) override {}
};

/// The services a main view model benchmark leaves idle, and the model's wiring over them
/// with the ones each benchmark chooses.
struct IdleMainModelServices {
    MainClipboardViewModelDependencies dependencies(SearchServicing& search, SidebarCountServicing& counts,
                                                    TextExpansionAssignmentServicing& assignments,
                                                    TextClipEditingServicing& editor, quint64 searchDebounceNanoseconds,
                                                    int pageSize)
    {
        // Designated initializers must follow the order in which the struct declares its fields,
        // so a new service goes in at its declared place.
        return MainClipboardViewModelDependencies{
            .searchService = search,
            .sidebarCountService = counts,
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
            .searchDebounceNanoseconds = searchDebounceNanoseconds,
            .searchPageSize = pageSize,
        };
    }

    IdlePinService pins;
    NoopClipRenamingService renaming;
    NoopClipCombineService combine;
    NoopCategoryService categories;
    NoopUserClipCategoryService userCategories;
    IdleDeletionService deletion;
    IdlePasteService paste;
    IdlePreviewService previews;
    NoopClipOpenInService openIn;
    NoopClipSaveService save;
    NoopClipShareService share;
    CompletedOnboarding onboarding;
    NoopClipboardHistoryEventPublisher publisher;
};

} // namespace tovarine::bench
