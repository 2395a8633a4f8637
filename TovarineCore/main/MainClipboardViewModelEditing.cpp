/*
 * Carries out the model's edits of one clip: pinning, renaming, expansion shortcuts and the text
 * draft, and shows the timed shortcut feedback. For a rename or a shortcut, a request method
 * checks the clip, selects it and publishes a view state with its drafts; the save method reads
 * those back, calls a service and closes through the matching cancel method. A failed save leaves
 * the view state open and keeps its message twice, in m_errorMessage and in an error member of its
 * own, which the next save passes to the attention check. Pin and rename then reload the first
 * page, while shortcut changes refresh the badges.
 */
#include "main/MainClipboardViewModel.h"

#include "model/TextRules.h"
#include "services/ClipRenamingService.h"
#include "services/DeletionServices.h"
#include "services/LocalTextExpansionAssignmentService.h"

#include <limits>

namespace tovarine {

namespace {

// 1'500'000 ns gives 1 + 1 = 2 ms, 2'000'000 ns gives exactly 2, and a single nanosecond still
// gives 1. Only zero gives 0.
int timerInterval(quint64 nanoseconds)
{
    // Rounded up: a feedback never leaves before its time.
    const quint64 milliseconds = nanoseconds / 1'000'000 + (nanoseconds % 1'000'000 != 0 ? 1 : 0);
    // The cap comes before the cast, because a quint64 count of milliseconds can exceed what int
    // holds.
    return int(std::min<quint64>(milliseconds, quint64(std::numeric_limits<int>::max())));
}

} // namespace

// Finds a clip among the loaded rows only, so a clip that exists in the store but is not on the
// list counts as absent. The result is a copy and stays valid when a later selection or reload
// replaces m_clips.
std::optional<ClipMetadata> MainClipboardViewModel::listedActiveClip(const ClipID& id) const
{
    for (const ClipMetadata& clip : m_clips) {
        if (clip.id == id) {
            // The first match decides: a listed clip in any other deletion state gives the same
            // empty answer as an unknown id.
            if (clip.deletionState != ClipDeletionState::Active)
                return std::nullopt;
            return clip;
        }
    }
    return std::nullopt;
}

// The setters of this group replace the whole state through publish, which gets the member
// together with its change signal. Assigning the member directly would bypass that.
void MainClipboardViewModel::setRenameTarget(std::optional<ClipRenameViewState> target)
{
    publish(m_renameTarget, std::move(target), &MainClipboardViewModel::renameTargetChanged);
}

void MainClipboardViewModel::setExpansionShortcutEditor(std::optional<ExpansionShortcutEditorViewState> editor)
{
    publish(m_expansionShortcutEditor, std::move(editor), &MainClipboardViewModel::expansionShortcutEditorChanged);
}

void MainClipboardViewModel::setTextEditorDraft(std::optional<TextClipEditorDraftViewState> draft)
{
    publish(m_textEditorDraft, std::move(draft), &MainClipboardViewModel::textEditorDraftChanged);
}

void MainClipboardViewModel::setShortcutFeedback(std::optional<ShortcutFeedbackViewState> feedback)
{
    publish(m_shortcutFeedback, std::move(feedback), &MainClipboardViewModel::shortcutFeedbackChanged);
}

// Pin.

bool MainClipboardViewModel::canPinSelected() const
{
    return m_selectedClipID && listedActiveClip(*m_selectedClipID);
}

void MainClipboardViewModel::togglePinSelected()
{
    // With no selection, a selected clip that is not listed as active, or an attention showing,
    // the toggle does nothing and reports nothing.
    if (!m_selectedClipID || isShowingAttention())
        return;
    const std::optional<ClipMetadata> clip = listedActiveClip(*m_selectedClipID);
    if (!clip)
        return;
    performViewModelAction([&] {
        // The new state is the opposite of what the listed copy says: a clip with a pinnedAt value
        // is unpinned, one without is pinned. The reload comes second, so it reads the list after
        // the change and is skipped if the service throws.
        m_pinService.setPinned(clip->id, !clip->pinnedAt.has_value());
        reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    });
}

// Rename.

bool MainClipboardViewModel::canRenameClip(const ClipID& id) const
{
    return listedActiveClip(id).has_value();
}

bool MainClipboardViewModel::canRenameSelected() const
{
    return m_selectedClipID && canRenameClip(*m_selectedClipID);
}

void MainClipboardViewModel::requestRenameSelected()
{
    if (m_selectedClipID)
        requestRenameClip(*m_selectedClipID);
}

// Opens the rename for a listed active clip and moves the selection to it, so the clip need not be
// selected beforehand.
void MainClipboardViewModel::requestRenameClip(const ClipID& id)
{
    if (isShowingAttention())
        return;
    const std::optional<ClipMetadata> clip = listedActiveClip(id);
    if (!clip)
        return;
    selectClip(id);
    const ClipRenameViewState target(*clip);
    setRenameTarget(target);
    // The draft starts with the clip's own title if it has one, otherwise with the fallback title.
    // saveRename later has to tell an untouched fallback from a name the user chose.
    setRenameTitleDraft(target.existingFriendlyTitle.value_or(target.fallbackTitle));
}

// Also the closing step of a successful saveRename, so all rename state is reset in this one
// place.
void MainClipboardViewModel::cancelRename()
{
    setRenameTarget(std::nullopt);
    setRenameTitleDraft(QString());
    m_renameError.reset();
}

// Returns true only when the title was stored and the rename closed. On false after a service
// failure, the target and the draft stay as they were, so the user can try again.
bool MainClipboardViewModel::saveRename()
{
    if (!m_renameTarget || isShowingAttentionOver(m_renameError))
        return false;
    // A copy, because cancelRename empties m_renameTarget while the clip's id is still needed for
    // the selection.
    const ClipRenameViewState target = *m_renameTarget;
    bool hasFriendlyTitle = false;
    // Asks the current list, not the opened target, whether the clip has a title of its own. If
    // the clip is no longer listed, the answer stays false.
    for (const ClipMetadata& clip : std::as_const(m_clips)) {
        if (clip.id == target.clipID) {
            hasFriendlyTitle = clip.friendlyTitle.has_value();
            break;
        }
    }
    // With the fallback "Notes" and no title of the clip's own, saving "Notes" or an empty draft
    // passes no title to the service, while "Notes 2" is passed on. If the clip already has a
    // title, "Notes" is passed on too.
    const QString normalized = text::collapsedWhiteSpace(m_renameTitleDraft);
    std::optional<QString> title;
    // The generated title typed back is no name of the user's, unless the clip already has one.
    if (!normalized.isEmpty() && (hasFriendlyTitle || normalized != target.fallbackTitle))
        title = normalized;

    if (!performViewModelAction([&] { m_renamingService.setFriendlyTitle(target.clipID, title); })) {
        m_renameError = m_errorMessage;
        return false;
    }
    cancelRename();
    selectClip(target.clipID);
    // Nothing above writes the new title into m_clips, so the page is read again to show it.
    reloadFirstPage(m_queryText, m_selectedFilter, 0, false);
    return true;
}

// Expansion shortcuts.

bool MainClipboardViewModel::canAssignExpansionShortcut(const ClipID& id) const
{
    // Any kind except File qualifies. requestExpansionShortcutAssignment repeats these conditions
    // itself, so a caller that skips this check cannot open the editor for a file.
    const std::optional<ClipMetadata> clip = listedActiveClip(id);
    return clip && clip->kind != ClipKind::File;
}

// The wording follows the badge map, not the service, so it is only as current as the last badge
// refresh.
QString MainClipboardViewModel::expansionShortcutMenuTitle(const ClipID& id) const
{
    return m_expansionAssignmentsByClipID.contains(id) ? QStringLiteral("Edit Expansion Shortcut...")
                                                       : QStringLiteral("Assign Expansion Shortcut...");
}

void MainClipboardViewModel::requestExpansionShortcutAssignment(const ClipID& id)
{
    const std::optional<ClipMetadata> clip = listedActiveClip(id);
    if (!clip || clip->kind == ClipKind::File || isShowingAttention())
        return;
    selectClip(id);
    std::optional<ExpansionShortcutAssignment> assignment;
    // The stored assignment is read before any editor state is published. If the read throws, no
    // editor opens for this clip, though the selection has already moved to it.
    try {
        assignment = m_textExpansionAssignmentService.assignment(id);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("open-expansion-shortcut-editor"),
                     QStringLiteral("Opening expansion shortcut editor failed"),
                     {{QStringLiteral("clipKind"), rawValue(clip->kind)}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        return;
    }
    setExpansionShortcutEditor(ExpansionShortcutEditorViewState(*clip, assignment));
    // A clip without an assignment starts with an empty shortcut that is enabled; otherwise both
    // drafts start from the stored values.
    setExpansionShortcutDraft(assignment ? assignment->shortcut : QString());
    setExpansionShortcutEnabledDraft(assignment ? assignment->isEnabled : true);
    setErrorMessage(std::nullopt);
}

// Closes the editor and puts both drafts back to their defaults. It does not touch stored
// assignments; the save and remove paths call it after their own change succeeded.
void MainClipboardViewModel::cancelExpansionShortcutEditor()
{
    setExpansionShortcutEditor(std::nullopt);
    setExpansionShortcutDraft(QString());
    setExpansionShortcutEnabledDraft(true);
    // The shared message is cleared only while it is still the one this editor raised. A different
    // error that has replaced it stays visible.
    if (m_expansionShortcutError && m_errorMessage == m_expansionShortcutError)
        setErrorMessage(std::nullopt);
    m_expansionShortcutError.reset();
}

bool MainClipboardViewModel::saveExpansionShortcutAssignment()
{
    if (!m_expansionShortcutEditor || isShowingAttentionOver(m_expansionShortcutError))
        return false;
    // Copied out of the editor state, because finishExpansionShortcutChange uses the id after the
    // editor has been emptied.
    const ClipID id = m_expansionShortcutEditor->clipID;
    const bool wantsEnabled = m_expansionShortcutEnabledDraft;
    // What the sheet opened on, so a failed second step can put it back.
    const std::optional<ExpansionShortcutAssignment> before = m_expansionShortcutEditor->existingAssignment;
    // Tells the handler which step threw. If assignShortcut itself fails the flag is still false
    // and nothing is put back; if setAssignmentEnabled fails, the new shortcut is already stored
    // and must be undone.
    bool assigned = false;
    try {
        const ExpansionShortcutAssignment assignment =
            m_textExpansionAssignmentService.assignShortcut(m_expansionShortcutDraft, id, Date::now());
        assigned = true;
        // The second call is made only when the stored state differs from the draft. If
        // assignShortcut returns an enabled assignment and the user switched it off, this call
        // disables it.
        if (assignment.isEnabled != wantsEnabled)
            m_textExpansionAssignmentService.setAssignmentEnabled(id, wantsEnabled, Date::now());
    } catch (const std::exception& error) {
        // A shortcut left stored in the wrong state would expand while the sheet shows a failure.
        if (assigned)
            restoreExpansionAssignment(id, before);
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("save-expansion-shortcut-assignment"),
                     QStringLiteral("Saving expansion shortcut assignment failed"),
                     {{QStringLiteral("clipIDPresent"), QStringLiteral("true")}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        m_expansionShortcutError = m_errorMessage;
        return false;
    }
    finishExpansionShortcutChange(id);
    return true;
}

// Undoes a half-finished save. A clip that had no assignment loses the new one; otherwise the old
// shortcut is assigned again and its enabled state is set if the result differs. Exceptions stay
// inside, so the caller can go on to report the first failure.
void MainClipboardViewModel::restoreExpansionAssignment(const ClipID& id,
                                                        const std::optional<ExpansionShortcutAssignment>& before)
{
    try {
        if (!before) {
            m_textExpansionAssignmentService.removeAssignment(id);
            return;
        }
        const ExpansionShortcutAssignment restored =
            m_textExpansionAssignmentService.assignShortcut(before->shortcut, id, Date::now());
        if (restored.isEnabled != before->isEnabled)
            m_textExpansionAssignmentService.setAssignmentEnabled(id, before->isEnabled, Date::now());
    } catch (const std::exception&) {
        // The save's own failure is the one reported; the badges show what is stored.
    }
}

// Takes effect on the store at once, whatever the drafts hold. A failure leaves the editor open
// with the message recorded as its own, as a failed save does.
void MainClipboardViewModel::removeExpansionShortcutAssignment()
{
    if (!m_expansionShortcutEditor || isShowingAttentionOver(m_expansionShortcutError))
        return;
    const ClipID id = m_expansionShortcutEditor->clipID;
    try {
        m_textExpansionAssignmentService.removeAssignment(id);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("remove-expansion-shortcut-assignment"),
                     QStringLiteral("Removing expansion shortcut assignment failed"),
                     {{QStringLiteral("clipIDPresent"), QStringLiteral("true")}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        m_expansionShortcutError = m_errorMessage;
        return;
    }
    finishExpansionShortcutChange(id);
}

// Shared end of save and remove, called only after the service succeeded. The id must not refer
// into m_expansionShortcutEditor, which the second step empties.
void MainClipboardViewModel::finishExpansionShortcutChange(const ClipID& id)
{
    refreshExpansionAssignmentBadges();
    cancelExpansionShortcutEditor();
    selectClip(id);
}

// Text editor.

bool MainClipboardViewModel::canEditSelectedText() const
{
    // Works on selectedClip rather than listedActiveClip, so the deletion state has to be tested
    // here. Text, Link and Code clips qualify.
    const std::optional<ClipMetadata> clip = selectedClip();
    return clip && clip->deletionState == ClipDeletionState::Active &&
           (clip->kind == ClipKind::Text || clip->kind == ClipKind::Link || clip->kind == ClipKind::Code);
}

bool MainClipboardViewModel::requestEditSelectedText()
{
    const std::optional<ClipMetadata> clip = selectedClip();
    if (!clip || !canEditSelectedText() || isShowingAttention())
        return false;
    try {
        // The service builds the draft before anything is published, so if it throws, an earlier
        // draft state is left unchanged.
        setTextEditorDraft(m_textEditorService.draft(*clip));
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("open-text-editor"),
                     QStringLiteral("Opening selected text editor failed"),
                     {{QStringLiteral("clipKind"), rawValue(clip->kind)}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        return false;
    }
    setErrorMessage(std::nullopt);
    return true;
}

void MainClipboardViewModel::updateTextEditorDraft(const QString& text)
{
    if (!m_textEditorDraft)
        return;
    // The edit is made on a copy and then published whole, so the change goes through the same
    // setter as opening and closing. Without an open draft the text is dropped.
    TextClipEditorDraftViewState draft = *m_textEditorDraft;
    draft.setDraftText(text);
    setTextEditorDraft(std::move(draft));
}

// Transforms the current draft text, including unsaved typing, and feeds the result back as if it
// had been typed.
void MainClipboardViewModel::applyTextEditorCasing(TextCasingAction action)
{
    if (m_textEditorDraft)
        updateTextEditorDraft(transform(action, m_textEditorDraft->draftText()));
}

// Hands over the draft text and leaves the editor open in both outcomes; saveTextEditorDraft adds
// the closing.
bool MainClipboardViewModel::copyTextEditorDraft()
{
    if (!m_textEditorDraft)
        return false;
    try {
        m_textEditorService.copyDraftText(m_textEditorDraft->draftText());
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("copy-text-editor-draft"),
                     QStringLiteral("Copying text editor draft failed"),
                     {{QStringLiteral("clipKind"), rawValue(m_textEditorDraft->contentKind())}}, &error);
        setErrorMessage(PrivacyLogger::userFacingDescription(error));
        return false;
    }
    setErrorMessage(std::nullopt);
    return true;
}

// Saving here means copying the draft and then closing it; this method makes no other service
// call. When the copy fails the draft stays open, so the edited text is not lost.
bool MainClipboardViewModel::saveTextEditorDraft()
{
    if (!copyTextEditorDraft())
        return false;
    setTextEditorDraft(std::nullopt);
    return true;
}

void MainClipboardViewModel::cancelTextEditorDraft()
{
    setTextEditorDraft(std::nullopt);
}

// Shortcut feedback.

void MainClipboardViewModel::showShortcutFeedback(const QString& shortcut, const QString& message,
                                                  ShortcutFeedbackOutcome outcome,
                                                  const std::optional<QString>& guidance, quint64 durationNanoseconds)
{
    // The number identifies this feedback to its timer. If feedback 1 is replaced by 2, a late
    // timeout of 1 finds id 2 and leaves the newer one showing.
    const qint64 generation = ++m_shortcutFeedbackGeneration;
    setShortcutFeedback(ShortcutFeedbackViewState(generation, shortcut, message, outcome, guidance));
    if (m_shortcutFeedbackTimer) {
        m_shortcutFeedbackTimer->stop();
        m_shortcutFeedbackTimer->deleteLater();
    }
    // A duration of zero starts no timer: the feedback stays until another replaces it or
    // clearShortcutFeedback removes it.
    if (durationNanoseconds == 0)
        return;
    // The model is the timer's parent, so a timer still waiting is destroyed along with the model.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, generation] {
        timer->deleteLater();
        if (m_shortcutFeedback && m_shortcutFeedback->id == generation)
            setShortcutFeedback(std::nullopt);
    });
    m_shortcutFeedbackTimer = timer;
    timer->start(timerInterval(durationNanoseconds));
}

// Ends the feedback ahead of its timer, and is also the way to remove one shown without a timer.
void MainClipboardViewModel::clearShortcutFeedback()
{
    if (m_shortcutFeedbackTimer) {
        m_shortcutFeedbackTimer->stop();
        m_shortcutFeedbackTimer->deleteLater();
    }
    setShortcutFeedback(std::nullopt);
}

} // namespace tovarine
