#pragma once

#include "model/ExpansionShortcut.h"

#include <QString>

#include <memory>
#include <optional>

// Carries an expansion out in the application the user is typing in: removes the
// typed code, puts the clip on the clipboard marked transient and pastes it (a
// grouped clip item by item). Main thread; runs to its end, its waits keeping the
// event loop turning.
namespace tovarine {

class ClipRepository;
class ExpansionShortcutAssignmentRepository;
class GroupedClipRepository;
class PasteDispatching;
class PasteboardWriting;
class PayloadRepository;
class TypedTextDeleting;
class TypingHold;
class TypingHolding;
enum class HeldTyping;

class TextExpansionDispatching {
public:
    virtual ~TextExpansionDispatching() = default;

    /// Throws `PrivacySafeError`. Every check of the assignment, its clip and content,
    /// and of the application typed in being the live one in front, comes before the
    /// first key is posted; an error after that leaves what was done (the code
    /// deleted, the content on the clipboard, earlier items pasted). A terminal whose
    /// paste key is not known keeps the code: platformFailed
    /// "expansion-terminal-paste-key-unknown", with a single clip put on the clipboard
    /// for the terminal's own paste, or "expansion-group-terminal-paste-key-unknown".
    virtual void expand(const TextExpansionMatch& match) = 0;
};

class LocalTextExpansionDispatchService final : public TextExpansionDispatching {
public:
    static constexpr double defaultPrePasteDelay = 0.3;
    static constexpr double defaultSequencePasteDelay = 0.35;

    /// Without `groupedClips` a grouped clip cannot expand; without `assignments`
    /// nothing records the expansion. A delay below 0 (or not a number) is kept as 0.
    /// With `typingHold`, the keys the user types from the code on land after the
    /// clip: they are held from the first effect until the application has read the
    /// clip (or the clipboard's read wait passed, or the hold's own time limit); what they
    /// typed is dropped when the window they typed in closed or left the front meanwhile,
    /// and `expand` then throws once the rest is done; it throws platformFailed
    /// "expansion-held-typing-time-limit" when the time limit let them go before the application was seen to read
    /// the clip (so they may have gone in ahead of it). Each item of a grouped clip
    /// the application is seen to read renews the hold's limit; an item is pasted only while the hold outlasts the
    /// writer's wait for its read, so no held key lands between two items. The items left over when it does not are not
    /// pasted, and `expand` throws platformFailed "expansion-group-stopped-<pasted>-of-<items>" once the rest is done,
    /// ending "-typing-unplaced" when the last item pasted was not read within the hold (the keys typed meanwhile may
    /// have gone ahead of it). Once the hold's limit ended it, no key of the expansion goes (it would land after the
    /// user's, in their text): it stops, the code deleted as far as it went, and throws platformFailed
    /// "expansion-stopped-<deleted>-of-<count>" (a grouped clip's ending "-group", nothing of it pasted; a single clip
    /// is left on the clipboard), counting the deletions of the code. A deletion that failed otherwise stops it too:
    /// platformFailed "expansion-key-failed-<deleted>-of-<count>", nothing written.
    /// The referenced objects outlive the service.
    LocalTextExpansionDispatchService(ClipRepository& clips, PayloadRepository& payloads,
                                      GroupedClipRepository* groupedClips,
                                      ExpansionShortcutAssignmentRepository* assignments,
                                      TypedTextDeleting& textDeleter, PasteboardWriting& pasteboardWriter,
                                      PasteDispatching& pasteDispatcher, double prePasteDelay = defaultPrePasteDelay,
                                      double sequencePasteDelay = defaultSequencePasteDelay,
                                      TypingHolding* typingHold = nullptr);

    void expand(const TextExpansionMatch& match) override;

    double prePasteDelay() const { return m_prePasteDelay; }
    double sequencePasteDelay() const { return m_sequencePasteDelay; }

private:
    void expandGroup(const TextExpansionMatch& match);
    /// How much of the code its deletion took, in deletions.
    struct CodeDeletion {
        int deleted = 0;
        int count = 0;
    };

    /// Records the application typed in; throws platformFailed
    /// "expansion-paste-target-unavailable" when it is not the live one in front.
    void captureTypingApplication();
    /// Deletes the code, and with it what the user typed after it before `hold` began;
    /// short of the whole code when the hold's limit refused a deletion.
    CodeDeletion deleteTypedCode(const TextExpansionMatch& match, TypingHold* hold);
    /// Whether another item's paste is read before `hold` ends, at any pace the writer waits for.
    bool holdOutlastsItem(const TypingHold& hold) const;
    /// The pre-paste delay, unless the writer confirmed its write already serves the clipboard.
    void waitBeforePaste() const;
    /// Ends the hold, records the expansion, and throws platformFailed
    /// "expansion-held-typing-window-closed" or "-window-left-front" when the hold
    /// dropped what the user typed meanwhile; else `groupStopped` when given; else
    /// "expansion-held-typing-time-limit" when the hold's time limit let the user's
    /// keys go and `typingFollows` (the receiver read the last paste while the hold held) is false.
    void endHold(std::unique_ptr<TypingHold> hold, const TextExpansionMatch& match, bool typingFollows,
                 const std::optional<QString>& groupStopped = std::nullopt);
    /// Ends the hold of an expansion its limit stopped before it pasted, and throws as
    /// `expand` says; the expansion is not recorded.
    [[noreturn]] void endStopped(std::unique_ptr<TypingHold> hold, const CodeDeletion& code, bool group);
    static void throwIfTypingDropped(HeldTyping held);
    void recordExpansion(const TextExpansionMatch& match);

    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    GroupedClipRepository* m_groupedClips;
    ExpansionShortcutAssignmentRepository* m_assignments;
    TypedTextDeleting& m_textDeleter;
    PasteboardWriting& m_pasteboardWriter;
    PasteDispatching& m_pasteDispatcher;
    double m_prePasteDelay;
    double m_sequencePasteDelay;
    TypingHolding* m_typingHold;
};

} // namespace tovarine
