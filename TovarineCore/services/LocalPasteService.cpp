/*
 * Puts stored clips on the clipboard and asks the previously active application to paste them.
 * Single clips follow one path: load the payload, refuse or redirect a group, write, then dispatch
 * the paste. A group is instead checked as a whole and then sent item by item, with pauses and
 * read waits from `LocalClipCombineService` between the steps. Errors are thrown to the caller,
 * and a failure midway through a group leaves the earlier items pasted.
 */
#include "services/LocalPasteService.h"

#include "foundation/PrivacySafeError.h"
#include "platform/PasteDispatching.h"
#include "platform/PasteboardWriting.h"
#include "services/LocalClipCombineService.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/GroupedClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

#include <QList>

#include <algorithm>

namespace tovarine {

namespace {

double nonNegative(double delay)
{
    // NaN compares false and so becomes 0 as well.
    return delay > 0 ? delay : 0;
}

// `missingCode` names the calling operation, so the same missing payload is reported differently
// for copy, paste and plain paste.
ClipPayload storedPayload(PayloadRepository& payloads, const ClipID& id, const char* missingCode)
{
    std::optional<ClipPayload> payload = payloads.payload(id);
    if (!payload)
        throw PrivacySafeError::invalidState(QString::fromLatin1(missingCode));
    return std::move(*payload);
}

/// A grouped clip's own payload holds only its summary; written, a paste would
/// insert that summary in place of the items.
void refuseGroupPayload(const ClipPayload& payload)
{
    if (payload.kind == ClipKind::Group)
        throw PrivacySafeError::platformFailed(QStringLiteral("write-group-pasteboard"));
}

bool isSequenceKind(ClipKind kind)
{
    return kind == ClipKind::Text || kind == ClipKind::Image || kind == ClipKind::Link || kind == ClipKind::Code;
}

} // namespace

LocalPasteService::LocalPasteService(ClipRepository* clips, PayloadRepository& payloads,
                                     GroupedClipRepository* groupedClips, PasteboardWriting& pasteboardWriter,
                                     PasteDispatching& pasteDispatcher, double prePasteDelay, double sequencePasteDelay)
    : m_clips(clips)
    , m_payloads(payloads)
    , m_groupedClips(groupedClips)
    , m_pasteboardWriter(pasteboardWriter)
    , m_pasteDispatcher(pasteDispatcher)
    , m_prePasteDelay(nonNegative(prePasteDelay))
    , m_sequencePasteDelay(nonNegative(sequencePasteDelay))
{
}

void LocalPasteService::copyClip(const ClipID& id)
{
    const ClipPayload payload = storedPayload(m_payloads, id, "copy-missing-payload");
    // Refused before the write, so the clipboard keeps its previous content when a group is
    // copied.
    refuseGroupPayload(payload);
    m_pasteboardWriter.write(payload, false);
}

void LocalPasteService::pasteClip(const ClipID& id)
{
    const ClipPayload payload = storedPayload(m_payloads, id, "paste-missing-payload");
    // The payload's kind alone picks the group path; `pasteGroup` then checks the clip row itself,
    // including whether it is in the trash.
    if (payload.kind == ClipKind::Group) {
        pasteGroup(id);
        return;
    }
    // The write comes first: if it throws, no paste is dispatched and the application cannot
    // insert older clipboard content.
    m_pasteboardWriter.write(payload, false);
    m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplication();
}

void LocalPasteService::pastePlainText(const ClipID& id)
{
    const ClipPayload payload = storedPayload(m_payloads, id, "paste-plain-missing-payload");
    refuseGroupPayload(payload);
    m_pasteboardWriter.write(payload, true);
    m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplication();
}

void LocalPasteService::pasteGroup(const ClipID& id)
{
    // Both repositories are optional pointers, and a group needs both: one for its state, one for
    // its items.
    if (!m_clips || !m_groupedClips)
        throw PrivacySafeError::invalidState(QStringLiteral("paste-group-unavailable"));
    const std::optional<ClipMetadata> clip = m_clips->find(id);
    if (!clip || clip->kind != ClipKind::Group || clip->deletionState != ClipDeletionState::Active)
        throw PrivacySafeError::invalidState(QStringLiteral("paste-group-missing"));
    const QList<GroupedClipItem> items = m_groupedClips->items(id);
    if (items.isEmpty())
        throw PrivacySafeError::invalidState(QStringLiteral("paste-group-empty"));

    // Every item is checked before the first is written.
    QList<ClipPayload> payloads;
    payloads.reserve(items.size());
    for (const GroupedClipItem& item : items) {
        // Checked ahead of `validateSequencePayload`, so a file or nested group reports this
        // group's own code and not the general sequence one.
        if (!isSequenceKind(item.payload.kind))
            throw PrivacySafeError::invalidState(QStringLiteral("paste-group-unsupported-kind"));
        validateSequencePayload(item.payload);
        payloads.append(item.payload);
    }

    // One object serves the whole sequence, since it remembers between items whether the
    // receiver's reads can be seen.
    LocalClipCombineService::PastedItemWaits waits(m_pasteboardWriter, m_pasteDispatcher);
    // A terminal whose paste key is not known gets no key: the first item stays on the
    // clipboard for its own paste, and the user hears of it once.
    const qsizetype pasted = m_pasteDispatcher.knowsPasteKeyOfPreviouslyActiveApplication() ? payloads.size() : 1;
    // With three items and a known key, `pasted` is 3 and `afterPaste` runs after the first two.
    // With an unknown key it is 1: the first item is written, the dispatcher is told the group has
    // 3, and the loop ends. A group of one takes the ordinary dispatch either way, as `pasted`
    // equals its size.
    for (qsizetype index = 0; index < pasted; ++index) {
        m_pasteboardWriter.writeTransient(payloads.at(index));
        LocalClipCombineService::waitForPasteSequenceInterval(m_prePasteDelay);
        // Must stay after the write and the pause and right before the dispatch; marked earlier, a
        // read during the pause could pass for the receiver's.
        waits.beforePaste();
        if (pasted < payloads.size())
            m_pasteDispatcher.dispatchFirstGroupItemToPreviouslyActiveApplicationImmediately(payloads.size());
        else
            m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplicationImmediately();
        // Nothing is written after the last item, so it needs no wait. Between two pastes both
        // delays add up: 0.35 and 0.3 seconds would give at least 0.65, plus any wait for the
        // read.
        if (index < pasted - 1)
            waits.afterPaste(m_sequencePasteDelay);
    }
}

// Throws on the first reason a payload cannot be pasted in a sequence and returns silently
// otherwise. It touches neither clipboard nor storage, so callers can run it over a whole
// selection beforehand.
void validateSequencePayload(const ClipPayload& payload)
{
    switch (payload.kind) {
    case ClipKind::Text:
    case ClipKind::Link:
    case ClipKind::Code: {
        const std::optional<QString> text = payload.textContent();
        // Only missing or zero-length text fails; a text of blanks passes.
        if (!text || text->isEmpty())
            throw PrivacySafeError::invalidState(QStringLiteral("sequence-empty-text"));
        return;
    }
    case ClipKind::File:
    case ClipKind::Group:
        throw PrivacySafeError::invalidState(QStringLiteral("sequence-unsupported-kind"));
    case ClipKind::Image:
        // Looks at the full image bytes; a payload with only `previewData` is refused.
        if (payload.data.isEmpty())
            throw PrivacySafeError::invalidState(QStringLiteral("sequence-empty-image"));
        return;
    }
}

} // namespace tovarine
