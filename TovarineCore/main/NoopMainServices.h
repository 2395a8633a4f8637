#pragma once

#include "services/LocalClipCombineService.h"
#include "services/LocalTextExpansionAssignmentService.h"

// Stand-ins for the assignment and combine services where no store exists (the
// start-up fallback): reads answer empty, anything that would store or paste
// something new fails with its code.
namespace tovarine {

class NoopTextExpansionAssignmentService final : public TextExpansionAssignmentServicing {
public:
    std::optional<ExpansionShortcutAssignment> assignment(const ClipID&) override { return std::nullopt; }
    QHash<ClipID, ExpansionShortcutAssignment> assignments(const QList<ClipID>&) override { return {}; }
    /// Throws invalidState "assign-expansion-shortcut-unavailable".
    ExpansionShortcutAssignment assignShortcut(const QString& shortcut, const ClipID& clipID, Date at) override;
    /// Throws invalidState "update-expansion-shortcut-unavailable".
    ExpansionShortcutAssignment setAssignmentEnabled(const ClipID& clipID, bool isEnabled, Date at) override;
    void removeAssignment(const ClipID&) override {}
};

class NoopClipCombineService final : public ClipCombiningServicing {
public:
    /// Throws invalidState "combine-unavailable": succeeding would let the panel
    /// hide as if the clips had been pasted.
    void pasteCombinedText(const QList<ClipID>& ids) override;
    /// Throws invalidState "combine-unavailable".
    ClipMetadata createCombinedTextClip(const QList<ClipID>& ids) override;
    bool canCombine(const QList<ClipMetadata>&) const override { return false; }
};

} // namespace tovarine
