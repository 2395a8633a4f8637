#pragma once

#include "model/ClipPayload.h"

namespace tovarine {

class ClipRepository;
class GroupedClipRepository;
class PasteboardWriting;
class PasteDispatching;
class PayloadRepository;

/// Puts a stored clip back on the clipboard and, for a paste, into the
/// application the user worked in before. Keeps no state and logs nothing;
/// every failure is a `PrivacySafeError` thrown to the caller.
class PasteServicing {
public:
    virtual ~PasteServicing() = default;

    /// The clip on the clipboard, nothing more. A grouped clip is never written
    /// whole: platformFailed "write-group-pasteboard", the clipboard untouched.
    virtual void copyClip(const ClipID& id) = 0;
    /// The clip on the clipboard, then pasted; a grouped clip pastes its items
    /// one after another. A missing paste permission is thrown after the write,
    /// so the clip is on the clipboard for a paste by hand.
    virtual void pasteClip(const ClipID& id) = 0;
    /// As `pasteClip` with the clip's plain text. A grouped clip fails as in `copyClip`.
    virtual void pastePlainText(const ClipID& id) = 0;
};

class LocalPasteService final : public PasteServicing {
public:
    /// `clips` and `groupedClips` are needed for grouped clips only. A delay below
    /// 0 (or not a number) is kept as 0. The referenced objects outlive the service.
    LocalPasteService(ClipRepository* clips, PayloadRepository& payloads, GroupedClipRepository* groupedClips,
                      PasteboardWriting& pasteboardWriter, PasteDispatching& pasteDispatcher, double prePasteDelay,
                      double sequencePasteDelay);

    void copyClip(const ClipID& id) override;
    void pasteClip(const ClipID& id) override;
    void pastePlainText(const ClipID& id) override;

    double prePasteDelay() const { return m_prePasteDelay; }
    double sequencePasteDelay() const { return m_sequencePasteDelay; }

private:
    void pasteGroup(const ClipID& id);

    ClipRepository* m_clips;
    PayloadRepository& m_payloads;
    GroupedClipRepository* m_groupedClips;
    PasteboardWriting& m_pasteboardWriter;
    PasteDispatching& m_pasteDispatcher;
    double m_prePasteDelay;
    double m_sequencePasteDelay;
};

/// The check of one item before any item of a sequence paste is written: text,
/// link and code need a non-empty text ("sequence-empty-text"), an image bytes
/// ("sequence-empty-image"); files and groups cannot be pasted in a sequence
/// ("sequence-unsupported-kind"). All invalidState.
void validateSequencePayload(const ClipPayload& payload);

} // namespace tovarine
