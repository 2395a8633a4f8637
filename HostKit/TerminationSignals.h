#pragma once

#include <QString>

namespace tovarine::hostkit {

/// Catches SIGTERM, SIGINT and SIGHUP from now on and keeps each one until the event
/// loop can act on it, so a signal during the start is no sudden death (a logout would
/// otherwise look like a crash, with the store's lock taken and its files half-set-up).
/// One the program was started with ignored (nohup's SIGHUP) stays ignored.
/// Needs no application object: call it on the first line of `main`. Calling it again
/// does nothing. False, with the reason in `error`, when the handlers could not be
/// installed.
bool catchTerminationSignals(QString* error = nullptr);

/// From now on, and for every signal caught since `catchTerminationSignals`, the
/// three signals end the application's event loop through `QCoreApplication::exit(0)`,
/// whatever the windows say, so `aboutToQuit` and the normal exit run. A signal that
/// came before this call ends the loop as soon as it runs. Catches the signals first
/// when that was not done yet. Call once, on the main thread, after the application
/// object exists. False, with the reason in `error`, when there is no application
/// object or the handlers could not be installed.
bool quitOnTerminationSignals(QString* error = nullptr);

} // namespace tovarine::hostkit
