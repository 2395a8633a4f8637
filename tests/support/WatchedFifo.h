#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine::test {

/// A FIFO no program writes to, and a watch on whoever opens it. Every completed open
/// of it is seen (inotify's IN_OPEN, queued by the opener's own call, so it is there to
/// read as soon as the call that opened returns). A reader stuck in its open is let go:
/// a thread keeps trying the writing end without blocking, which succeeds only while a
/// reader waits there; that open ends the reader's wait (it then reads an empty file)
/// and is itself seen, so the verdict never rests on how long anything took.
class WatchedFifo final {
public:
    explicit WatchedFifo(QString path)
        : m_path(std::move(path))
        , m_encoded(QFile::encodeName(m_path))
    {
        m_made = ::mkfifo(m_encoded.constData(), 0600) == 0;
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_watching = m_made && m_inotify >= 0 && ::inotify_add_watch(m_inotify, m_encoded.constData(), IN_OPEN) >= 0;
        m_releaser = std::thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_ended.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_done; })) {
                const int fd = ::open(m_encoded.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
            }
        });
    }
    ~WatchedFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_releaser.join();
        if (m_inotify >= 0)
            ::close(m_inotify);
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    /// The FIFO exists and every open of it is watched.
    bool made() const { return m_made && m_watching; }
    const QString& path() const { return m_path; }

    /// Whether anything opened the FIFO since it was made.
    bool opened()
    {
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t length = ::read(m_inotify, events, sizeof events);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN)
                    m_opened = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opened || m_released.load();
    }

private:
    QString m_path;
    QByteArray m_encoded;
    bool m_made = false;
    bool m_watching = false;
    int m_inotify = -1;
    bool m_opened = false;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_releaser;
};

} // namespace tovarine::test
