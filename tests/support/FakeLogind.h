#pragma once

#include <QString>

#include <memory>

namespace tovarine::test {

/// Owns logind's name on the test session's bus while it lives and sends its
/// PrepareForSleep signal when told.
class FakeLogind final {
public:
    FakeLogind();
    ~FakeLogind();

    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    /// The session bus's address, for the code under test to connect to.
    static QString sessionBusAddress();
    /// Whether it owns "org.freedesktop.login1".
    bool serving() const;
    /// Sends PrepareForSleep(goingToSleep) and waits until the bus has it.
    void prepareForSleep(bool goingToSleep);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace tovarine::test
