#pragma once

#include <QString>

namespace tovarine::hostkit {

/// From now on SIGTERM, SIGINT and SIGHUP end the application's event loop through
/// `QCoreApplication::exit(0)`, whatever the windows say, so `aboutToQuit` and the normal
/// exit run instead of the default sudden death (a logout would otherwise look like a
/// crash). Call once, on the main thread, after the application object exists. False,
/// with the reason in `error`, when the handlers could not be installed.
bool quitOnTerminationSignals(QString* error = nullptr);

} // namespace tovarine::hostkit
