#include "services/LocalTextExpansionDispatchService.h"

#include "foundation/PrivacySafeError.h"
#include "platform/PasteDispatching.h"
#include "platform/PasteboardWriting.h"
#include "platform/TypedTextDeleting.h"
#include "platform/TypingHolding.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalPasteService.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/GroupedClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

#include <chrono>
#include <cmath>

namespace tovarine {

namespace {

/// Where the clipboard does not tell when the receiver reads, the time an item's read is
/// given after its paste before the hold must have let the user's keys go.
constexpr std::chrono::milliseconds kUntoldItemReadAllowance{500};

[[noreturn]] void fail(const char* code)
{
    throw PrivacySafeError::invalidState(QString::fromLatin1(code));
}

/// With a hold, until the application pasted into has read what was pasted last: the
/// held keys follow the clip only then. An application gone meanwhile reads nothing,
/// and the keyboard is not kept for it.
void awaitPasteRead(const TypingHold* hold, const PasteDispatching& dispatcher,
                    LocalClipCombineService::PastedItemWaits& waits)
{
    if (hold && dispatcher.isPreviouslyActiveApplicationInFront())
        waits.afterPaste(0);
}

} // namespace

LocalTextExpansionDispatchService::LocalTextExpansionDispatchService(
    ClipRepository& clips, PayloadRepository& payloads, GroupedClipRepository* groupedClips,
    ExpansionShortcutAssignmentRepository* assignments, TypedTextDeleting& textDeleter,
    PasteboardWriting& pasteboardWriter, PasteDispatching& pasteDispatcher, double prePasteDelay,
    double sequencePasteDelay, TypingHolding* typingHold)
    : m_clips(clips)
    , m_payloads(payloads)
    , m_groupedClips(groupedClips)
    , m_assignments(assignments)
    , m_textDeleter(textDeleter)
    , m_pasteboardWriter(pasteboardWriter)
    , m_pasteDispatcher(pasteDispatcher)
    // NaN compares false and so becomes 0 as well.
    , m_prePasteDelay(prePasteDelay > 0 ? prePasteDelay : 0)
    , m_sequencePasteDelay(sequencePasteDelay > 0 ? sequencePasteDelay : 0)
    , m_typingHold(typingHold)
{
}

void LocalTextExpansionDispatchService::expand(const TextExpansionMatch& match)
{
    if (match.typedSequenceLength < 1)
        fail("expansion-empty-trigger");
    if (!match.assignment.isEnabled)
        fail("expansion-assignment-disabled");
    const std::optional<ClipMetadata> clip = m_clips.find(match.assignment.clipID);
    if (!clip || clip->deletionState != ClipDeletionState::Active || clip->kind == ClipKind::File)
        fail("expansion-target-unavailable");
    if (clip->kind == ClipKind::Group) {
        expandGroup(match);
        return;
    }
    const std::optional<ClipPayload> payload = m_payloads.payload(clip->id);
    if (!payload || payload->kind != clip->kind)
        fail("expansion-missing-payload");

    std::unique_ptr<TypingHold> hold = m_typingHold ? m_typingHold->holdTyping() : nullptr;
    captureTypingApplication();
    if (!m_pasteDispatcher.knowsPasteKeyOfPreviouslyActiveApplication()) {
        // The code stays; the clip waits on the clipboard for the terminal's own paste.
        m_pasteboardWriter.writeTransient(*payload);
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-terminal-paste-key-unknown"));
    }
    deleteTypedCode(match, hold.get());
    m_pasteboardWriter.writeTransient(*payload);
    waitBeforePaste();
    LocalClipCombineService::PastedItemWaits waits(m_pasteboardWriter, m_pasteDispatcher);
    waits.beforePaste();
    m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplicationImmediately();
    awaitPasteRead(hold.get(), m_pasteDispatcher, waits);
    endHold(std::move(hold), match);
}

void LocalTextExpansionDispatchService::expandGroup(const TextExpansionMatch& match)
{
    if (!m_groupedClips)
        fail("expansion-group-unavailable");
    QList<ClipPayload> payloads;
    for (const GroupedClipItem& item : m_groupedClips->items(match.assignment.clipID)) {
        if (item.payload.kind == ClipKind::File || item.payload.kind == ClipKind::Group)
            fail("expansion-group-unsupported-kind");
        validateSequencePayload(item.payload);
        payloads.append(item.payload);
    }
    if (payloads.isEmpty())
        fail("expansion-group-empty");

    std::unique_ptr<TypingHold> hold = m_typingHold ? m_typingHold->holdTyping() : nullptr;
    captureTypingApplication();
    if (!m_pasteDispatcher.knowsPasteKeyOfPreviouslyActiveApplication())
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-group-terminal-paste-key-unknown"));
    deleteTypedCode(match, hold.get());
    LocalClipCombineService::PastedItemWaits waits(m_pasteboardWriter, m_pasteDispatcher);
    qsizetype pasted = 0;
    for (; pasted < payloads.size(); ++pasted) {
        if (pasted > 0) {
            // An item read is progress: the hold's limit is there against a stall, not
            // against a long group the receiver keeps taking.
            if (waits.afterPaste(m_sequencePasteDelay) && hold)
                hold->renew();
            // The keys held meanwhile come after the last item pasted, never between two.
            if (hold && !holdOutlastsItem(*hold))
                break;
        }
        m_pasteboardWriter.writeTransient(payloads.at(pasted));
        waitBeforePaste();
        waits.beforePaste();
        m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplicationImmediately();
    }
    awaitPasteRead(hold.get(), m_pasteDispatcher, waits);
    endHold(std::move(hold), match,
            pasted < payloads.size()
                ? std::optional(QStringLiteral("expansion-group-stopped-%1-of-%2").arg(pasted).arg(payloads.size()))
                : std::nullopt);
}

bool LocalTextExpansionDispatchService::holdOutlastsItem(const TypingHold& hold) const
{
    const std::chrono::milliseconds prePaste(
        m_pasteboardWriter.confirmsOwnership() ? 0 : qint64(std::ceil(m_prePasteDelay * 1000.0)));
    // The receiver may read the item as late as the writer waits for it; the hold must
    // last until then, or the keys it lets go land before the item.
    const std::chrono::milliseconds readWait = m_pasteboardWriter.readWaitLimits().receiverRead;
    return hold.timeLeft() >= prePaste + (readWait.count() > 0 ? readWait : kUntoldItemReadAllowance);
}

void LocalTextExpansionDispatchService::captureTypingApplication()
{
    m_pasteDispatcher.capturePreviouslyActiveApplication();
    // The code is deleted only where the paste will follow at once: the user's text
    // must not be lost to a paste that finds no window to land in.
    if (!m_pasteDispatcher.isPreviouslyActiveApplicationInFront())
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-paste-target-unavailable"));
}

void LocalTextExpansionDispatchService::deleteTypedCode(const TextExpansionMatch& match, TypingHold* hold)
{
    m_textDeleter.deleteTypedSequence(match);
    // Keys typed on while the code's last key travelled to us sit after the code: they
    // go with it and come back after the clip.
    if (hold && hold->charactersBeforeHold() > 0) {
        m_textDeleter.deleteLastCharacters(hold->charactersBeforeHold());
        hold->retypeCharactersBeforeHold();
    }
}

void LocalTextExpansionDispatchService::waitBeforePaste() const
{
    // The wait gives a write time to land. One already serving the clipboard needs
    // none, and waiting would let keys the user types meanwhile overtake the paste.
    if (!m_pasteboardWriter.confirmsOwnership()) {
        LocalClipCombineService::waitForPasteSequenceInterval(m_prePasteDelay);
        return;
    }
    // Except for a receiver that looks at each new clipboard owner at once: a paste
    // key that reaches it before our answer is dropped (GTK takes one request at a time).
    // Any other would only wait out the bound.
    const PasteTargetApplicationPtr target = m_pasteDispatcher.previouslyActiveApplication();
    if (target && m_pasteDispatcher.previouslyActiveApplicationAsksEachNewClipboardOwner())
        m_pasteboardWriter.waitForReceiverToLook(
            target->windowId(), std::chrono::milliseconds(qint64(std::ceil(m_prePasteDelay * 1000.0))));
}

void LocalTextExpansionDispatchService::endHold(std::unique_ptr<TypingHold> hold, const TextExpansionMatch& match,
                                                const std::optional<QString>& groupStopped)
{
    const HeldTyping held = hold ? hold->release() : HeldTyping::Typed;
    hold.reset();
    recordExpansion(match);
    // The clip went in; only what the user typed meanwhile did not, and they must hear of it.
    if (held == HeldTyping::DroppedWindowClosed)
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-held-typing-window-closed"));
    if (held == HeldTyping::DroppedWindowLeftFront)
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-held-typing-window-left-front"));
    if (groupStopped)
        throw PrivacySafeError::platformFailed(*groupStopped);
    // Their keys went in, but ahead of text they expect before them.
    if (held == HeldTyping::TypedAtTimeLimit)
        throw PrivacySafeError::platformFailed(QStringLiteral("expansion-held-typing-time-limit"));
}

void LocalTextExpansionDispatchService::recordExpansion(const TextExpansionMatch& match)
{
    if (m_assignments)
        m_assignments->touchLastExpanded(match.assignment.id, Date::now());
}

} // namespace tovarine
