#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovarine::test {

/// Another X client on a thread of its own that types the letters a to z in turn, each
/// as soon as the server took the one before, as many as it was asked for.
class X11Typist final {
public:
    X11Typist();
    ~X11Typist();
    X11Typist(const X11Typist&) = delete;
    X11Typist& operator=(const X11Typist&) = delete;

    /// Types `keys` more at once.
    void type(qsizetype keys);
    /// Returns once every key asked for was taken by the server; false when it could not type.
    bool finish();
    /// What it typed; once finished.
    QString typed() const;
    /// Empty when `received` is exactly what it typed; else where they part, in words.
    QString differenceFrom(const QString& received) const;
    /// How many keys the server took so far.
    qsizetype count() const { return m_count; }
    bool failed() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_asked = 0;
    bool m_stopping = false;
    bool m_failed = false;
    QString m_typed;
    std::atomic<qsizetype> m_count = 0;
    std::thread m_thread;
};

} // namespace tovarine::test
