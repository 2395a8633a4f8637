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

    /// Whether the session bus offers the portal's Email interface now. Asks the bus and
    /// waits for its answer (at most about a second); false on any failure.
    virtual bool isAvailable() = 0;

    /// Asks the portal for a message with `body` as its text and returns at once. `done`
    /// runs once, on the main thread, with the outcome, unless `context` is gone by
    /// then. Call on the main thread.
    virtual void compose(const QString& body, QObject* context, std::function<void(Outcome)> done) = 0;
};

/// The composer over the session bus (GIO). Destroying it abandons requests still
/// waiting for the portal's answer; their `done` never runs.
std::unique_ptr<EmailComposer> createEmailComposer();

} // namespace tovarine::hostkit
