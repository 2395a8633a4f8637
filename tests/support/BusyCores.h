#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tovarine::test {

/// One spinning thread per core for as long as this lives: the machine as busy as a
/// loaded desktop, for tests that must not depend on its speed.
class BusyCores final {
public:
    BusyCores()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace tovarine::test
