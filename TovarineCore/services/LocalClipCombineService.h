#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"
#include "model/StoragePreferences.h"
#include "platform/PasteboardWriting.h"
#include "services/ClipRetention.h"

#include <QList>

// Work on several clips at once: whether a selection can be grouped, a grouped clip
// made from it (its own clip row with copies of the selected contents as items), and
// pasting clips or a group's items one after another. Nothing is written or pasted
// before the whole selection has been checked. Every failure is a `PrivacySafeError`:
// this service's own codes are invalidState; the store's, the clipboard writer's and
// the paste dispatcher's pass through unchanged.
namespace tovarine {

class ClipRepository;
class ClipboardHistoryEventPublishing;
class DatabaseTransactionRunner;
class ExpansionShortcutAssignmentRepository;
class GroupedClipRepository;
class PasteDispatching;
class PayloadRepository;
class SearchRepository;
class StoragePreferenceStoring;

class ClipCombiningServicing {
public:
    virtual ~ClipCombiningServicing() = default;

    /// Pastes the clips one after another in the given order; stores nothing. A
    /// selection that does not resolve fails before the first write; a clipboard or
    /// paste failure ends the sequence, and the items pasted before it stay pasted.
    virtual void pasteCombinedText(const QList<ClipID>& ids) = 0;
    /// Stores a new grouped clip holding copies of the clips in the given order and
    /// answers it; the clips themselves stay as they were. On failure nothing is
    /// stored and nothing published.
    virtual ClipMetadata createCombinedTextClip(const QList<ClipID>& ids) = 0;
    /// At least two active text, image, link or code clips. Never fails.
    virtual bool canCombine(const QList<ClipMetadata>& clips) const = 0;
};

class LocalClipCombineService final : public ClipCombiningServicing {
public:
    static constexpr double defaultPrePasteDelay = 0.3;
    static constexpr double defaultSequencePasteDelay = 0.35;
    /// The least pause after an image in a sequence: the receiving application
    /// takes longer over an image before the clipboard may change again.
    static constexpr double defaultImageSequencePasteDelay = 1.0;

    /// Without `groupedClips` no group can be made or pasted; without
    /// `storagePreferenceStore` retention keeps `retentionPolicy.maximumItems` clips
    /// and none expires by age. A delay below 0 (or not a number) is kept as 0. The
    /// referenced objects outlive the service.
    LocalClipCombineService(ClipRepository& clips, PayloadRepository& payloads, GroupedClipRepository* groupedClips,
                            SearchRepository& search, ExpansionShortcutAssignmentRepository& expansionAssignments,
                            DatabaseTransactionRunner& transactionRunner, PasteboardWriting& pasteboardWriter,
                            PasteDispatching& pasteDispatcher, ClipboardHistoryEventPublishing& eventPublisher,
                            RetentionPolicy retentionPolicy, const StoragePreferenceStoring* storagePreferenceStore,
                            double prePasteDelay = defaultPrePasteDelay,
                            double sequencePasteDelay = defaultSequencePasteDelay);

    void pasteCombinedText(const QList<ClipID>& ids) override;
    /// One transaction stores the group clip, its summary as payload and search text,
    /// its items, and the retention pass; `inserted` and then `deleted` for every clip
    /// that retention trashed are published after it has committed.
    ClipMetadata createCombinedTextClip(const QList<ClipID>& ids) override;
    bool canCombine(const QList<ClipMetadata>& clips) const override;

    /// Pastes the items of a stored group one after another. The group must exist
    /// and be active, and every item must pass the sequence check, before the first
    /// item is written.
    void pasteGroupedClip(const ClipID& id);

    double prePasteDelay() const { return m_prePasteDelay; }
    double sequencePasteDelay() const { return m_sequencePasteDelay; }

    /// The pause between the steps of a sequence paste. Nothing for an interval
    /// of 0 or below (or not a number). On the main thread the event loop keeps
    /// running (timers, queued calls, the dispatcher's re-checks, serving our
    /// clipboard to the application pasting it); elsewhere the thread sleeps.
    static void waitForPasteSequenceInterval(double seconds);

    /// The waits after the pasted items of one sequence, each until the receiver has
    /// read its item, so that the next write never overtakes it. Only the receiving
    /// application's read ends a wait: another client polling the clipboard reads every
    /// item too, and would let the next write overtake the receiver. Each item waits up
    /// to the writer's bound; once an item's wait passes unread, the receiver reads in a
    /// way that cannot be seen, and the items after it wait only their pauses.
    class PastedItemWaits final {
    public:
        /// `writer` and `dispatcher` outlive it.
        PastedItemWaits(PasteboardWriting& writer, const PasteDispatching& dispatcher);
        /// Just before an item's paste is dispatched: only reads from here on count as
        /// the receiver's read of the item.
        void beforePaste();
        /// After the item's paste when another follows: `seconds` as
        /// `waitForPasteSequenceInterval`, then until the receiver has read the item, at
        /// most the writer's bound. Whether the receiver's read of it was seen.
        bool afterPaste(double seconds);
        /// Until the receiver has read the last item, at most `timeout`, even after an
        /// item's wait passed unread. Whether its read was seen; never where the
        /// clipboard does not tell who reads.
        bool awaitRead(std::chrono::milliseconds timeout);

    private:
        PasteboardWriting& m_writer;
        const PasteDispatching& m_dispatcher;
        const PasteReadWaitLimits m_limits;
        quint64 m_mark = 0;
        quintptr m_receiver = 0;
        bool m_receiverUnseen = false;
    };

private:
    struct Selected {
        ClipMetadata clip;
        ClipPayload payload;
    };

    QList<Selected> resolve(const QList<ClipID>& ids);
    void pasteSequence(const QList<ClipPayload>& payloads);

    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    GroupedClipRepository* m_groupedClips;
    SearchRepository& m_search;
    DatabaseTransactionRunner& m_transactionRunner;
    PasteboardWriting& m_pasteboardWriter;
    PasteDispatching& m_pasteDispatcher;
    ClipboardHistoryEventPublishing& m_eventPublisher;
    ClipRetention m_retention;
    double m_prePasteDelay;
    double m_sequencePasteDelay;
};

} // namespace tovarine
