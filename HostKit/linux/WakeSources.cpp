/*
 * Tells a caller when the machine has resumed from sleep, by one of two sources behind the same
 * interface. The preferred one listens on D-Bus for logind's sleep signal; where logind cannot be
 * reached, a fallback watches for real-time clock jumps and measures how long the system was
 * suspended. Each source is built idle, and its `start()` hands it the callback. Signals and
 * descriptor notices then arrive through the event loop, so that loop must run for a wake to be
 * reported.
 */
#include "HostKit/WakeSource.h"

#include <QSocketNotifier>

#include "HostKit/linux/GLibHandles.h"

#include <gio/gio.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace tovarine::hostkit {

namespace {

constexpr auto kLogindName = "org.freedesktop.login1";

bool armClockSetNotice(int descriptor)
{
    itimerspec far{};
    clock_gettime(CLOCK_REALTIME, &far.it_value);
    // A century ahead: it never expires, it is only ever cancelled.
    far.it_value.tv_sec += 100LL * 365 * 24 * 3600;
    // The kernel honours cancel-on-set only for an absolute timer on a real-time clock, so both
    // flags are needed.
    return timerfd_settime(descriptor, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

qint64 nanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class LogindWakeSource final : public WakeSource {
public:
    explicit LogindWakeSource(glib::ObjectPtr<GDBusConnection> bus)
        : m_bus(std::move(bus))
    {
    }

    ~LogindWakeSource() override
    {
        // The subscription holds a raw `this`, so it must end with the object. Id 0 means
        // `start()` never subscribed.
        if (m_subscription != 0)
            g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    }

    LogindWakeSource(const LogindWakeSource&) = delete;
    LogindWakeSource& operator=(const LogindWakeSource&) = delete;

    void start(std::function<void()> onWake) override
    {
        // Stored before subscribing, so the first signal already finds it.
        m_onWake = std::move(onWake);
        // Delivered in this thread's GLib context, which Qt's event loop runs.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_bus.get(), kLogindName, "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &LogindWakeSource::onSignal, this, nullptr);
    }

private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer data)
    {
        // `g_variant_get` needs a matching format, so a signal of another shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean goingToSleep = TRUE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        auto* self = static_cast<LogindWakeSource*>(data);
        // logind sends true before sleep and false after resume; only false is a wake.
        if (!goingToSleep && self->m_onWake)
            self->m_onWake();
    }

    glib::ObjectPtr<GDBusConnection> m_bus;
    guint m_subscription = 0;
    std::function<void()> m_onWake;
};

/// The kernel's notice that the real-time clock jumped: a timerfd on CLOCK_REALTIME armed
/// far ahead with TFD_TIMER_CANCEL_ON_SET, which Linux cancels at each resume from
/// suspend as well as at each setting of the clock.
int clockSetNotice()
{
    const int descriptor = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (armClockSetNotice(descriptor))
        return descriptor;
    // Without an armed timer the descriptor would report nothing, so the caller gets -1, the same
    // as when none could be created.
    close(descriptor);
    return -1;
}

class ClockGapWakeSource final : public WakeSource {
public:
    ClockGapWakeSource(std::function<qint64()> suspendedTime, std::chrono::milliseconds threshold, int notice,
                       bool ownsNotice)
        : m_suspendedTime(std::move(suspendedTime))
        , m_threshold(std::chrono::duration_cast<std::chrono::nanoseconds>(threshold).count())
        , m_notice(notice)
        , m_ownsNotice(ownsNotice)
    {
    }

    ~ClockGapWakeSource() override
    {
        // The notifier goes before the descriptor closes, so it never watches a closed or reused
        // number.
        m_notifier.reset();
        if (m_ownsNotice && m_notice >= 0)
            close(m_notice);
    }

    ClockGapWakeSource(const ClockGapWakeSource&) = delete;
    ClockGapWakeSource& operator=(const ClockGapWakeSource&) = delete;

    void start(std::function<void()> onWake) override
    {
        // The baseline: time suspended before this call does not count towards a wake.
        m_last = m_suspendedTime();
        if (m_notice < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_notice, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, onWake = std::move(onWake)] {
            // A cancelled timerfd reads ECANCELED and stays readable until armed again.
            quint64 count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_notice, &count, sizeof count);
            // Armed again before the measurement, so a later clock change raises a new notice. If
            // arming fails, the descriptor stays readable and would fire without end, so watching
            // stops.
            if (m_ownsNotice && !armClockSetNotice(m_notice)) {
                m_notifier->setEnabled(false);
                return;
            }
            // A clock set by hand or by time sync is no wake: only time spent suspended is.
            const qint64 now = m_suspendedTime();
            const bool woke = now - m_last >= m_threshold;
            // The baseline moves even without a wake, so short gaps do not add up: with a 1000 ms
            // threshold, two separate gaps of 600 ms report nothing.
            m_last = now;
            if (woke)
                onWake();
        });
    }

private:
    std::function<qint64()> m_suspendedTime;
    qint64 m_threshold;
    qint64 m_last = 0;
    int m_notice;
    bool m_ownsNotice;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<WakeSource> createLogindWakeSource(const QString& busAddress)
{
    GError* rawError = nullptr;
    glib::ObjectPtr<GDBusConnection> bus;
    if (busAddress.isEmpty()) {
        bus.reset(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &rawError));
    } else {
        bus.reset(
            g_dbus_connection_new_for_address_sync(busAddress.toUtf8().constData(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &rawError));
    }
    const glib::ErrorPtr error(rawError);
    if (!bus)
        return nullptr;
    rawError = nullptr;
    // The bus itself is asked, for 2000 ms at most. An error or timeout leaves `owned` false,
    // which counts as logind being absent.
    const glib::VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kLogindName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &rawError));
    const glib::ErrorPtr callError(rawError);
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &owned);
    if (!owned)
        return nullptr;
    return std::make_unique<LogindWakeSource>(std::move(bus));
}

// The boot-time clock runs on during suspend and the monotonic one stops: 500 s against 440 s
// gives 60 s suspended.
qint64 suspendedNanoseconds()
{
    // Monotonic first: read the other way round, the time between the two reads would
    // count as a (negative) gap.
    const qint64 monotonic = nanoseconds(CLOCK_MONOTONIC);
    return nanoseconds(CLOCK_BOOTTIME) - monotonic;
}

std::unique_ptr<WakeSource> createClockGapWakeSource(std::function<qint64()> suspendedTime,
                                                     std::chrono::milliseconds threshold, int notice)
{
    // A negative `notice` makes the source create and later close its own timer; a descriptor
    // passed in is neither re-armed nor closed here.
    const bool own = notice < 0;
    return std::make_unique<ClockGapWakeSource>(std::move(suspendedTime), threshold, own ? clockSetNotice() : notice,
                                                own);
}

std::unique_ptr<WakeSource> createWakeSource()
{
    if (auto logind = createLogindWakeSource())
        return logind;
    return createClockGapWakeSource();
}

} // namespace tovarine::hostkit
