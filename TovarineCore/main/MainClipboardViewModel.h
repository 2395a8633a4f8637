#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewStates.h"
#include "model/ClipActionOptions.h"
#include "model/ClipFilter.h"
#include "model/ExpansionShortcut.h"
#include "model/SearchQuery.h"
#include "model/TextExpansionPreferences.h"
#include "model/UserClipCategory.h"
#include "presentation/ClipActionViewStates.h"
#include "presentation/ClipPreviewViewState.h"
#include "presentation/Published.h"
#include "presentation/ClipRowViewState.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/TextCasingAction.h"
#include "services/TextClipEditorService.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The state behind the studio panel: the listed clips with their search and
// paging, the focus and multi-selection, and what is shown of the focused clip.
// Lives on the main thread. Work that waits runs on the model's own thread pool
// with copies of its inputs, a cancel token and its generation; results and
// history events come back only as queued calls that find the model through a
// guard read on the main thread, so nothing reaches a destroyed model. The
// services it is built over must outlive it: its destructor waits for every job
// still inside a service call. No method throws: a failed load is logged and
// shown in `errorMessage`.
namespace tovarine {

class CategoryServicing;
class ClipCombiningServicing;
class ClipOpenInServicing;
class ClipPreviewServicing;
class ClipRenamingServicing;
class ClipSaveServicing;
class ClipShareServicing;
class DeletionServicing;
class OnboardingServicing;
class PasteServicing;
class PinServicing;
class SearchServicing;
class SidebarCountServicing;
class TextClipEditingServicing;
class TextExpansionAssignmentServicing;
class TextExpansionPreferenceStoring;
class UserClipCategoryServicing;

/// What the model is built over; every member is required except the preference store.
struct MainClipboardViewModelDependencies {
    SearchServicing& searchService;
    SidebarCountServicing& sidebarCountService;
    PinServicing& pinService;
    ClipRenamingServicing& renamingService;
    ClipCombiningServicing& combineService;
    CategoryServicing& categoryService;
    UserClipCategoryServicing& userCategoryService;
    TextExpansionAssignmentServicing& textExpansionAssignmentService;
    /// None: row badges use the default preferences.
    TextExpansionPreferenceStoring* textExpansionPreferenceStore;
    DeletionServicing& deletionService;
    PasteServicing& pasteService;
    TextClipEditingServicing& textEditorService;
    ClipPreviewServicing& previewService;
    ClipOpenInServicing& openInService;
    ClipSaveServicing& saveService;
    ClipShareServicing& shareService;
    OnboardingServicing& onboardingService;
    ClipboardHistoryEventPublishing& eventPublisher;
    PrivacyLogger logger;
    quint64 selectedActionOptionsDebounceNanoseconds;
    /// 0 is the immediate mode: pages load inside the call that asks for them.
    quint64 searchDebounceNanoseconds;
    /// Below 1 counts as 1.
    int searchPageSize;
};

class MainClipboardViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString queryText READ queryText WRITE setQueryText NOTIFY queryTextChanged)
    Q_PROPERTY(
        tovarine::ClipFilter selectedFilter READ selectedFilter WRITE setSelectedFilter NOTIFY selectedFilterChanged)
    Q_PROPERTY(QList<tovarine::ClipMetadata> clips READ clips NOTIFY clipsChanged)
    Q_PROPERTY(bool hasMoreClips READ hasMoreClips NOTIFY hasMoreClipsChanged)
    Q_PROPERTY(bool isLoadingFirstPage READ isLoadingFirstPage NOTIFY isLoadingFirstPageChanged)
    Q_PROPERTY(bool isLoadingMoreClips READ isLoadingMoreClips NOTIFY isLoadingMoreClipsChanged)
    Q_PROPERTY(tovarine::SidebarCounts sidebarCounts READ sidebarCounts NOTIFY sidebarCountsChanged)
    Q_PROPERTY(std::optional<tovarine::ClipID> selectedClipID READ selectedClipID WRITE setSelectedClipID NOTIFY
                   selectedClipIDChanged)
    Q_PROPERTY(QList<tovarine::ClipID> selectedClipIDs READ selectedClipIDs NOTIFY selectedClipIDsChanged)
    Q_PROPERTY(tovarine::ClipPreviewViewState selectedPreview READ selectedPreview NOTIFY selectedPreviewChanged)
    Q_PROPERTY(tovarine::OpenInOptionsViewState selectedOpenInOptions READ selectedOpenInOptions NOTIFY
                   selectedOpenInOptionsChanged)
    Q_PROPERTY(tovarine::ClipSaveOptionsViewState selectedSaveOptions READ selectedSaveOptions NOTIFY
                   selectedSaveOptionsChanged)
    Q_PROPERTY(tovarine::ClipShareOptionsViewState selectedShareOptions READ selectedShareOptions NOTIFY
                   selectedShareOptionsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(
        std::optional<tovarine::PasteRecoveryViewState> pasteRecovery READ pasteRecovery NOTIFY pasteRecoveryChanged)
    Q_PROPERTY(std::optional<tovarine::ShortcutFeedbackViewState> shortcutFeedback READ shortcutFeedback NOTIFY
                   shortcutFeedbackChanged)
    Q_PROPERTY(bool isShowingClearHistoryConfirmation READ isShowingClearHistoryConfirmation WRITE
                   setShowingClearHistoryConfirmation NOTIFY isShowingClearHistoryConfirmationChanged)
    Q_PROPERTY(bool isShowingEmptyTrashConfirmation READ isShowingEmptyTrashConfirmation WRITE
                   setShowingEmptyTrashConfirmation NOTIFY isShowingEmptyTrashConfirmationChanged)
    Q_PROPERTY(bool isShowingBulkDeleteConfirmation READ isShowingBulkDeleteConfirmation WRITE
                   setShowingBulkDeleteConfirmation NOTIFY isShowingBulkDeleteConfirmationChanged)
    Q_PROPERTY(bool showsOnboarding READ showsOnboarding WRITE setShowsOnboarding NOTIFY showsOnboardingChanged)
    Q_PROPERTY(std::optional<tovarine::ClipRenameViewState> renameTarget READ renameTarget NOTIFY renameTargetChanged)
    Q_PROPERTY(QString renameTitleDraft READ renameTitleDraft WRITE setRenameTitleDraft NOTIFY renameTitleDraftChanged)
    Q_PROPERTY(std::optional<tovarine::ExpansionShortcutEditorViewState> expansionShortcutEditor READ
                   expansionShortcutEditor NOTIFY expansionShortcutEditorChanged)
    Q_PROPERTY(QString expansionShortcutDraft READ expansionShortcutDraft WRITE setExpansionShortcutDraft NOTIFY
                   expansionShortcutDraftChanged)
    Q_PROPERTY(bool expansionShortcutEnabledDraft READ expansionShortcutEnabledDraft WRITE
                   setExpansionShortcutEnabledDraft NOTIFY expansionShortcutEnabledDraftChanged)
    Q_PROPERTY(std::optional<tovarine::TextClipEditorDraftViewState> textEditorDraft READ textEditorDraft NOTIFY
                   textEditorDraftChanged)
    Q_PROPERTY(std::optional<tovarine::ClipCategoryMovePickerViewState> moveCategoryPicker READ moveCategoryPicker
                   NOTIFY moveCategoryPickerChanged)
    Q_PROPERTY(QList<tovarine::UserClipCategory> userCategories READ userCategories NOTIFY userCategoriesChanged)
    Q_PROPERTY(std::optional<QString> categoryNameError READ categoryNameError NOTIFY categoryNameErrorChanged)
    Q_PROPERTY(QList<tovarine::ClipRowViewState> clipRows READ clipRows NOTIFY clipRowsChanged)
    Q_PROPERTY(bool isClearingStore READ isClearingStore NOTIFY isClearingStoreChanged)

public:
    static constexpr int defaultPageSelectionStep = 5;
    static constexpr int defaultSearchPageSize = 30;
    static constexpr quint64 defaultSearchDebounceNanoseconds = 120'000'000;
    static constexpr quint64 defaultShortcutFeedbackDurationNanoseconds = 1'400'000'000;
    /// Characters of a summary a row shows.
    static constexpr int rowSnippetLimit = ClipRowViewState::defaultSnippetLimit;
    /// A row this close to the end of the list asks for the next page.
    static constexpr int pagingThreshold = 5;

    /// Subscribes to history events, loads the user categories and starts the first page.
    explicit MainClipboardViewModel(MainClipboardViewModelDependencies dependencies, QObject* parent = nullptr);

    /// Cancels the subscription and every pending load, then waits for the jobs
    /// still inside a service call; their results are dropped. Publishes and logs nothing.
    ~MainClipboardViewModel() override;

    MainClipboardViewModel(const MainClipboardViewModel&) = delete;
    MainClipboardViewModel& operator=(const MainClipboardViewModel&) = delete;

    /// The waits and the page size the model was made with (a page size below 1 reads as 1).
    quint64 selectedActionOptionsDebounceNanoseconds() const { return m_selectedActionOptionsDebounceNanoseconds; }
    quint64 searchDebounceNanoseconds() const { return m_searchDebounceNanoseconds; }
    int searchPageSize() const { return m_searchPageSize; }

    // Published state.
    const QString& queryText() const { return m_queryText; }
    /// Publishes only; `updateSearch` reloads.
    void setQueryText(const QString& text);
    const ClipFilter& selectedFilter() const { return m_selectedFilter; }
    /// Publishes only; `selectFilter` reloads.
    void setSelectedFilter(const ClipFilter& filter);
    const QList<ClipMetadata>& clips() const { return m_clips; }
    bool hasMoreClips() const { return m_hasMoreClips; }
    bool isLoadingFirstPage() const { return m_isLoadingFirstPage; }
    bool isLoadingMoreClips() const { return m_isLoadingMoreClips; }
    const SidebarCounts& sidebarCounts() const { return m_sidebarCounts; }
    const std::optional<ClipID>& selectedClipID() const { return m_selectedClipID; }
    /// The focus change: a new value collapses the multi-selection to it (except
    /// during a range extension) and rebuilds the preview and options.
    void setSelectedClipID(const std::optional<ClipID>& id);
    const QList<ClipID>& selectedClipIDs() const { return m_selectedClipIDs; }
    const ClipPreviewViewState& selectedPreview() const { return m_selectedPreview; }
    const OpenInOptionsViewState& selectedOpenInOptions() const { return m_selectedOpenInOptions; }
    const ClipSaveOptionsViewState& selectedSaveOptions() const { return m_selectedSaveOptions; }
    const ClipShareOptionsViewState& selectedShareOptions() const { return m_selectedShareOptions; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<PasteRecoveryViewState>& pasteRecovery() const { return m_pasteRecovery; }
    /// A message stands with no paste recovery offered: the studio shows it in place of
    /// the list. Until it is cleared no key or command may reach a clip, as the user
    /// cannot see which one it would be: every command on a clip (paste, copy, open,
    /// save, share, group, pin, rename, move, reorder, delete, the expansion shortcut
    /// and the editor) and quick select do nothing, and the selected-clip shortcuts
    /// count as unavailable. A sheet's own failed save is no such message: the sheet
    /// shows the clip it acts on, so its save may be tried again.
    bool isShowingAttention() const { return m_errorMessage.has_value() && !m_pasteRecovery.has_value(); }
    const std::optional<ShortcutFeedbackViewState>& shortcutFeedback() const { return m_shortcutFeedback; }
    bool isShowingClearHistoryConfirmation() const { return m_isShowingClearHistoryConfirmation; }
    void setShowingClearHistoryConfirmation(bool showing);
    bool isShowingEmptyTrashConfirmation() const { return m_isShowingEmptyTrashConfirmation; }
    void setShowingEmptyTrashConfirmation(bool showing);
    bool isShowingBulkDeleteConfirmation() const { return m_isShowingBulkDeleteConfirmation; }
    void setShowingBulkDeleteConfirmation(bool showing);
    bool showsOnboarding() const { return m_showsOnboarding; }
    void setShowsOnboarding(bool shows);
    const std::optional<ClipRenameViewState>& renameTarget() const { return m_renameTarget; }
    const QString& renameTitleDraft() const { return m_renameTitleDraft; }
    void setRenameTitleDraft(const QString& text);
    const std::optional<ExpansionShortcutEditorViewState>& expansionShortcutEditor() const
    {
        return m_expansionShortcutEditor;
    }
    const QString& expansionShortcutDraft() const { return m_expansionShortcutDraft; }
    void setExpansionShortcutDraft(const QString& text);
    bool expansionShortcutEnabledDraft() const { return m_expansionShortcutEnabledDraft; }
    void setExpansionShortcutEnabledDraft(bool enabled);
    const std::optional<TextClipEditorDraftViewState>& textEditorDraft() const { return m_textEditorDraft; }
    const std::optional<ClipCategoryMovePickerViewState>& moveCategoryPicker() const { return m_moveCategoryPicker; }
    const QList<UserClipCategory>& userCategories() const { return m_userCategories; }
    const std::optional<QString>& categoryNameError() const { return m_categoryNameError; }

    /// One row per listed clip, built on each read.
    QList<ClipRowViewState> clipRows() const;
    /// The row of the listed clip at `index` (0 ≤ index < `clips().size()`), as `clipRows` builds it.
    ClipRowViewState clipRow(qsizetype index) const;
    /// The rows' badge lookups of the listed clips.
    const QHash<ClipID, ExpansionShortcutAssignment>& expansionAssignmentsByClipID() const
    {
        return m_expansionAssignmentsByClipID;
    }

    /// The fixed end of a range selection.
    const std::optional<ClipID>& rangeSelectionAnchorClipID() const { return m_rangeSelectionAnchorClipID; }
    /// Jobs of this model running in a service call now.
    int runningJobCount() const { return m_jobs.activeThreadCount(); }

    // Loading.
    /// The first page for the current text and filter, at once; the focus stays
    /// where the new page still lists it.
    void refresh();
    /// Reloads the sidebar's user categories; a failure keeps the list and shows
    /// its text in `categoryNameError`.
    void refreshUserCategories();
    /// The search field changed: publish it and reload after the debounce.
    void updateSearch(const QString& text);
    /// A row became visible: ask for the next page when it is one of the last five.
    void loadMoreClipsIfNeeded(const ClipID& visibleClip);
    /// The next page now, when one exists and nothing is loading.
    void loadMoreClips();
    /// The panel opens: text and filter reset, the first page reloads, and the
    /// newest unpinned clip listed (else the newest) takes the focus.
    void prepareForMainWindowOpen();
    void activateMainWindowForOpen() { prepareForMainWindowOpen(); }
    /// The panel closed: a non-empty search is cleared.
    void prepareAfterMainWindowClose();
    void deactivateMainWindowAfterClose() { prepareAfterMainWindowClose(); }
    /// Whether `a` comes before `b` in the store's list order.
    bool isClipOrderedBefore(const ClipMetadata& a, const ClipMetadata& b) const;

    // Selection.
    std::optional<ClipMetadata> selectedClip() const;
    QList<ClipID> selectedClipIDsInVisibleOrder() const;
    QList<ClipMetadata> selectedClipsInVisibleOrder() const;
    int multiSelectionCount() const;
    bool hasMultiSelection() const { return multiSelectionCount() > 1; }
    /// False, changing nothing, when no listed clip has `id`.
    bool selectClip(const ClipID& id);
    void selectPreviousClip();
    void selectNextClip();
    void extendSelectionUp();
    void extendSelectionDown();
    /// A page below 2 moves one row.
    void selectPreviousClipPage(int pageSize = defaultPageSelectionStep);
    void selectNextClipPage(int pageSize = defaultPageSelectionStep);
    bool canSelectVisibleClip(int displayNumber) const;
    bool selectVisibleClip(int displayNumber);
    /// Publishes the filter and reloads the first page at once.
    void selectFilter(const ClipFilter& filter);

    // List upkeep.
    /// No value when the counts hold no entry for `filter`.
    std::optional<qint64> sidebarCount(const ClipFilter& filter) const;
    /// Creates the category, shows it as the filter and reloads; no value on
    /// failure, whose text goes to `categoryNameError`.
    std::optional<UserClipCategory> createUserCategory(const QString& name);
    /// No value on failure, whose text goes to `categoryNameError`.
    std::optional<UserClipCategory> renameUserCategory(const UserClipCategoryID& id, const QString& name);
    void clearCategoryNameError();
    /// Reads the text-expansion preferences again and rewrites the row badges.
    void refreshTextExpansionPresentation();

    // Pin, rename, expansion shortcuts, the text editor and shortcut feedback.
    // Each acts on a listed clip out of the trash and otherwise does nothing.
    bool canPinSelected() const;
    void togglePinSelected();
    bool canRenameClip(const ClipID& id) const;
    bool canRenameSelected() const;
    void requestRenameSelected();
    void requestRenameClip(const ClipID& id);
    void cancelRename();
    /// False, the sheet kept open, when the title could not be stored.
    bool saveRename();
    bool canAssignExpansionShortcut(const ClipID& id) const;
    QString expansionShortcutMenuTitle(const ClipID& id) const;
    void requestExpansionShortcutAssignment(const ClipID& id);
    void cancelExpansionShortcutEditor();
    /// False, the sheet kept open and the stored assignment as it was, on failure.
    bool saveExpansionShortcutAssignment();
    void removeExpansionShortcutAssignment();
    bool canEditSelectedText() const;
    bool requestEditSelectedText();
    void updateTextEditorDraft(const QString& text);
    void applyTextEditorCasing(TextCasingAction action);
    bool copyTextEditorDraft();
    /// Copies the draft and closes the editor; false keeps it open.
    bool saveTextEditorDraft();
    void cancelTextEditorDraft();
    /// Replaces the feedback; a duration of 0 keeps it until cleared or replaced.
    void showShortcutFeedback(const QString& shortcut, const QString& message, ShortcutFeedbackOutcome outcome,
                              const std::optional<QString>& guidance = std::nullopt,
                              quint64 durationNanoseconds = defaultShortcutFeedbackDurationNanoseconds);
    void clearShortcutFeedback();

    // Moving and reordering. A refused move sets `errorMessage` and calls nothing.
    bool canMove(const ClipMetadata& clip, ClipCategory category) const;
    bool canMoveClip(const ClipID& id, ClipCategory category) const;
    bool canMoveSelected(ClipCategory category) const;
    void moveClip(const ClipID& id, ClipCategory category);
    void moveSelected(ClipCategory category);
    bool canMove(const ClipMetadata& clip, const UserClipCategoryID& category) const;
    bool canMoveClip(const ClipID& id, const UserClipCategoryID& category) const;
    bool canMoveSelected(const UserClipCategoryID& category) const;
    void moveClip(const ClipID& id, const UserClipCategoryID& category);
    void moveSelected(const UserClipCategoryID& category);
    bool canMoveSelectedToAnyCategory() const;
    void requestMoveSelectedCategoryPicker();
    void cancelMoveCategoryPicker();
    /// Closes the picker, then moves the clip it was opened for.
    void confirmMoveSelected(const UserClipCategoryID& category);
    /// Under the Text filter: places a text clip before `before` (none: at the end).
    void reorderClip(const ClipID& id, const std::optional<ClipID>& before);

    // Deleting.
    /// Deletes the focused clip, or asks to confirm when two or more selected clips count.
    void deleteSelected();
    void requestBulkDeleteSelected();
    void confirmBulkDeleteSelected();
    void cancelBulkDeleteSelected();
    /// The clips a confirmed bulk deletion removes, fixed when it was requested.
    const QList<ClipID>& pendingBulkDeleteClipIDs() const { return m_pendingBulkDeleteClipIDs; }
    QString bulkDeleteConfirmationTitle() const;
    QString bulkDeleteConfirmationMessage() const;
    QString bulkDeleteConfirmationButtonTitle() const;
    QString selectedDeleteActionTitle() const;
    QString selectedDeleteActionHelp() const;
    bool canClearHistory() const;
    void requestClearHistory();
    void clearHistory() { requestClearHistory(); }
    /// Clears on the thread pool; refused while a clear or empty runs.
    void confirmClearHistory();
    void cancelClearHistory();
    QString clearHistoryConfirmationTitle() const;
    QString clearHistoryConfirmationMessage() const;
    bool canEmptyTrash() const;
    void requestEmptyTrash();
    /// Empties on the thread pool; refused while a clear or empty runs.
    void confirmEmptyTrash();
    void cancelEmptyTrash();
    QString emptyTrashConfirmationTitle() const;
    QString emptyTrashConfirmationMessage() const;
    /// A history clear or trash empty is running.
    bool isClearingStore() const { return m_isClearingStore; }
    void completeOnboarding();
    // Clip commands. A failure is logged and shown in `errorMessage`; a paste
    // command arriving while a paste runs is refused.
    void copySelected();
    /// A multi-selection pastes combined, in list order; else the focused clip.
    bool pasteSelected();
    bool pasteCombinedSelection();
    /// Pastes exactly `ids` combined, in the order given: taken before the studio
    /// hid, since hiding clears the query and with it the selection. A failure stays
    /// in `errorMessage` and `pasteRecovery` through the next opening reset, which
    /// the studio shown again for it runs.
    bool pasteCombinedClips(const QList<ClipID>& ids);
    /// Pastes `id` even when it is not listed; a listed clip takes the focus first.
    bool pasteClip(const ClipID& id);
    bool pasteSelectedAsPlainText();
    bool canCombineSelectedClips() const;
    /// Groups the selection into a new clip, reloads and focuses it.
    bool createCombinedClipFromSelection();
    /// Copies the clip a paste-permission failure offered instead.
    bool copyPasteRecoveryClip();
    void openSelectedInDefaultApplication();
    void openSelected(const OpenInApplicationViewState& application);
    void openSelectedWithOtherApplication();
    bool canOpenSelectedInDefaultApplication() const { return m_selectedOpenInOptions.isEnabled(); }
    bool canSaveSelected() const { return m_selectedSaveOptions.isEnabled(); }
    std::optional<ClipSaveItem> saveItemForSelectedClip();
    void reportSavePresentationError(const std::exception& error);
    /// A failed save that its own window already told the user of: logged as
    /// `reportSavePresentationError` logs it, while the studio keeps its list.
    void reportSaveFailureShownInItsWindow(const std::exception& error);
    QList<ClipShareItem> shareItemsForSelectedClip();
    void reportSharePresentationError(const std::exception& error);
    void reportStartupError(const QString& text);
    void clearActionError();

Q_SIGNALS:
    void queryTextChanged();
    void selectedFilterChanged();
    void clipsChanged();
    void hasMoreClipsChanged();
    void isLoadingFirstPageChanged();
    void isLoadingMoreClipsChanged();
    void sidebarCountsChanged();
    void selectedClipIDChanged();
    void selectedClipIDsChanged();
    void selectedPreviewChanged();
    void selectedOpenInOptionsChanged();
    void selectedSaveOptionsChanged();
    void selectedShareOptionsChanged();
    void errorMessageChanged();
    void pasteRecoveryChanged();
    void shortcutFeedbackChanged();
    void isShowingClearHistoryConfirmationChanged();
    void isShowingEmptyTrashConfirmationChanged();
    void isShowingBulkDeleteConfirmationChanged();
    void showsOnboardingChanged();
    void renameTargetChanged();
    void renameTitleDraftChanged();
    void expansionShortcutEditorChanged();
    void expansionShortcutDraftChanged();
    void expansionShortcutEnabledDraftChanged();
    void textEditorDraftChanged();
    void moveCategoryPickerChanged();
    void userCategoriesChanged();
    void categoryNameErrorChanged();
    /// The rows changed: the clips, or the badges they show.
    void clipRowsChanged();
    // Ranged notices around every change of `clips`, for item models: each
    // "about to" notice comes before the list changes, its partner right after,
    // both before `clipsChanged`. Removals come one contiguous run at a time, the
    // last run first, so each range holds in the list as it is at that moment.
    void clipsAboutToBeReset();
    void clipsReset();
    void clipsAboutToBeInserted(qsizetype first, qsizetype last);
    void clipsInserted(qsizetype first, qsizetype last);
    void clipsAboutToBeRemoved(qsizetype first, qsizetype last);
    void clipsRemoved(qsizetype first, qsizetype last);
    /// The rows from `first` to `last` show something else: their badges or the badge preferences.
    void clipRowsUpdated(qsizetype first, qsizetype last);
    /// The current filter's category was renamed: the filter is the same, its name is not.
    void selectedFilterReannounced();
    void isClearingStoreChanged();

private:
    /// Shared with workers and the event handler; only its queue is touched off
    /// the main thread, and `model` is read only on it.
    struct Inbox;
    /// Set once to stop a job before its service call; read from the job's thread.
    using CancelToken = std::shared_ptr<std::atomic<bool>>;
    enum class LoadingFlag { FirstPage, MoreClips };

    template <class T> bool publish(T& field, T value, void (MainClipboardViewModel::*changed)())
    {
        return tovarine::publish(this, field, std::move(value), changed);
    }

    /// `isShowingAttention`, unless what shows is `sheetError`, a sheet's own failure.
    bool isShowingAttentionOver(const std::optional<QString>& sheetError) const
    {
        return isShowingAttention() && !(sheetError && m_errorMessage == sheetError);
    }

    // Search and paging.
    void reloadFirstPage(const QString& text, const ClipFilter& filter, quint64 debounceNanoseconds,
                         bool selectsFirstClip);
    void startFirstPageJob();
    /// Sends a first page waiting for the debounce timer at once.
    void startPendingFirstPageNow();
    void startSearchJob(const PagedSearchQuery& request, qint64 generation, LoadingFlag flag, bool selectsFirstClip);
    void startNextPageJob();
    void onFirstPageLoaded(const SearchPage& page, qint64 generation, bool selectsFirstClip);
    void onMoreClipsLoaded(const SearchPage& page, qint64 generation);
    void applyFirstPage(const SearchPage& page, qint64 generation, bool selectsFirstClip);
    void appendMoreClips(const SearchPage& page);
    void handleSearchLoadFailure(qint64 generation, const QString& description, LoadingFlag flag);
    void refreshExpansionAssignmentBadges();
    /// Reads the badges of `ids` only and announces the listed rows whose badge changed.
    void refreshExpansionAssignmentBadges(const QList<ClipID>& ids);
    /// Announces the rows of `ids` that are listed, in contiguous runs.
    void announceUpdatedRows(const QSet<ClipID>& ids);
    /// True when it moved the focus, which ran the hub.
    bool pruneSelectionToVisibleClips();
    std::optional<ClipMetadata> focusCandidateForOpen() const;
    void cancelSearchLoad();
    /// A first page: replaces the list with one reset, unless it is the same list.
    void resetClips(QList<ClipMetadata> clips);
    /// A landed page: appends in place the clips not listed yet.
    void appendClips(const QList<ClipMetadata>& page);
    /// Puts `clip` at `index`, moving the listed rows from there down one.
    void insertClip(qsizetype index, const ClipMetadata& clip);
    /// Removes the listed clips whose ids are in `ids`, one run at a time from the end.
    void removeClipsWithIDs(const QSet<ClipID>& ids);
    /// Removes the rows from `first` on.
    void truncateClips(qsizetype first);
    /// Drops rows first..last, announced as one removal.
    void removeRows(qsizetype first, qsizetype last);
    void announceClipsChanged();
    void setErrorMessage(std::optional<QString> message);

    // History events.
    void subscribeToHistoryEvents();
    void drainHistoryEvents();
    void removeClips(const QSet<ClipID>& ids);

    // Selection.
    /// The focus change; true when the focus changed and the hub ran.
    bool changeFocus(const std::optional<ClipID>& id);
    void resetMultiSelection(const std::optional<ClipID>& id);
    void setSelectedClipIDs(QList<ClipID> ids);
    void selectedClipDidChange();
    void moveSelection(int offset);
    void extendRangeSelection(int direction);
    void invalidateSelectedActionOptions();
    void discardSelectedActionOptionLoads();

    // List upkeep.
    // The action runner: runs `action`, clears the messages on success, logs and
    // shows a failure. A paste-permission failure offers the clip focused before
    // the call for copying instead.
    bool performViewModelAction(const std::function<void()>& action);
    /// The runner over the focused clip; nothing without a focus.
    void performOnSelectedClip(const std::function<void(const ClipID&)>& action);
    /// The runner for a paste; refused while another paste waits in its nested event loop.
    bool performPaste(const std::function<void()>& paste);
    void setPasteRecovery(std::optional<PasteRecoveryViewState> recovery);

    // Option loads of the focused clip: each waits out the debounce, asks its
    // service on the model's pool and applies only for its generation and clip.
    void publishLoadingActionOptions(const ClipID& id);
    void loadOpenInOptions(const ClipID& id, qint64 generation);
    void loadSaveOptions(const ClipID& id, qint64 generation);
    void loadShareOptions(const ClipID& id, qint64 generation);
    template <class Value, class Service> struct OptionLoad;
    template <class Value, class Service> void startOptionLoad(const OptionLoad<Value, Service>& load);
    /// A new generation with all three loads, after a failed save or share preparation.
    void restartSelectedActionOptionLoads();

    // Previews of the focused clip.
    void hydrateSelectedPreview(const ClipID& id);
    void prefetchNeighborPreviews(const ClipID& id);

    // List upkeep.
    void applyInsertedClip(const ClipMetadata& clip);
    bool clipMatchesCurrentView(const ClipMetadata& clip) const;
    void scheduleSidebarCountsRefresh();
    void refreshSidebarCountsNow();
    void onSidebarCountsLoaded(const SidebarCounts& counts, const CancelToken& token);

    // Editing.
    std::optional<ClipMetadata> listedActiveClip(const ClipID& id) const;
    void setRenameTarget(std::optional<ClipRenameViewState> target);
    void setExpansionShortcutEditor(std::optional<ExpansionShortcutEditorViewState> editor);
    void setTextEditorDraft(std::optional<TextClipEditorDraftViewState> draft);
    void setShortcutFeedback(std::optional<ShortcutFeedbackViewState> feedback);
    void finishExpansionShortcutChange(const ClipID& id);
    void restoreExpansionAssignment(const ClipID& id, const std::optional<ExpansionShortcutAssignment>& before);

    // Moving.
    QList<UserClipCategory> movableUserCategories(const ClipMetadata& clip) const;
    void setMoveCategoryPicker(std::optional<ClipCategoryMovePickerViewState> picker);
    void refuseIncompatibleMove();
    void orderUnorderedClipsAbove(const QList<ClipID>& candidates);

    // Deleting.
    QList<ClipID> deletableSelectedClipIDs() const;
    void focusClipAfterDeleting(const ClipID& id);
    std::optional<qsizetype> firstVisibleIndex(const QSet<ClipID>& ids) const;
    void focusClipAfterDeleting(const QSet<ClipID>& ids, std::optional<qsizetype> firstIndex);
    void clearFocusAfterStoreClear();
    void runStoreClear(bool emptiesTrash);
    void onStoreClearFinished(bool emptiesTrash, const std::exception_ptr& failure);

    // The focused clip's option loads, prefetch and preview.
    void startSelectedClipWork(const ClipID& id, qint64 optionsGeneration);

    // Published.
    QString m_queryText;
    ClipFilter m_selectedFilter = ClipFilter::all();
    QList<ClipMetadata> m_clips;
    /// The ids in `m_clips`, kept with it, so a page lands without a rescan.
    QSet<ClipID> m_listedClipIDs;
    bool m_hasMoreClips = false;
    bool m_isLoadingFirstPage = false;
    bool m_isLoadingMoreClips = false;
    SidebarCounts m_sidebarCounts;
    std::optional<ClipID> m_selectedClipID;
    QList<ClipID> m_selectedClipIDs;
    ClipPreviewViewState m_selectedPreview = ClipPreviewViewState::noSelection();
    OpenInOptionsViewState m_selectedOpenInOptions = OpenInOptionsViewState::unavailable();
    ClipSaveOptionsViewState m_selectedSaveOptions = ClipSaveOptionsViewState::unavailable();
    ClipShareOptionsViewState m_selectedShareOptions = ClipShareOptionsViewState::unavailable();
    std::optional<QString> m_errorMessage;
    /// `errorMessage` came from a failed hydration, which a later success may clear.
    bool m_errorMessageIsFromHydration = false;
    std::optional<PasteRecoveryViewState> m_pasteRecovery;
    std::optional<ShortcutFeedbackViewState> m_shortcutFeedback;
    bool m_isShowingClearHistoryConfirmation = false;
    bool m_isShowingEmptyTrashConfirmation = false;
    bool m_isShowingBulkDeleteConfirmation = false;
    bool m_showsOnboarding = true;
    std::optional<ClipRenameViewState> m_renameTarget;
    QString m_renameTitleDraft;
    std::optional<ExpansionShortcutEditorViewState> m_expansionShortcutEditor;
    QString m_expansionShortcutDraft;
    bool m_expansionShortcutEnabledDraft = true;
    /// The error the expansion sheet's own save or removal published, so that closing
    /// the sheet takes it away instead of leaving a refused code on show.
    std::optional<QString> m_expansionShortcutError;
    /// The message of the rename sheet's own failed save.
    std::optional<QString> m_renameError;
    std::optional<TextClipEditorDraftViewState> m_textEditorDraft;
    std::optional<ClipCategoryMovePickerViewState> m_moveCategoryPicker;
    QList<UserClipCategory> m_userCategories;
    std::optional<QString> m_categoryNameError;

    // Private.
    SearchServicing& m_searchService;
    SidebarCountServicing& m_sidebarCountService;
    PinServicing& m_pinService;
    ClipRenamingServicing& m_renamingService;
    ClipCombiningServicing& m_combineService;
    CategoryServicing& m_categoryService;
    UserClipCategoryServicing& m_userCategoryService;
    TextExpansionAssignmentServicing& m_textExpansionAssignmentService;
    TextExpansionPreferenceStoring* m_textExpansionPreferenceStore;
    DeletionServicing& m_deletionService;
    PasteServicing& m_pasteService;
    TextClipEditingServicing& m_textEditorService;
    ClipPreviewServicing& m_previewService;
    ClipOpenInServicing& m_openInService;
    ClipSaveServicing& m_saveService;
    ClipShareServicing& m_shareService;
    OnboardingServicing& m_onboardingService;
    ClipboardHistoryEventPublishing& m_eventPublisher;
    PrivacyLogger m_logger;
    quint64 m_selectedActionOptionsDebounceNanoseconds;
    quint64 m_searchDebounceNanoseconds;
    int m_searchPageSize;
    std::shared_ptr<ClipboardHistoryEventSubscription> m_eventSubscription;
    std::shared_ptr<Inbox> m_inbox;
    /// The pending first-page or next-page load; one token serves both.
    CancelToken m_searchLoadTask;
    /// Waits out a first page's debounce (0 ms: one turn of the event loop).
    QTimer m_searchDebounceTimer;
    /// The first-page request the debounce timer will send, with its flag.
    std::optional<PagedSearchQuery> m_pendingFirstPageRequest;
    bool m_pendingSelectsFirstClip = false;
    CancelToken m_sidebarCountsTask;
    CancelToken m_previewHydrationTask;
    /// Cancelling it stops the service before its next clip.
    QFuture<void> m_previewPrefetch;
    CancelToken m_openInOptionsTask;
    CancelToken m_saveOptionsTask;
    CancelToken m_shareOptionsTask;
    qint64 m_shortcutFeedbackGeneration = 0;
    qint64 m_selectedActionOptionsGeneration = 0;
    qint64 m_searchGeneration = 0;
    QString m_appliedQueryText;
    /// The filter of the latest first-page request; next pages continue with it.
    ClipFilter m_appliedFilter = ClipFilter::all();
    std::optional<SearchPageCursor> m_moreClipsCursor;
    QHash<ClipID, ExpansionShortcutAssignment> m_expansionAssignmentsByClipID;
    TextExpansionPreferences m_textExpansionPreferences = TextExpansionPreferences::defaults();
    std::optional<ClipID> m_rangeSelectionAnchorClipID;
    QList<ClipID> m_pendingBulkDeleteClipIDs;
    bool m_isUpdatingFocusedClipForRangeSelection = false;
    /// A paste is waiting inside its service call.
    bool m_isPasting = false;
    struct KeptPasteFailure {
        std::optional<QString> errorMessage;
        std::optional<PasteRecoveryViewState> pasteRecovery;
    };
    /// A failed combined paste, kept for the next opening reset.
    std::optional<KeptPasteFailure> m_pasteFailureForNextOpen;
    /// Put back once the opening's first page has applied.
    std::optional<KeptPasteFailure> m_pasteFailureToRestore;
    void restoreKeptPasteFailure();
    /// An event was applied to the list while the pending first page was read
    /// before it: that page must not replace the list as it is.
    bool m_pendingFirstPageIsStale = false;
    /// An event was applied to the list while the pending next page was read
    /// before it: that page is read again from the same cursor.
    bool m_pendingNextPageIsStale = false;
    /// Set while a turn of history events drains: the turn refreshes the counts once, at its end.
    bool m_isDrainingHistoryEvents = false;
    bool m_isClearingStore = false;
    /// The running feedback timer; an older one finding a newer feedback leaves it.
    QPointer<QTimer> m_shortcutFeedbackTimer;
    /// Every job that calls a service runs here, so the destructor can wait for them.
    QThreadPool m_jobs;
};

} // namespace tovarine
