#pragma once

#include "support/FakeCalls.h"

#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"
#include "services/TextClipEditorService.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QThreadPool>

#include <condition_variable>
#include <functional>

#include <mutex>
#include <optional>

// In-memory stand-ins for every service the main view model takes. Each records
// its calls in `calls` (operation names as the interface spells them), throws
// what the test scripts there, and can hold a call on its thread until released.
namespace tovarine::test {

/// Pages cut from the clips it is given, which are taken to be in list order: a
/// query selects the clips its filter selects whose title or summary holds each
/// word of its text (case-insensitive); a cursor continues after its clip.
class FakeSearchService final : public SearchServicing {
public:
    void setClips(QList<ClipMetadata> clips);
    QList<ClipMetadata> clips() const;
    QList<PagedSearchQuery> requests() const;

    QList<ClipMetadata> search(const SearchQuery& query) override;
    SearchPage searchPage(const PagedSearchQuery& query) override;

    FakeCalls calls;

private:
    QList<ClipMetadata> selected(const QString& text, const ClipFilter& filter) const;

    mutable std::mutex m_mutex;
    QList<ClipMetadata> m_clips;
    QList<PagedSearchQuery> m_requests;
};

/// Whether `clip` belongs to the list `filter` shows, as the store decides.
bool filterSelects(const ClipFilter& filter, const ClipMetadata& clip);

/// Answers `answers[n]` to its n-th call (counting from 0) when given, else `counts`.
/// While held, each call waits until the test releases its number, so calls can
/// finish in any order.
class FakeSidebarCountService final : public SidebarCountServicing {
public:
    SidebarCounts sidebarCounts() override;

    void hold();
    void release(int call);
    /// Lets every waiting and later call through.
    void releaseAll();
    /// Calls waiting on the hold now.
    int waiting() const;

    FakeCalls calls;
    SidebarCounts counts;
    QList<SidebarCounts> answers;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    int m_nextCall = 0;
    int m_waiting = 0;
    QSet<int> m_releasedCalls;
};

class FakePinService final : public PinServicing {
public:
    void setPinned(const ClipID& id, bool isPinned) override;
    FakeCalls calls;
};

class FakeClipRenamingService final : public ClipRenamingServicing {
public:
    void setFriendlyTitle(const ClipID& id, const std::optional<QString>& title) override;
    FakeCalls calls;
};

class FakeClipCombineService final : public ClipCombiningServicing {
public:
    void pasteCombinedText(const QList<ClipID>& ids) override;
    ClipMetadata createCombinedTextClip(const QList<ClipID>& ids) override;
    /// At least two clips, none trashed, none a file or group.
    bool canCombine(const QList<ClipMetadata>& clips) const override;

    FakeCalls calls;
    /// What `createCombinedTextClip` answers.
    std::optional<ClipMetadata> combinedClip;
};

class FakeCategoryService final : public CategoryServicing {
public:
    void moveClip(const ClipID& id, ClipCategory category) override;
    void moveClip(const ClipID& id, const UserClipCategoryID& userCategory) override;
    void reorderClip(const ClipID& id, const std::optional<ClipID>& after, const std::optional<ClipID>& before,
                     ClipCategory category) override;
    FakeCalls calls;
    /// When set, a reorder gives the clip in `store` the order the store gives it
    /// (between two ordered neighbours, next to one, else 0) and keeps the clips
    /// in the Text list's order: pinned, then ordered ascending, then newest.
    FakeSearchService* store = nullptr;
};

/// Keeps created and renamed categories in `stored`, with names validated as the store does.
class FakeUserClipCategoryService final : public UserClipCategoryServicing {
public:
    QList<UserClipCategory> categories() override;
    UserClipCategory createCategory(const QString& name) override;
    UserClipCategory renameCategory(const UserClipCategoryID& id, const QString& name) override;

    FakeCalls calls;
    QList<UserClipCategory> stored;
};

/// Assignments kept in `stored`, answered for the asked clips only.
class FakeTextExpansionAssignmentService final : public TextExpansionAssignmentServicing {
public:
    std::optional<ExpansionShortcutAssignment> assignment(const ClipID& clipID) override;
    QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>& clipIDs) override;
    ExpansionShortcutAssignment assignShortcut(const QString& shortcut, const ClipID& clipID, Date at) override;
    ExpansionShortcutAssignment setAssignmentEnabled(const ClipID& clipID, bool isEnabled, Date at) override;
    void removeAssignment(const ClipID& clipID) override;

    FakeCalls calls;
    QHash<ClipID, ExpansionShortcutAssignment> stored;
};

class FakeTextExpansionPreferenceStore final : public TextExpansionPreferenceStoring {
public:
    TextExpansionPreferences loadTextExpansionPreferences() const override;
    void saveTextExpansionPreferences(const TextExpansionPreferences& preferences) override;

    mutable FakeCalls calls;
    TextExpansionPreferences preferences = TextExpansionPreferences::defaults();
};

class FakeDeletionService final : public DeletionServicing {
public:
    void deleteClip(const ClipID& id) override;
    void deleteClips(const QList<ClipID>& ids) override;
    void clearHistory(bool keepPinned) override;
    void emptyTrash() override;
    FakeCalls calls;
};

class FakePasteService final : public PasteServicing {
public:
    void copyClip(const ClipID& id) override;
    void pasteClip(const ClipID& id) override;
    void pastePlainText(const ClipID& id) override;
    FakeCalls calls;
    /// Runs inside each paste before the call is recorded, as a paste's waits turn the event loop.
    std::function<void()> whilePasting;
};

class FakeTextClipEditorService final : public TextClipEditingServicing {
public:
    /// A draft of `draftText` with every casing action.
    TextClipEditorDraftViewState draft(const ClipMetadata& clip) override;
    std::optional<ClipMetadata> copyDraftText(const QString& text) override;

    FakeCalls calls;
    QString draftText = QStringLiteral("Draft");
    std::optional<ClipMetadata> copiedClip;
};

/// `lightweightPreview` answers as the working service does without a cache; the
/// hydrated preview runs on `pool` and answers `contents` (a missing payload when
/// the id has none); a prefetch records its list, then enters "prefetchPreview"
/// for each id on the pool until its future is cancelled. Like the working
/// service, it waits for its pool when destroyed: release its holds first.
class FakeClipPreviewService final : public ClipPreviewServicing {
public:
    ClipPreviewContent preview(const ClipID& id) override;
    ClipPreviewContent lightweightPreview(const ClipID& id, const std::optional<ClipMetadata>& visibleClip) override;
    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override;
    QFuture<void> prefetchPreviews(const QList<ClipID>& ids) override;
    void invalidatePreviews(const std::optional<QSet<ClipID>>& ids) override;

    /// Every invalidation in order; no value means every preview.
    QList<std::optional<QSet<ClipID>>> invalidations() const;
    /// The ids `lightweightPreview` was asked for, in order.
    QList<ClipID> lightweightRequests() const;
    void setContent(const ClipID& id, ClipPreviewContent content);

    FakeCalls calls;

private:
    mutable std::mutex m_mutex;
    QList<std::optional<QSet<ClipID>>> m_invalidations;
    QList<ClipID> m_lightweightRequests;
    QHash<ClipID, ClipPreviewContent> m_contents;

public:
    /// Last: destroyed first, it waits for the loads before what they use goes.
    QThreadPool pool;
};

/// Options name the clip and nothing else; opening only records.
class FakeClipOpenInService final : public ClipOpenInServicing {
public:
    OpenInOptionsViewState options(const std::optional<ClipID>& clipID) override;
    void openDefaultApplication(const ClipID& clipID) override;
    void openApplication(const ClipID& clipID, const OpenInApplicationViewState& application) override;
    void openWithOtherApplication(const ClipID& clipID) override;
    FakeCalls calls;
    /// What the options name as the default application; set before the model loads them.
    std::optional<OpenInApplicationViewState> defaultApplication;
};

class FakeClipSaveService final : public ClipSaveServicing {
public:
    ClipSaveOptionsViewState options(const std::optional<ClipID>& clipID) override;
    ClipSaveItem saveItem(const ClipID& clipID) override;
    FakeCalls calls;
};

class FakeClipShareService final : public ClipShareServicing {
public:
    ClipShareOptionsViewState options(const std::optional<ClipID>& clipID) override;
    QList<ClipShareItem> shareItems(const ClipID& clipID) override;
    FakeCalls calls;
};

class FakeOnboardingService final : public OnboardingServicing {
public:
    bool hasCompletedPrivacyOnboarding() const override { return completed; }
    void setHasCompletedPrivacyOnboarding(bool value) override;

    FakeCalls calls;
    bool completed = false;
};

/// One handler at a time. Cancelling marks the subscription cancelled but keeps
/// the handler, so a test can still deliver an event that raced the cancel.
class FakeHistoryEventPublisher final : public ClipboardHistoryEventPublishing {
public:
    std::shared_ptr<ClipboardHistoryEventSubscription> subscribe(ClipboardHistoryEventHandler handler) override;
    /// Delivers to the handler unless its subscription was cancelled.
    void publish(const ClipboardHistoryMutation& mutation) override;
    /// Delivers to the handler even after a cancel.
    void deliverLate(const ClipboardHistoryMutation& mutation);

    int subscribeCount() const;
    bool isCancelled() const;

private:
    mutable std::mutex m_mutex;
    ClipboardHistoryEventHandler m_handler;
    int m_subscribeCount = 0;
    bool m_cancelled = false;
};

} // namespace tovarine::test
