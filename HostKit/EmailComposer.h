#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tovarine::hostkit {

/// A new message in the user's mail program, through the desktop portal's Email
/// interface ("org.freedesktop.portal.Email") on the session bus. The text goes over
/// the bus, never onto a command line.
class EmailComposer {
public:
    enum class Outcome {
        /// The portal opened the message.
        Composed,
        /// The user turned it down in the portal's own dialog.
        Cancelled,
        /// The portal answered with an error, gave up, or went away.
        Failed,
    };

    virtual ~EmailComposer() = default;

    /// Whether the session bus offered the portal's Email interface when last asked:
    /// asked once without waiting, then again each time the portal's bus name changes
    /// owner. False until the first answer and on any failure. Never waits.
    virtual bool isAvailable() = 0;

    /// Asks the portal for a message with `body` as its text and returns at once. `done`
    /// runs once, on the main thread, with the outcome, unless `context` is gone by
    /// then. A bus string cannot hold U+0000: a body with one is refused (`Failed`)
    /// rather than cut there. Call on the main thread.
    virtual void compose(const QString& body, QObject* context, std::function<void(Outcome)> done) = 0;
};

/// The composer over the session bus (GIO). Destroying it abandons requests still
/// waiting for the portal's answer; their `done` never runs. Create and use it on the
/// main thread, whose event loop delivers the portal's availability.
std::unique_ptr<EmailComposer> createEmailComposer();

} // namespace tovarine::hostkit
