#pragma once

namespace tovarine::hostkit {

/// Asks the display, once for the application's own connection, to send a held key's
/// repeats as presses alone, each press after the first without a release before it.
/// True when it does so; false where it cannot, or without a display: there a repeat
/// comes as a release and a press that carry the same time.
bool keyRepeatsComeAsPresses();

} // namespace tovarine::hostkit
