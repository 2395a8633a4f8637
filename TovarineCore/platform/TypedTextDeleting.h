#pragma once

#include "foundation/PrivacySafeError.h"
#include "model/ExpansionShortcut.h"

#include <limits>

namespace tovarine {

/// A deletion cut short by a keystroke that could not be posted: platformFailed
/// "delete-expansion-trigger", with how many of the deletions asked for went before it.
class TypedTextDeletionStopped final : public PrivacySafeError {
public:
    TypedTextDeletionStopped(int deleted, int count)
        : PrivacySafeError(Kind::PlatformFailed, QStringLiteral("delete-expansion-trigger"))
        , m_deleted(deleted)
        , m_count(count)
    {
    }

    int deleted() const { return m_deleted; }
    int count() const { return m_count; }

private:
    int m_deleted;
    int m_count;
};

/// Removes what the user just typed in the frontmost application, by posting
/// one backward-delete keystroke per character.
class TypedTextDeleting {
public:
    virtual ~TypedTextDeleting() = default;

    /// Posts `count` deletions before returning. Throws `PrivacySafeError`
    /// platformFailed "delete-expansion-trigger-bounds" for a count out of bounds
    /// (nothing posted) and `TypedTextDeletionStopped` when a keystroke cannot be
    /// posted (no later one is tried).
    virtual void deleteLastCharacters(int count) = 0;

    /// Deletes the match's typed sequence, exactly, as `deleteLastCharacters` posts, and
    /// says how many deletions that took.
    /// This one posts one deletion per code point typed. Also throws platformFailed
    /// "expansion-code-not-deletable" (nothing posted) where the application would
    /// take more than the sequence with it, and "expansion-code-deletion-unknown"
    /// where how it deletes the sequence cannot be told, and
    /// "expansion-code-terminal-not-utf8" for a sequence outside ASCII typed in a
    /// terminal that is not in UTF-8, and "expansion-code-gtk-fields-differ" where a
    /// GTK entry and a GTK text view would delete the sequence differently.
    virtual int deleteTypedSequence(const TextExpansionMatch& match)
    {
        // The bounds check refuses a count this large; it must not wrap into them.
        const int count = match.typedSequenceLength > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                                      : int(match.typedSequenceLength);
        deleteLastCharacters(count);
        return count;
    }
};

/// Deletes nothing and never fails.
class NoopTypedTextDeleter final : public TypedTextDeleting {
public:
    void deleteLastCharacters(int) override {}
};

} // namespace tovarine
