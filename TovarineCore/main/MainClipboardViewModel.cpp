/*
 * Builds and tears down the clipboard model, publishes plain state changes, and turns a change of
 * focus into new preview and option loads. Construction prepares the job pool and the debounce
 * timer, subscribes to history events, then reads the categories and the first page. A focus
 * change passes from changeFocus to selectedClipDidChange, which cancels the work of the previous
 * clip, publishes an interim state and ends in startSelectedClipWork. Cancel tokens and a
 * generation counter tie option loads to the focus they were started for. Destruction sets the
 * tokens before it waits for the pool.
 */
#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "services/CategoryServices.h"
#include "services/LocalClipPreviewService.h"
#include "services/PreferenceStores.h"

#include <QThread>

namespace tovarine {

namespace {

// Floor for the pool size: an ideal count of 2 still gives 4 threads, while 16 gives 16.
constexpr int minimumJobThreads = 4;

} // namespace

MainClipboardViewModel::MainClipboardViewModel(MainClipboardViewModelDependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_searchService(dependencies.searchService)
    , m_sidebarCountService(dependencies.sidebarCountService)
    , m_pinService(dependencies.pinService)
    , m_renamingService(dependencies.renamingService)
    , m_combineService(dependencies.combineService)
    , m_categoryService(dependencies.categoryService)
    , m_userCategoryService(dependencies.userCategoryService)
    , m_textExpansionAssignmentService(dependencies.textExpansionAssignmentService)
    , m_textExpansionPreferenceStore(dependencies.textExpansionPreferenceStore)
    , m_deletionService(dependencies.deletionService)
    , m_pasteService(dependencies.pasteService)
    , m_textEditorService(dependencies.textEditorService)
    , m_previewService(dependencies.previewService)
    , m_openInService(dependencies.openInService)
    , m_saveService(dependencies.saveService)
    , m_shareService(dependencies.shareService)
    , m_onboardingService(dependencies.onboardingService)
    , m_eventPublisher(dependencies.eventPublisher)
    , m_logger(std::move(dependencies.logger))
    , m_selectedActionOptionsDebounceNanoseconds(dependencies.selectedActionOptionsDebounceNanoseconds)
    , m_searchDebounceNanoseconds(dependencies.searchDebounceNanoseconds)
    , m_searchPageSize(std::max(dependencies.searchPageSize, 1))
    , m_inbox(std::make_shared<Inbox>())
{
    // Set before the subscription and the first job below, since both deliver their results
    // through this pointer.
    m_inbox->model = this;
    // Superseded searches may still be reading while the newest one starts.
    m_jobs.setMaxThreadCount(std::max(QThread::idealThreadCount(), minimumJobThreads));
    // Single shot, so that one start of the timer sends one request.
    m_searchDebounceTimer.setSingleShot(true);
    m_searchDebounceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_searchDebounceTimer, &QTimer::timeout, this, &MainClipboardViewModel::startFirstPageJob);

    if (m_textExpansionPreferenceStore)
        m_textExpansionPreferences = m_textExpansionPreferenceStore->loadTextExpansionPreferences();
    // Assigned without a signal, as nothing can be connected to the model during its construction.
    m_showsOnboarding = !m_onboardingService.hasCompletedPrivacyOnboarding();
    // Subscribed before the first page is requested, so a change made while that page is read is
    // still announced.
    subscribeToHistoryEvents();
    refreshUserCategories();
    reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    // Read at once, not on the next turn: the views are built meanwhile, and a studio
    // shown before the event loop first comes round paints its first frame with the page.
    startPendingFirstPageNow();
}

MainClipboardViewModel::~MainClipboardViewModel()
{
    if (m_eventSubscription)
        m_eventSubscription->cancel();
    m_searchDebounceTimer.stop();
    // The braces copy the shared pointers, not the flags, so a store through a copy reaches the
    // job holding the same token. A token is null when its load was never started or was
    // discarded.
    for (const CancelToken& task : {m_searchLoadTask, m_sidebarCountsTask, m_previewHydrationTask, m_openInOptionsTask,
                                    m_saveOptionsTask, m_shareOptionsTask}) {
        if (task)
            task->store(true);
    }
    m_previewPrefetch.cancel();
    // A job inside its service call finishes it before the services can go; the
    // cancelled ones not started yet return at once, and a confirmed clear still
    // runs. Results posted meanwhile find no model.
    m_jobs.waitForDone();
}

void MainClipboardViewModel::setQueryText(const QString& text)
{
    publish(m_queryText, text, &MainClipboardViewModel::queryTextChanged);
}

void MainClipboardViewModel::setSelectedFilter(const ClipFilter& filter)
{
    publish(m_selectedFilter, filter, &MainClipboardViewModel::selectedFilterChanged);
}

void MainClipboardViewModel::setShowingClearHistoryConfirmation(bool showing)
{
    publish(m_isShowingClearHistoryConfirmation, showing,
            &MainClipboardViewModel::isShowingClearHistoryConfirmationChanged);
}

void MainClipboardViewModel::setShowingEmptyTrashConfirmation(bool showing)
{
    publish(m_isShowingEmptyTrashConfirmation, showing,
            &MainClipboardViewModel::isShowingEmptyTrashConfirmationChanged);
}

// Changes only the flag. The ids in m_pendingBulkDeleteClipIDs stay as they were when the deletion
// was requested.
void MainClipboardViewModel::setShowingBulkDeleteConfirmation(bool showing)
{
    publish(m_isShowingBulkDeleteConfirmation, showing,
            &MainClipboardViewModel::isShowingBulkDeleteConfirmationChanged);
}

// Changes only what is shown; it does not tell the onboarding service that onboarding was
// completed.
void MainClipboardViewModel::setShowsOnboarding(bool shows)
{
    publish(m_showsOnboarding, shows, &MainClipboardViewModel::showsOnboardingChanged);
}

void MainClipboardViewModel::setRenameTitleDraft(const QString& text)
{
    publish(m_renameTitleDraft, text, &MainClipboardViewModel::renameTitleDraftChanged);
}

void MainClipboardViewModel::setExpansionShortcutDraft(const QString& text)
{
    publish(m_expansionShortcutDraft, text, &MainClipboardViewModel::expansionShortcutDraftChanged);
}

void MainClipboardViewModel::setExpansionShortcutEnabledDraft(bool enabled)
{
    publish(m_expansionShortcutEnabledDraft, enabled, &MainClipboardViewModel::expansionShortcutEnabledDraftChanged);
}

void MainClipboardViewModel::setErrorMessage(std::optional<QString> message)
{
    // Cleared before publishing, so a slot reacting to the message already sees the right origin.
    // A caller that wants the flag set must do so after this call.
    m_errorMessageIsFromHydration = false;
    publish(m_errorMessage, std::move(message), &MainClipboardViewModel::errorMessageChanged);
}

void MainClipboardViewModel::refresh()
{
    reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
}

void MainClipboardViewModel::refreshUserCategories()
{
    try {
        // If categories() throws, publish is never entered, so the old list stays. On success the
        // next line also removes an error left by an earlier attempt.
        publish(m_userCategories, m_userCategoryService.categories(), &MainClipboardViewModel::userCategoriesChanged);
        publish(m_categoryNameError, std::optional<QString>(), &MainClipboardViewModel::categoryNameErrorChanged);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("refresh-user-categories"),
                     QStringLiteral("Refreshing custom categories failed"), {}, &error);
        publish(m_categoryNameError, std::optional<QString>(PrivacyLogger::userFacingDescription(error)),
                &MainClipboardViewModel::categoryNameErrorChanged);
    }
}

void MainClipboardViewModel::setSelectedClipID(const std::optional<ClipID>& id)
{
    changeFocus(id);
}

// Returns early on an unchanged id, so setting the same focus twice neither collapses a
// multi-selection nor restarts any load.
bool MainClipboardViewModel::changeFocus(const std::optional<ClipID>& id)
{
    if (!publish(m_selectedClipID, id, &MainClipboardViewModel::selectedClipIDChanged))
        return false;
    // While a range is being extended the focus moves but the anchor and the selected ids must
    // survive, so the collapse is skipped.
    if (!m_isUpdatingFocusedClipForRangeSelection)
        resetMultiSelection(id);
    selectedClipDidChange();
    return true;
}

// With clips A and B selected, a plain focus on C leaves only C selected and makes it the anchor
// of the next range. No id empties the selection and clears the anchor.
void MainClipboardViewModel::resetMultiSelection(const std::optional<ClipID>& id)
{
    setSelectedClipIDs(id ? QList<ClipID>{*id} : QList<ClipID>());
    m_rangeSelectionAnchorClipID = id;
}

void MainClipboardViewModel::setSelectedClipIDs(QList<ClipID> ids)
{
    publish(m_selectedClipIDs, std::move(ids), &MainClipboardViewModel::selectedClipIDsChanged);
}

void MainClipboardViewModel::selectedClipDidChange()
{
    if (m_previewHydrationTask)
        m_previewHydrationTask->store(true);
    m_previewPrefetch.cancel();
    invalidateSelectedActionOptions();
    // Read after the increment: if the counter went from 7 to 8, the loads below carry 8 and a
    // late result of 7 no longer matches. The local copy keeps that number even if a slot run by a
    // publish below moves the counter on.
    const qint64 generation = m_selectedActionOptionsGeneration;

    if (!m_selectedClipID) {
        publish(m_selectedPreview, ClipPreviewViewState::noSelection(),
                &MainClipboardViewModel::selectedPreviewChanged);
        publish(m_selectedOpenInOptions, OpenInOptionsViewState::unavailable(),
                &MainClipboardViewModel::selectedOpenInOptionsChanged);
        publish(m_selectedSaveOptions, ClipSaveOptionsViewState::unavailable(),
                &MainClipboardViewModel::selectedSaveOptionsChanged);
        publish(m_selectedShareOptions, ClipShareOptionsViewState::unavailable(),
                &MainClipboardViewModel::selectedShareOptionsChanged);
        // Raises the generation once more and drops the tokens, as no new loads will replace them.
        discardSelectedActionOptionLoads();
        return;
    }

    // A copy, because slots run by the publishes below may change or clear m_selectedClipID.
    const ClipID id = *m_selectedClipID;
    // Has no value when the focused clip is not in the list; the preview is then asked for by id
    // alone.
    const std::optional<ClipMetadata> visible = selectedClip();
    ClipPreviewViewState preview = ClipPreviewViewState::of(m_previewService.lightweightPreview(id, visible));
    // The same clip announced again (a list change) takes its new header at once but
    // keeps the body, information and options it shows until the fresh ones land: a
    // stand-in would reset the reader's place in between.
    const bool sameClip = m_selectedPreview.clipID == id;
    // The comparison must come before the publish below, which overwrites the m_selectedPreview it
    // reads.
    if (sameClip) {
        preview.body = m_selectedPreview.body;
        preview.information = m_selectedPreview.information;
    }
    publish(m_selectedPreview, std::move(preview), &MainClipboardViewModel::selectedPreviewChanged);
    // The options shown for the same clip stay up, but their loads were cancelled above, so the
    // work is started again in either case.
    if (!sameClip)
        publishLoadingActionOptions(id);
    startSelectedClipWork(id, generation);
}

// Two guards work together: the token stops a job that has not reached its service call, and the
// raised generation makes the result of one already past that point stale.
void MainClipboardViewModel::invalidateSelectedActionOptions()
{
    ++m_selectedActionOptionsGeneration;
    for (const CancelToken& task : {m_openInOptionsTask, m_saveOptionsTask, m_shareOptionsTask}) {
        if (task)
            task->store(true);
    }
}

// Unlike a plain invalidation this also releases the tokens, for when no load follows.
void MainClipboardViewModel::discardSelectedActionOptionLoads()
{
    invalidateSelectedActionOptions();
    m_openInOptionsTask.reset();
    m_saveOptionsTask.reset();
    m_shareOptionsTask.reset();
}

// Expects the earlier work to be cancelled already. Only the option loads take the generation; the
// preview work gets just the id, and hydration is stopped through its own token.
void MainClipboardViewModel::startSelectedClipWork(const ClipID& id, qint64 optionsGeneration)
{
    loadOpenInOptions(id, optionsGeneration);
    loadSaveOptions(id, optionsGeneration);
    loadShareOptions(id, optionsGeneration);
    prefetchNeighborPreviews(id);
    hydrateSelectedPreview(id);
}

} // namespace tovarine
