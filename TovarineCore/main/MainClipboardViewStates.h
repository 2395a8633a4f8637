#pragma once

#include "model/ClipMetadata.h"
#include "model/ExpansionShortcut.h"
#include "model/Identifiers.h"

#include <QString>

#include <optional>

// The small values the main view model publishes for the paste-recovery banner, the
// rename and expansion-shortcut sheets and the shortcut feedback capsule. Texts that
// may carry user data are redacted when a value is built.
namespace tovarine {

/// The copy-only offer shown after a paste failed for lack of the paste permission.
struct PasteRecoveryViewState {
    /// `message` is stored redacted.
    PasteRecoveryViewState(ClipID clipID, const QString& message);

    ClipID clipID;
    QString message;

    friend bool operator==(const PasteRecoveryViewState&, const PasteRecoveryViewState&) = default;
};

/// The rename sheet's subject.
struct ClipRenameViewState {
    explicit ClipRenameViewState(const ClipMetadata& clip);

    ClipID clipID;
    /// What the clip shows without a name of the user's: its display title.
    QString fallbackTitle;
    /// As stored, untrimmed; none when the user never named the clip.
    std::optional<QString> existingFriendlyTitle;

    friend bool operator==(const ClipRenameViewState&, const ClipRenameViewState&) = default;
};

/// The expansion-shortcut sheet's subject.
struct ExpansionShortcutEditorViewState {
    ExpansionShortcutEditorViewState(const ClipMetadata& clip, std::optional<ExpansionShortcutAssignment> assignment);

    ClipID clipID;
    QString clipTitle;
    std::optional<ExpansionShortcutAssignment> existingAssignment;

    /// "Edit Expansion Shortcut" for an existing assignment, else "Assign Expansion Shortcut".
    QString title() const;
    /// "Save" for an existing assignment, else "Assign".
    QString actionTitle() const;

    friend bool operator==(const ExpansionShortcutEditorViewState&, const ExpansionShortcutEditorViewState&) = default;
};

/// How a command key pressed in the studio ended.
enum class ShortcutFeedbackOutcome { Completed, Unavailable, Failed };

/// "completed", "unavailable", "failed".
QString rawValue(ShortcutFeedbackOutcome outcome);
/// Exactly one of the three texts, else none.
std::optional<ShortcutFeedbackOutcome> shortcutFeedbackOutcomeFromRawValue(QStringView text);

/// One transient feedback capsule; a newer feedback has a larger `id`.
struct ShortcutFeedbackViewState {
    /// `shortcut`, `message` and a present `guidance` are stored redacted.
    ShortcutFeedbackViewState(qint64 id, const QString& shortcut, const QString& message,
                              ShortcutFeedbackOutcome outcome, const std::optional<QString>& guidance);

    qint64 id;
    /// The key combination's display text.
    QString shortcut;
    QString message;
    /// A hint on what to do instead.
    std::optional<QString> guidance;
    ShortcutFeedbackOutcome outcome;

    friend bool operator==(const ShortcutFeedbackViewState&, const ShortcutFeedbackViewState&) = default;
};

} // namespace tovarine
