/*
 * Packs four services into three callables: one loads preferences, one matches typed text and one
 * expands a match. The match callable takes the preferences as an argument and does not load them,
 * so the caller passes in what the first one returned. The callables hold references only.
 */
#include "assembly/TextExpansionMonitorWiring.h"

#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"

namespace tovarine {

TextExpansionMonitorServices textExpansionMonitorServices(const TextExpansionPreferenceStoring& preferenceStore,
                                                          ExpansionShortcutAssignmentRepository& assignments,
                                                          const TextExpansionMatching& matcher,
                                                          TextExpansionDispatching& dispatcher)
{
    return {
        .loadPreferences = [&preferenceStore] { return preferenceStore.loadTextExpansionPreferences(); },
        .match =
            [&assignments, &matcher](const QString& typed, const TextExpansionPreferences& preferences) {
                // The matcher gets the lookup as a callback and queries the repository during the
                // match, so no copied list can go stale.
                return matcher.match(
                    typed,
                    [&assignments](const QString& normalizedShortcut) {
                        return assignments.enabledAssignment(normalizedShortcut);
                    },
                    preferences);
            },
        .expand = [&dispatcher](const TextExpansionMatch& match) { dispatcher.expand(match); },
    };
}

} // namespace tovarine
