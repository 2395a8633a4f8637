#pragma once

#include "foundation/Date.h"
#include "model/Identifiers.h"
#include "model/TextExpansionPreferences.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovarine {

/// The validator's failure codes, thrown as the operation code of a
/// PrivacySafeError of kind invalidState.
enum class ExpansionShortcutValidationError { Empty, ContainsWhitespace, ContainsControlCharacter, TooLong, Invalid };

QString rawValue(ExpansionShortcutValidationError error);
std::optional<ExpansionShortcutValidationError> expansionShortcutValidationErrorFromRawValue(QStringView text);

/// Validates and normalizes typed shortcuts. Stateless.
struct ExpansionShortcutValidator {
    static constexpr qsizetype maximumShortcutLength = 32;

    /// The trimmed shortcut. Throws PrivacySafeError invalidState with the first
    /// failing rule's code: "empty", "tooLong" (over 32 characters),
    /// "containsControlCharacter" (Cc or Cf), "containsWhitespace", then "empty"
    /// again when folding would leave nothing (marks alone), then "invalid" when it
    /// begins with a combining mark (Mn, Mc or Me).
    QString displayShortcut(const QString& text) const;
    /// The folded, lower-cased lookup form of the validated shortcut. Throws as displayShortcut().
    QString normalizedShortcut(const QString& text) const;
};

/// One clip's expansion shortcut.
struct ExpansionShortcutAssignment {
    /// Validates `shortcut` into its display form and folds `normalizedShortcut`
    /// (or, when absent, the display form) into the lookup form, so no caller can
    /// store a form the rules reject. Throws the validator's PrivacySafeError.
    ExpansionShortcutAssignment(ExpansionShortcutAssignmentID id, ClipID clipID, const QString& shortcut,
                                const std::optional<QString>& normalizedShortcut, bool isEnabled, Date createdAt,
                                Date updatedAt, std::optional<Date> lastExpandedAt = std::nullopt,
                                const ExpansionShortcutValidator& validator = {});

    ExpansionShortcutAssignmentID id;
    ClipID clipID;
    /// As typed, trimmed and validated.
    QString shortcut;
    /// The folded form used for lookups and matching.
    QString normalizedShortcut;
    bool isEnabled;
    Date createdAt;
    Date updatedAt;
    std::optional<Date> lastExpandedAt;

    /// What the user types to expand, such as "`sig" or "sig` or sig Space";
    /// none when disabled or when no enabled delimiter applies. The global
    /// expansion switch plays no part.
    std::optional<QString> safeBadgeDisplay(const TextExpansionPreferences& preferences) const;

    QJsonObject toJson() const;
    /// Takes the stored texts as they are, without validation. Throws json::DecodingError.
    static ExpansionShortcutAssignment fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const ExpansionShortcutAssignment&, const ExpansionShortcutAssignment&) = default;

private:
    struct Unchecked {};
    ExpansionShortcutAssignment(Unchecked, ExpansionShortcutAssignmentID id, ClipID clipID, QString shortcut,
                                QString normalizedShortcut, bool isEnabled, Date createdAt, Date updatedAt,
                                std::optional<Date> lastExpandedAt);
};

/// A successful match of typed text against the assignments.
struct TextExpansionMatch {
    ExpansionShortcutAssignment assignment;
    ExpansionDelimiterKind delimiter;
    /// Code points of the matched sequence (shortcut plus trigger key or space) as typed: one a key,
    /// and one a Backspace, which deletes them before pasting.
    qsizetype typedSequenceLength;
    /// The matched sequence as typed, and what was typed before it since the buffer last
    /// emptied; empty where the matcher alone made the match. Deletion counts from them
    /// where the application's Backspace removes more than a code point.
    QString typedSequence = {};
    QString typedBefore = {};

    friend bool operator==(const TextExpansionMatch&, const TextExpansionMatch&) = default;
};

} // namespace tovarine
