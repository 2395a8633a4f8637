#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovarine::bench {

/// Watches one widget for the first paint that counts once armed: a paint counts when
/// `counts` (asked as it arrives) says what is about to be drawn is worth showing.
/// A change of what the widget shows after that paint asks for another one.
class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(
        QWidget& target, std::function<bool()> counts = [] { return true; })
        : m_target(target)
        , m_counts(std::move(counts))
    {
        m_target.installEventFilter(this);
    }

    ~FirstPaintProbe() override { m_target.removeEventFilter(this); }

    FirstPaintProbe(const FirstPaintProbe&) = delete;
    FirstPaintProbe& operator=(const FirstPaintProbe&) = delete;

    /// Forgets earlier paints.
    void arm()
    {
        m_armed = true;
        m_painted = false;
        m_region = QRegion();
    }

    /// What the widget shows changed: a paint before now no longer counts.
    void invalidate()
    {
        if (m_painted) {
            m_painted = false;
            m_armed = true;
        }
    }

    bool painted() const { return m_painted; }
    /// What the counted paint covered.
    const QRegion& region() const { return m_region; }

    /// Runs the event loop until `ready` holds and a counted paint has been delivered
    /// since the last change (the loop's turn that painted it included); throws after
    /// `limitMilliseconds`.
    void waitForPaint(
        const std::function<bool()>& ready = [] { return true; }, int limitMilliseconds = 20'000)
    {
        const QDeadlineTimer deadline(limitMilliseconds);
        // Wakes the waiting loop now and then, so a paint that never comes ends the wait.
        QTimer wake;
        wake.start(50);
        while (!m_painted || !ready()) {
            if (deadline.hasExpired())
                throw std::runtime_error("the awaited paint never came");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_target && event->type() == QEvent::Paint && m_armed && !m_painted && m_counts()) {
            m_painted = true;
            m_armed = false;
            m_region = static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget& m_target;
    std::function<bool()> m_counts;
    bool m_armed = false;
    bool m_painted = false;
    QRegion m_region;
};

/// Watches every widget of one window for paints and keeps the time of the last, in
/// milliseconds on `clock`: what a window costs until it stops drawing, not only until
/// it first shows something. Filters the whole application while it lives.
class LastPaintProbe final : public QObject {
public:
    LastPaintProbe(QWidget& window, const QElapsedTimer& clock)
        : m_window(&window)
        , m_clock(clock)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~LastPaintProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    LastPaintProbe(const LastPaintProbe&) = delete;
    LastPaintProbe& operator=(const LastPaintProbe&) = delete;

    /// Forgets earlier paints.
    void arm()
    {
        m_lastPaint = -1;
        m_exposedAt = -1;
    }
    /// When the window was first exposed (mapped) since `arm`; -1 before that.
    double exposedAt() const { return m_exposedAt; }
    /// The class of the widget the last paint was for, and of the nearest of the
    /// application's own widgets around it: where to look when it comes late.
    const std::string& lastPainted() const { return m_lastPainted; }

    /// Runs the event loop until `ready` holds, a paint has come since `arm` and none for
    /// `quietMilliseconds` after it; returns that last paint's time. Throws after `limitMilliseconds`.
    double waitForLastPaint(
        const std::function<bool()>& ready = [] { return true; }, int quietMilliseconds = 300,
        int limitMilliseconds = 20'000)
    {
        const QDeadlineTimer deadline(limitMilliseconds);
        QTimer wake;
        wake.start(10);
        while (m_lastPaint < 0 || !ready() || milliseconds() - m_lastPaint < quietMilliseconds) {
            if (deadline.hasExpired())
                throw std::runtime_error("the window never stopped painting");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return m_lastPaint;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_exposedAt < 0 && m_window && watched == m_window->windowHandle() &&
            m_window->windowHandle()->isExposed())
            m_exposedAt = milliseconds();
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_lastPaint = milliseconds();
            m_lastPainted = watched->metaObject()->className();
            // The nearest of the application's own widgets around it tells which part it is.
            for (const QObject* around = watched->parent(); around; around = around->parent()) {
                if (around->metaObject()->className()[0] != 'Q') {
                    m_lastPainted += std::string(" in ") + around->metaObject()->className();
                    break;
                }
            }
        }
        return false;
    }

private:
    double milliseconds() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    QPointer<QWidget> m_window;
    const QElapsedTimer& m_clock;
    double m_lastPaint = -1;
    double m_exposedAt = -1;
    std::string m_lastPainted;
};

} // namespace tovarine::bench
