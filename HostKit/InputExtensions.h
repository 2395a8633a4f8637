#pragma once

#include <QString>

namespace tovarine::hostkit {

/// The X server extensions that input automation needs: XTEST posts synthetic
/// keys, RECORD hears the keys typed into other clients.
struct InputExtensions {
    bool xtest = false;
    bool record = false;

    friend bool operator==(const InputExtensions&, const InputExtensions&) = default;
};

/// Asks the X server `displayName` (empty: `$DISPLAY`) over a connection of its
/// own, closed again before returning. No server to reach: both false.
InputExtensions probeInputExtensions(const QString& displayName);

/// The answer for the display this process's windows use, asked once on first use
/// and kept: a server's extensions do not change while it runs. Both false while
/// Qt does not run on "xcb" or no display is named. Any thread.
InputExtensions sessionInputExtensions();

} // namespace tovarine::hostkit
