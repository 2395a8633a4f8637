#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

namespace tovarine::test {

/// The desktop portal's Email interface, served on the session bus under the portal's
/// name from a thread of its own while this object lives: it records the body of each
/// request and answers as told.
class FakeEmailPortal final {
public:
    enum class Reply {
        /// Response 0: the message was opened.
        Compose,
        /// Response 1: the user cancelled.
        Cancel,
        /// Response 2: the portal gave up.
        Fail,
        /// The call itself fails with a bus error.
        Error,
    };

    explicit FakeEmailPortal(Reply reply = Reply::Compose);
    ~FakeEmailPortal();

    FakeEmailPortal(const FakeEmailPortal&) = delete;
    FakeEmailPortal& operator=(const FakeEmailPortal&) = delete;

    /// Whether it owns the portal's name.
    bool serving() const;
    /// The "body" option of each request, in order.
    QStringList bodies() const;
    /// Questions about the interface's version wait, unanswered, until `release`.
    void hold();
    void release();
    /// How many questions about the interface's version the bus connection named
    /// `caller` (its unique name) has asked, held or not. Every program on the bus
    /// that watches the portal asks when its name changes owner, so only a caller's
    /// own count says anything of that caller.
    int questionsFrom(const QString& caller) const;
    /// Calls the portal over this program's session bus connection and waits for the
    /// answer without turning the event loop; false when none came. The portal takes
    /// calls in the order sent, and the bus keeps the order of what it passes to us:
    /// everything this program sent the portal before has then arrived, and what
    /// the bus sent this program before the answer waits in the event queue.
    bool roundTrip();

    /// What the serving thread shares with this object.
    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace tovarine::test
