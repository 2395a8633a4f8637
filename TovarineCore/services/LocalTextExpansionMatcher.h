#pragma once

#include "model/ExpansionShortcut.h"
#include "model/TextExpansionPreferences.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Whether what the user just typed ends in an expansion code. Reads nothing but its
// arguments, changes nothing and never fails (a lookup's error passes through).
namespace tovarine {

class TextExpansionMatching {
public:
    /// The enabled assignment whose stored folded form is exactly the given one, or none.
    using EnabledAssignmentLookup = std::function<std::optional<ExpansionShortcutAssignment>(const QString&)>;

    virtual ~TextExpansionMatching() = default;

    /// The longest typed form (trigger key or space with the code, by the placement)
    /// that ends `typed` in whole typed characters: the code folded as stored, the
    /// delimiter as typed (case aside); of equal lengths the later-updated assignment
    /// wins. Its length counts the code points typed for it, one a key, so as many
    /// Backspaces remove it and nothing else. None while expansion is off or `typed` is empty.
    virtual std::optional<TextExpansionMatch> match(const QString& typed,
                                                    const QList<ExpansionShortcutAssignment>& assignments,
                                                    const TextExpansionPreferences& preferences) const = 0;
    /// The same answer without the list: looks up each code that an ending of `typed`
    /// could form (at most the longest code plus its delimiter). The store keeps each
    /// folded code once, so those are all the assignments that could match.
    virtual std::optional<TextExpansionMatch> match(const QString& typed, const EnabledAssignmentLookup& lookup,
                                                    const TextExpansionPreferences& preferences) const = 0;
};

class LocalTextExpansionMatcher final : public TextExpansionMatching {
public:
    std::optional<TextExpansionMatch> match(const QString& typed, const QList<ExpansionShortcutAssignment>& assignments,
                                            const TextExpansionPreferences& preferences) const override;
    std::optional<TextExpansionMatch> match(const QString& typed, const EnabledAssignmentLookup& lookup,
                                            const TextExpansionPreferences& preferences) const override;
};

} // namespace tovarine
