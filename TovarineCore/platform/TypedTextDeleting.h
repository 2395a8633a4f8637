#pragma once

namespace tovarine {

/// Removes what the user just typed in the frontmost application, by posting
/// one backward-delete keystroke per character.
class TypedTextDeleting {
public:
    virtual ~TypedTextDeleting() = default;

    /// Posts `count` deletions before returning. Throws `PrivacySafeError`
    /// platformFailed "delete-expansion-trigger-bounds" for a count out of bounds
    /// (nothing posted) and "delete-expansion-trigger" when a keystroke cannot be
    /// posted (no later one is tried).
    virtual void deleteLastCharacters(int count) = 0;
};

/// Deletes nothing and never fails.
class NoopTypedTextDeleter final : public TypedTextDeleting {
public:
    void deleteLastCharacters(int) override {}
};

} // namespace tovarine
