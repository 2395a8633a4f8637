#pragma once

#include "HostKit/WakeSource.h"

#include <functional>
#include <memory>

namespace tovarine::test {

/// A wake source the test fires by hand. `wake()` does nothing before `start`.
class FakeWakeSource final : public hostkit::WakeSource {
public:
    void start(std::function<void()> onWake) override { *m_onWake = std::move(onWake); }

    /// What lets the test fire the source after it was handed away.
    std::shared_ptr<std::function<void()>> trigger() const { return m_onWake; }

private:
    std::shared_ptr<std::function<void()>> m_onWake = std::make_shared<std::function<void()>>();
};

} // namespace tovarine::test
