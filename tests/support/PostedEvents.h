#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

#include <memory>

namespace tovarine::test {

/// Turns the event loop until a marker posted to the main thread now has been
/// delivered. It goes at the lowest priority the toolkit uses (that of a widget's
/// repaint), so the calls and events posted there before it, from any thread,
/// have all been delivered by then. False when it had not been after `timeoutMs`.
inline bool waitForPostedEvents(int timeoutMs = 15000)
{
    class Marker final : public QObject {
    public:
        explicit Marker(std::shared_ptr<bool> delivered)
            : m_delivered(std::move(delivered))
        {
        }

        bool event(QEvent* event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            *m_delivered = true;
            deleteLater();
            return true;
        }

    private:
        // Shared: a marker delivered after a timed-out wait must not write to a gone frame.
        std::shared_ptr<bool> m_delivered;
    };

    const auto delivered = std::make_shared<bool>(false);
    auto* marker = new Marker(delivered);
    QCoreApplication::postEvent(marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return QTest::qWaitFor([&delivered] { return *delivered; }, timeoutMs);
}

} // namespace tovarine::test
