#pragma once

#include "model/Identifiers.h"
#include "model/UserClipCategory.h"

#include <QList>
#include <QString>

// The move-to-category picker and which single-key commands are live.
namespace tovarine {

/// One user category offered as a move target.
struct ClipCategoryMoveTargetViewState {
    /// `displayName` is stored redacted.
    ClipCategoryMoveTargetViewState(UserClipCategoryID id, const QString& displayName);
    /// The category's name, redacted.
    explicit ClipCategoryMoveTargetViewState(const UserClipCategory& category);

    UserClipCategoryID id;
    QString displayName;

    friend bool operator==(const ClipCategoryMoveTargetViewState&, const ClipCategoryMoveTargetViewState&) = default;
};

/// The move-to-category picker: the targets in the order given.
struct ClipCategoryMovePickerViewState {
    ClipID clipID;
    QList<ClipCategoryMoveTargetViewState> targets;

    friend bool operator==(const ClipCategoryMovePickerViewState&, const ClipCategoryMovePickerViewState&) = default;
};

/// The panel's situation when a single-key command arrives. Each derived command
/// is its flag, and false while settings, the rename sheet or the picker is shown.
struct SelectedClipShortcutAvailability {
    bool isSettingsShowing = false;
    bool isRenamePresented = false;
    bool isMoveCategoryPickerPresented = false;
    bool canOpenSelected = false;
    bool canSaveSelected = false;
    bool canMoveSelectedToCategory = false;
    bool canPinSelected = false;
    bool canRenameSelected = false;
    bool canGroupSelected = false;

    bool canOpenClip() const { return isUnblocked() && canOpenSelected; }
    bool canSaveClip() const { return isUnblocked() && canSaveSelected; }
    bool canMoveClipToCategory() const { return isUnblocked() && canMoveSelectedToCategory; }
    bool canPinOrUnpinClip() const { return isUnblocked() && canPinSelected; }
    bool canRenameClip() const { return isUnblocked() && canRenameSelected; }
    bool canGroupSelectedClips() const { return isUnblocked() && canGroupSelected; }

    friend bool operator==(const SelectedClipShortcutAvailability&, const SelectedClipShortcutAvailability&) = default;

private:
    bool isUnblocked() const { return !isSettingsShowing && !isRenamePresented && !isMoveCategoryPickerPresented; }
};

} // namespace tovarine
