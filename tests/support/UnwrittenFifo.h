#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine::test {

/// A FIFO no program writes to. A watchdog opens its writing end after 60 s, and from
/// then on every 20 ms until the FIFO goes away, so readers stuck on it (a drawing may
/// try again and again) are let go and the test can say it waited instead of hanging.
/// Only a stuck reader lasts that long: a test that reads nothing from the FIFO may take
/// seconds on a busy machine, and must not be taken for one that waited.
class UnwrittenFifo {
public:
    explicit UnwrittenFifo(QString path)
        : m_path(std::move(path))
    {
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            auto wait = std::chrono::milliseconds(60'000);
            while (!m_ended.wait_for(lock, wait, [this] { return m_done; })) {
                m_released = true;
                wait = std::chrono::milliseconds(20);
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~UnwrittenFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_watchdog.join();
    }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool made() const { return m_made; }
    const QString& path() const { return m_path; }
    /// Whether the watchdog had to let a reader go.
    bool released() const { return m_released.load(); }

private:
    QString m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};

} // namespace tovarine::test
