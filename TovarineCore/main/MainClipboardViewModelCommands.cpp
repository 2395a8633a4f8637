/*
 * Runs the user's copy, paste, combine, open, save and share commands on the focused clip or the
 * multi-selection. Pastes go through performPaste, which holds m_isPasting while one runs, and
 * then through performViewModelAction, which turns an exception into a log entry and a message and
 * reports success as a bool. The save and share commands have a value to return, so they catch
 * errors themselves. Commands that act on the selection do nothing while isShowingAttention() is
 * true.
 */
#include "main/MainClipboardViewModel.h"

#include "services/ClipOpenInService.h"
#include "services/ClipSaveShareServices.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalPasteService.h"

#include <QPointer>

namespace tovarine {

namespace {

// Shared by both save reporters, so the log entry is the same whether the message appears here or
// in the save window.
void logSaveFailure(const PrivacyLogger& logger, const std::exception& error)
{
    logger.log(AppLogLevel::Error, AppLogCategory::Share, QStringLiteral("present-save"),
               QStringLiteral("Save presentation failed"), {}, &error);
}

} // namespace

// Each service call below may turn the event loop (a paste waits in a nested
// loop), so ids are copied out of the model's lists before the call.

void MainClipboardViewModel::copySelected()
{
    // Only the focused clip is copied, even when several are selected; without a focus
    // performOnSelectedClip does nothing.
    if (isShowingAttention())
        return;
    performOnSelectedClip([this](const ClipID& id) { m_pasteService.copyClip(id); });
}

bool MainClipboardViewModel::pasteSelected()
{
    // Tested here although performPaste tests m_isPasting too: by then selectClip would already
    // have moved the focus for a paste that is refused.
    if (m_isPasting || isShowingAttention())
        return false;
    const QList<ClipID> ids = selectedClipIDsInVisibleOrder();
    // Two or more selected clips are pasted as one combined text in list order; with one or none,
    // the focused clip is pasted instead.
    if (ids.size() > 1)
        return performPaste([this, &ids] { m_combineService.pasteCombinedText(ids); });
    if (!m_selectedClipID)
        return false;
    const ClipID id = *m_selectedClipID;
    selectClip(id);
    // Capturing the local id by reference works because performPaste runs the action before it
    // returns.
    return performPaste([this, &id] { m_pasteService.pasteClip(id); });
}

bool MainClipboardViewModel::pasteCombinedSelection()
{
    if (m_isPasting || isShowingAttention())
        return false;
    // The ids are passed on whatever their count, so a selection too small to combine is left to
    // the combine service.
    const QList<ClipID> ids = selectedClipIDsInVisibleOrder();
    return performPaste([this, &ids] { m_combineService.pasteCombinedText(ids); });
}

bool MainClipboardViewModel::pasteCombinedClips(const QList<ClipID>& ids)
{
    // This has to come before the reset below: a call refused during a running paste must neither
    // drop a kept failure nor record one of its own.
    if (m_isPasting || isShowingAttention())
        return false;
    // The caller's list may change while the paste waits, so the action reads this copy.
    const QList<ClipID> pasted = ids;
    m_pasteFailureForNextOpen.reset();
    const QPointer<MainClipboardViewModel> self(this);
    const bool succeeded = performPaste([this, &pasted] { m_combineService.pasteCombinedText(pasted); });
    // By now performViewModelAction has set the message and any recovery offer, and they are kept
    // together for the next open. The model may have been destroyed during the wait, so self is
    // tested before a member is touched.
    if (!succeeded && self)
        m_pasteFailureForNextOpen = KeptPasteFailure{m_errorMessage, m_pasteRecovery};
    return succeeded;
}

bool MainClipboardViewModel::pasteClip(const ClipID& id)
{
    if (m_isPasting || isShowingAttention())
        return false;
    // The id may refer into a list that selectClip or the paste changes, so it is copied first.
    const ClipID pasted = id;
    selectClip(pasted);
    return performPaste([this, &pasted] { m_pasteService.pasteClip(pasted); });
}

bool MainClipboardViewModel::pasteSelectedAsPlainText()
{
    if (m_isPasting || !m_selectedClipID || isShowingAttention())
        return false;
    // Works on the focused clip alone; a multi-selection is not combined here.
    const ClipID id = *m_selectedClipID;
    return performPaste([this, &id] { m_pasteService.pastePlainText(id); });
}

bool MainClipboardViewModel::canCombineSelectedClips() const
{
    return m_combineService.canCombine(selectedClipsInVisibleOrder());
}

bool MainClipboardViewModel::createCombinedClipFromSelection()
{
    if (isShowingAttention())
        return false;
    const QList<ClipID> ids = selectedClipIDsInVisibleOrder();
    std::optional<ClipMetadata> combined;
    // A true result means the action ran to its end, so combined holds a value when it is
    // dereferenced below.
    if (!performViewModelAction([this, &ids, &combined] { combined = m_combineService.createCombinedTextClip(ids); }))
        return false;
    reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    selectClip(combined->id);
    return true;
}

bool MainClipboardViewModel::copyPasteRecoveryClip()
{
    if (!m_pasteRecovery)
        return false;
    // The offer names the clip whose paste failed, which need not be the one focused now. The id
    // is copied because clearing the offer below destroys its source.
    const ClipID id = m_pasteRecovery->clipID;
    try {
        m_pasteService.copyClip(id);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("copy-paste-recovery-clip"),
                     QStringLiteral("Copying selected clip after paste permission failure failed"), {}, &error);
        // Only the message is replaced; the recovery offer stays, so the user can try the copy
        // again.
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        return false;
    }
    setPasteRecovery(std::nullopt);
    setErrorMessage(std::nullopt);
    return true;
}

void MainClipboardViewModel::openSelectedInDefaultApplication()
{
    if (isShowingAttention())
        return;
    performOnSelectedClip([this](const ClipID& id) { m_openInService.openDefaultApplication(id); });
}

void MainClipboardViewModel::openSelected(const OpenInApplicationViewState& application)
{
    if (isShowingAttention())
        return;
    // The caller may pass an entry of a list that changes while the service runs, hence the copy.
    const OpenInApplicationViewState chosen = application;
    performOnSelectedClip([this, &chosen](const ClipID& id) { m_openInService.openApplication(id, chosen); });
}

void MainClipboardViewModel::openSelectedWithOtherApplication()
{
    if (isShowingAttention())
        return;
    performOnSelectedClip([this](const ClipID& id) { m_openInService.openWithOtherApplication(id); });
}

std::optional<ClipSaveItem> MainClipboardViewModel::saveItemForSelectedClip()
{
    // An empty result can mean no focus, an attention state or a failure; only the failure sets a
    // message.
    if (!m_selectedClipID || isShowingAttention())
        return std::nullopt;
    const ClipID id = *m_selectedClipID;
    try {
        ClipSaveItem item = m_saveService.saveItem(id);
        // Success clears the message alone, unlike performViewModelAction, which also withdraws
        // the paste recovery offer.
        setErrorMessage(std::nullopt);
        return item;
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Share, QStringLiteral("save-selected-clip"),
                     QStringLiteral("Preparing save item failed"), {}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        restartSelectedActionOptionLoads();
        return std::nullopt;
    }
}

QList<ClipShareItem> MainClipboardViewModel::shareItemsForSelectedClip()
{
    // An empty list is returned for no focus and for a failure alike, so callers learn of a
    // failure through the error message.
    if (!m_selectedClipID || isShowingAttention())
        return {};
    const ClipID id = *m_selectedClipID;
    try {
        QList<ClipShareItem> items = m_shareService.shareItems(id);
        setErrorMessage(std::nullopt);
        return items;
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Share, QStringLiteral("share-selected-clip"),
                     QStringLiteral("Preparing share items failed"), {}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        restartSelectedActionOptionLoads();
        return {};
    }
}

void MainClipboardViewModel::reportSavePresentationError(const std::exception& error)
{
    logSaveFailure(m_logger, error);
    setErrorMessage(PrivacyLogger::userFacingDescription(error));
}

// The save window already shows this failure, so it is logged but any message standing here is
// cleared instead of repeating it.
void MainClipboardViewModel::reportSaveFailureShownInItsWindow(const std::exception& error)
{
    logSaveFailure(m_logger, error);
    clearActionError();
}

void MainClipboardViewModel::reportSharePresentationError(const std::exception& error)
{
    m_logger.log(AppLogLevel::Error, AppLogCategory::Share, QStringLiteral("present-share"),
                 QStringLiteral("Share presentation failed"), {}, &error);
    setErrorMessage(PrivacyLogger::userFacingDescription(error));
}

void MainClipboardViewModel::reportStartupError(const QString& text)
{
    // The log entry leaves the text out, and the text shown to the user is redacted first.
    m_logger.log(AppLogLevel::Error, AppLogCategory::Startup, QStringLiteral("report-startup-error"),
                 QStringLiteral("Startup fallback message presented"));
    setErrorMessage(PrivacyLogger::redact(text));
}

// The recovery offer carries its own copy of the message, so both have to go together.
void MainClipboardViewModel::clearActionError()
{
    setErrorMessage(std::nullopt);
    setPasteRecovery(std::nullopt);
}

} // namespace tovarine
