/*
 * Asks the desktop portal over D-Bus to open an email draft with a given body, and reports to the
 * caller how that ended. `compose` starts a worker thread per request, where `runRequest` makes
 * the call and then turns a private GLib main context until the portal responds, its name vanishes
 * or the request is cancelled. The outcome travels back as a call queued to the application
 * object, so the callback runs on the main thread. Whether the portal has the interface at all is
 * tracked separately through Qt's D-Bus classes, and `isAvailable` just reads the latest result
 * without blocking.
 */
#include "HostKit/EmailComposer.h"

#include "HostKit/linux/GLibHandles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <thread>

#include <gio/gio.h>

namespace tovarine::hostkit {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kEmailInterface = "org.freedesktop.portal.Email";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Bounds only the method call that opens the request. The wait for the user's answer afterwards
// has no time limit and ends by response, vanished portal or cancel.
constexpr int kComposeCallTimeoutMs = 30000;

/// A fresh main context, the calling thread's default while this lives, so that the
/// bus delivers this request's signals here and nowhere else.
class ThreadContext final {
public:
    ThreadContext()
        : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
    }
    ~ThreadContext()
    {
        // Popping must happen on the thread that pushed, so this object has to stay a local of
        // that thread.
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    GMainContext* get() const { return m_context; }

private:
    // Owned; the reference from `g_main_context_new` is released in the destructor.
    GMainContext* m_context;
};

/// What the portal said about one request.
struct Answer {
    bool responded = false;
    // Starts at a value that maps to `Failed`; only 0 and 1 mean anything else.
    guint32 code = 2;
    bool portalGone = false;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data)
{
    auto* answer = static_cast<Answer*>(data);
    // A response of another shape is ignored, so the request goes on waiting.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    g_variant_get(parameters, "(u@a{sv})", &answer->code, nullptr);
    answer->responded = true;
}

void onPortalVanished(GDBusConnection*, const gchar*, gpointer data)
{
    static_cast<Answer*>(data)->portalGone = true;
}

// Has no work of its own: its source exists to wake the blocking iteration in `runRequest`, whose
// loop condition then sees the cancel.
gboolean onCancelled(GCancellable*, gpointer)
{
    return G_SOURCE_REMOVE;
}

/// A subscription to the Response signal of one request object.
class ResponseSubscription final {
public:
    // GLib ties the subscription to the thread-default context of this moment, so a
    // `ThreadContext` must already exist. `answer` is written from `onResponse` and must outlive
    // the subscription.
    ResponseSubscription(GDBusConnection* bus, const QByteArray& path, Answer* answer)
        : m_bus(bus)
        , m_id(g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", path.constData(),
                                                  nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onResponse, answer, nullptr))
    {
    }
    ~ResponseSubscription() { g_dbus_connection_signal_unsubscribe(m_bus, m_id); }
    ResponseSubscription(const ResponseSubscription&) = delete;
    ResponseSubscription& operator=(const ResponseSubscription&) = delete;

private:
    // Borrowed: the caller keeps the connection alive longer than this object.
    GDBusConnection* m_bus;
    guint m_id;
};

// Atomic because several workers may take a token at once; different tokens keep their request
// paths apart.
std::atomic<quint64> g_nextToken{1};

/// Runs one request to its end on the calling thread; none when cancelled.
std::optional<EmailComposer::Outcome> runRequest(const QByteArray& body, GCancellable* cancellable)
{
    // Declared first so that it is destroyed last, after the subscription and the connection
    // reference that were made under it.
    const ThreadContext context;
    GError* rawError = nullptr;
    const glib::ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &rawError));
    const glib::ErrorPtr busError(rawError);
    if (!bus)
        return EmailComposer::Outcome::Failed;

    // The portal names the request object after our connection and a token we choose,
    // so its answer can be awaited from before the call, which it may answer first.
    QByteArray sender = QByteArray(g_dbus_connection_get_unique_name(bus.get())).mid(1);
    // For example, the unique name ":1.42" loses its colon and becomes "1_42", so the first
    // request is expected at ".../request/1_42/tovarine_1".
    sender.replace('.', '_');
    const QByteArray token = "tovarine_" + QByteArray::number(g_nextToken++);
    const QByteArray expectedPath = "/org/freedesktop/portal/desktop/request/" + sender + '/' + token;

    Answer answer;
    auto subscription = std::make_unique<ResponseSubscription>(bus.get(), expectedPath, &answer);
    const guint watch = g_bus_watch_name_on_connection(bus.get(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       onPortalVanished, &answer, nullptr);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.constData()));
    g_variant_builder_add(&options, "{sv}", "body", g_variant_new_string(body.constData()));
    // `g_variant_new` consumes the builder and the call consumes the resulting floating variant,
    // so neither is freed here. The empty string is the parent window, meaning none is given.
    const glib::VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), kPortalName, kPortalPath, kEmailInterface, "ComposeEmail", g_variant_new("(sa{sv})", "", &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kComposeCallTimeoutMs, cancellable, &rawError));
    const glib::ErrorPtr callError(rawError);

    std::optional<EmailComposer::Outcome> outcome;
    if (!reply) {
        outcome = EmailComposer::Outcome::Failed;
    } else {
        const gchar* handle = nullptr;
        g_variant_get(reply.get(), "(&o)", &handle);
        // Older portals choose the object's path themselves.
        if (expectedPath != handle) {
            subscription.reset();
            subscription = std::make_unique<ResponseSubscription>(bus.get(), QByteArray(handle), &answer);
        }
        // Attached to this thread's context because the cancel comes from another thread while the
        // iteration below may be blocked with nothing else to wake it.
        GSource* cancelled = g_cancellable_source_new(cancellable);
        g_source_set_callback(cancelled, G_SOURCE_FUNC(onCancelled), nullptr, nullptr);
        g_source_attach(cancelled, context.get());
        while (!answer.responded && !answer.portalGone && !g_cancellable_is_cancelled(cancellable))
            g_main_context_iteration(context.get(), TRUE);
        g_source_destroy(cancelled);
        g_source_unref(cancelled);
        // The order decides ties: a cancel beats an answer, and an answer that arrived beats the
        // portal vanishing after it.
        if (g_cancellable_is_cancelled(cancellable))
            outcome.reset();
        else if (!answer.responded)
            outcome = EmailComposer::Outcome::Failed;
        else
            outcome = answer.code == 0   ? EmailComposer::Outcome::Composed
                      : answer.code == 1 ? EmailComposer::Outcome::Cancelled
                                         : EmailComposer::Outcome::Failed;
    }
    // Both registrations hold a pointer to `answer`, so they are ended before it goes out of
    // scope.
    g_bus_unwatch_name(watch);
    subscription.reset();
    // A cancel during the call itself leaves no reply and `Failed` in `outcome`; this turns that
    // into none, so nothing is delivered.
    if (g_cancellable_is_cancelled(cancellable))
        return std::nullopt;
    return outcome;
}

/// Whether the portal offers the Email interface, asked without waiting when made and
/// again whenever the portal's name changes owner; answers to older questions are dropped.
class AvailabilityWatch final : public QObject {
public:
    AvailabilityWatch()
    {
        // The first use of the session bus connects and waits for the bus's hello: a
        // worker waits for it, so the program's start does not; the watch begins after.
        m_connecting = std::thread([this] {
            QDBusConnection::sessionBus();
            QMetaObject::invokeMethod(
                this, [this] { begin(); }, Qt::QueuedConnection);
        });
    }
    // The worker uses `this`, so it must end before the members go. A `begin` still queued is
    // dropped when the QObject is destroyed.
    ~AvailabilityWatch() override { m_connecting.join(); }
    AvailabilityWatch(const AvailabilityWatch&) = delete;
    AvailabilityWatch& operator=(const AvailabilityWatch&) = delete;

    bool available() const { return m_available; }

private:
    void begin()
    {
        m_bus = QDBusConnection::sessionBus();
        m_owner = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kPortalName), m_bus,
                                                        QDBusServiceWatcher::WatchForOwnerChange);
        connect(m_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { ask(); });
        ask();
    }

    void ask()
    {
        // Unavailable until the new owner has answered, even if the previous one had the
        // interface.
        m_available = false;
        // If the owner changes while question 1 is pending, question 2 is asked; the reply to 1
        // then finds 1 != 2 and leaves `m_available` alone.
        const quint64 question = ++m_question;
        if (!m_bus.isConnected())
            return;
        QDBusMessage get =
            QDBusMessage::createMethodCall(QString::fromLatin1(kPortalName), QString::fromLatin1(kPortalPath),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        // The version number is never looked at: a reply without error is enough to show that the
        // interface exists.
        get << QString::fromLatin1(kEmailInterface) << QStringLiteral("version");
        auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (question == m_question)
                m_available = !call->isError();
        });
    }

    // An unconnected placeholder until `begin` replaces it.
    QDBusConnection m_bus{QString()};
    std::unique_ptr<QDBusServiceWatcher> m_owner;
    std::thread m_connecting;
    bool m_available = false;
    quint64 m_question = 0;
};

class PortalEmailComposer final : public EmailComposer {
public:
    ~PortalEmailComposer() override
    {
        // All are cancelled before the first join, so the workers wind down together instead of
        // one after another.
        for (Request& request : m_requests)
            g_cancellable_cancel(request.cancellable.get());
        for (Request& request : m_requests)
            request.thread.join();
    }

    bool isAvailable() override { return m_availability.available(); }

    void compose(const QString& body, QObject* context, std::function<void(Outcome)> done) override
    {
        reapFinished();
        // Built here, on the main thread: the worker only copies the guard, which is
        // read again on the main thread when the answer is delivered.
        auto deliver = [guard = QPointer<QObject>(context), done = std::move(done)](Outcome outcome) {
            if (guard)
                done(outcome);
        };
        // The body is passed on as a zero-terminated string and would be cut at the null. The
        // failure is queued, so `done` is not called from inside `compose`.
        if (body.contains(QChar::Null)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [deliver] { deliver(Outcome::Failed); }, Qt::QueuedConnection);
            return;
        }
        // The cancellable must be set before the thread starts, since the worker gets raw pointers
        // to it and to the flag; the entry therefore stays in the list until its thread is joined.
        Request& request = m_requests.emplace_back();
        request.cancellable.reset(g_cancellable_new());
        request.thread = std::thread([text = body.toUtf8(), cancellable = request.cancellable.get(),
                                      finished = &request.finished, deliver = std::move(deliver)] {
            if (const std::optional<Outcome> outcome = runRequest(text, cancellable)) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [deliver, answer = *outcome] { deliver(answer); },
                    Qt::QueuedConnection);
            }
            // Stored last, so a reaper that sees it joins a thread with nothing left but to
            // return.
            finished->store(true);
        });
    }

private:
    struct Request {
        glib::ObjectPtr<GCancellable> cancellable;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void reapFinished()
    {
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            if (it->finished.load()) {
                // Erasing an entry whose thread is still joinable would terminate the program.
                it->thread.join();
                it = m_requests.erase(it);
            } else {
                ++it;
            }
        }
    }

    AvailabilityWatch m_availability;
    // A list, so that a request's flag keeps its address while others come and go.
    std::list<Request> m_requests;
};

} // namespace

// The creating thread needs a running event loop: until it handles the queued `begin` and the
// portal's reply, `isAvailable` returns false.
std::unique_ptr<EmailComposer> createEmailComposer()
{
    return std::make_unique<PortalEmailComposer>();
}

} // namespace tovarine::hostkit
