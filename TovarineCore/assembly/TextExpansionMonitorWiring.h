#pragma once

#include "platform/TextExpansionMonitor.h"

namespace tovarine {

class ExpansionShortcutAssignmentRepository;
class TextExpansionDispatching;
class TextExpansionMatching;
class TextExpansionPreferenceStoring;

/// The keyboard monitor's services over the ones the container holds: the preferences
/// reloaded from their store at each call, the matcher looking each candidate code up
/// among the enabled assignments, and the expansion. The referenced objects outlive
/// every copy of the result.
TextExpansionMonitorServices textExpansionMonitorServices(const TextExpansionPreferenceStoring& preferenceStore,
                                                          ExpansionShortcutAssignmentRepository& assignments,
                                                          const TextExpansionMatching& matcher,
                                                          TextExpansionDispatching& dispatcher);

} // namespace tovarine
