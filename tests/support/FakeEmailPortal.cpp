/*
 * Runs a small D-Bus service on its own thread and GLib main context, so it can answer while the
 * test's thread blocks in a Qt call. The constructor starts the thread and waits until the bus
 * name is won or lost, or the connection fails; the destructor answers what is held, stops the
 * loop and joins. Incoming calls reach one handler, which counts version questions by caller and
 * records request bodies. The mutex guards what both threads change, while `reply`, `context` and
 * `loop` are set before the thread starts and stay put until it has ended.
 */
#include "support/FakeEmailPortal.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

#include <condition_variable>
#include <mutex>

#include <gio/gio.h>

namespace tovarine::test {

namespace {

// GDBus checks a call's arguments against this signature before the handler runs, so the handler
// can unpack them without testing their types.
constexpr const char* kIntrospection = "<node>"
                                       " <interface name='org.freedesktop.portal.Email'>"
                                       "  <method name='ComposeEmail'>"
                                       "   <arg type='s' name='parent_window' direction='in'/>"
                                       "   <arg type='a{sv}' name='options' direction='in'/>"
                                       "   <arg type='o' name='handle' direction='out'/>"
                                       "  </method>"
                                       "  <property name='version' type='u' access='read'/>"
                                       " </interface>"
                                       "</node>";

// A call of the tests' own beside the portal's interface: answered at once, in turn
// with the questions, so its answer marks all that the same caller sent before.
constexpr const char* kMarkerPath = "/org/freedesktop/portal/desktop";
constexpr const char* kMarkerInterface = "org.tovarine.test.Marker";
constexpr const char* kMarkerIntrospection = "<node>"
                                             " <interface name='org.tovarine.test.Marker'>"
                                             "  <method name='Mark'/>"
                                             " </interface>"
                                             "</node>";

} // namespace

// The serving thread and the GDBus callbacks hold raw pointers to this, so it has to live until
// the destructor has joined the thread.
struct FakeEmailPortal::State {
    Reply reply;
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Set once the outcome of the start is known, good or bad; the constructor waits for this and
    // not for `serving`, which may stay false.
    bool started = false;
    bool serving = false;
    bool holding = false;
    /// The questions asked, by the caller's unique name.
    QHash<QString, int> questions;
    // Each entry still owes its caller an answer. GDBus hands the invocation over to the handler,
    // and returning a value or an error is what gives it up.
    QList<GDBusMethodInvocation*> held;
    QStringList bodies;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
};

namespace {

using State = FakeEmailPortal::State;

// Gives version 4 in the shape each Properties method needs: a single variant for Get, a
// dictionary of names to variants for GetAll. Any other method gets a read-only error, so no
// invocation is left without an answer.
void answerVersion(GDBusMethodInvocation* invocation)
{
    const gchar* method = g_dbus_method_invocation_get_method_name(invocation);
    if (g_strcmp0(method, "Get") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(4)));
    } else if (g_strcmp0(method, "GetAll") == 0) {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&all, "{sv}", "version", g_variant_new_uint32(4));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.PropertyReadOnly",
                                                   "read-only");
    }
}

/// Answers the questions held back, on the serving thread.
gboolean answerHeld(gpointer data)
{
    auto* state = static_cast<State*>(data);
    QList<GDBusMethodInvocation*> held;
    {
        // Swapping the list out under the lock means each invocation is answered once, and the
        // answers themselves go out with the mutex free.
        const std::lock_guard lock(state->mutex);
        held.swap(state->held);
    }
    for (GDBusMethodInvocation* invocation : held)
        answerVersion(invocation);
    return G_SOURCE_REMOVE;
}

/// Without a property getter GDBus hands the Properties calls here too, so that an
/// answer can be held back without blocking the serving thread.
void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar* interface, const gchar*,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* state = static_cast<State*>(data);
    if (g_strcmp0(interface, "org.freedesktop.DBus.Properties") == 0) {
        {
            // Counting and the test of `holding` share one lock. A question therefore either joins
            // `held` before `release` clears the flag, and is picked up by the `answerHeld` that
            // follows, or finds the flag cleared and is answered below.
            const std::lock_guard lock(state->mutex);
            ++state->questions[QString::fromUtf8(sender)];
            if (state->holding) {
                state->held.append(invocation);
                return;
            }
        }
        answerVersion(invocation);
        return;
    }
    GVariant* options = nullptr;
    const gchar* parent = nullptr;
    // The `&` borrows the parent string from `parameters`, while the `@` yields a reference to the
    // options that has to be dropped further down.
    g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
    const gchar* body = "";
    const gchar* token = "t";
    // A lookup leaves its target alone when the key is missing, so an absent body counts as empty
    // text and an absent token as "t".
    g_variant_lookup(options, "body", "&s", &body);
    g_variant_lookup(options, "handle_token", "&s", &token);
    {
        const std::lock_guard lock(state->mutex);
        state->bodies.append(QString::fromUtf8(body));
    }
    // The portal's convention lets a caller work out the request path beforehand: its unique name
    // without the colon, dots turned into underscores, then its token. A caller ":1.42" with token
    // "t" gets "/org/freedesktop/portal/desktop/request/1_42/t".
    QByteArray caller = QByteArray(sender).mid(1);
    caller.replace('.', '_');
    const QByteArray handle = "/org/freedesktop/portal/desktop/request/" + caller + '/' + token;
    // `body` and `token` point into the options, so these can be dropped now that both have been
    // copied.
    g_variant_unref(options);

    // The body is already recorded here, so a request that ends in a bus error shows up in
    // `bodies` as well.
    if (state->reply == FakeEmailPortal::Reply::Error) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed", "refused");
        return;
    }
    // The handle is sent ahead of the signal on the same connection, so the caller learns its
    // request path before the response arrives.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.constData()));
    const guint32 code = state->reply == FakeEmailPortal::Reply::Compose  ? 0
                         : state->reply == FakeEmailPortal::Reply::Cancel ? 1
                                                                          : 2;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // Addressed to the caller alone, on the path just returned, with an empty result dictionary.
    g_dbus_connection_emit_signal(connection, sender, handle.constData(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
}

void onMark(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
            GDBusMethodInvocation* invocation, gpointer)
{
    // A null value is sent as an empty tuple, which is the reply of a method without out
    // arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer data)
{
    auto* state = static_cast<State*>(data);
    const std::lock_guard lock(state->mutex);
    state->serving = true;
    state->started = true;
    state->changed.notify_all();
}

// GDBus also calls this when the name could not be had in the first place, for example because
// another connection owns it. Setting `started` here keeps the constructor from waiting forever in
// that case.
void onNameLost(GDBusConnection*, const gchar*, gpointer data)
{
    auto* state = static_cast<State*>(data);
    const std::lock_guard lock(state->mutex);
    state->serving = false;
    state->started = true;
    state->changed.notify_all();
}

void serve(State* state)
{
    // GDBus delivers method calls and name callbacks to the context that is the thread's default
    // at registration, so this push has to come before them. Without it they would go to the
    // default main context, which this thread does not run.
    g_main_context_push_thread_default(state->context);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A private connection rather than the process-wide shared one, so it has a unique name of its
    // own and can be closed at the end.
    GDBusConnection* connection =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    g_free(address);
    g_clear_error(&error);
    guint registration = 0;
    guint marker = 0;
    guint owner = 0;
    if (connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{onMethodCall, nullptr, nullptr, {}};
        registration = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                         node->interfaces[0], &vtable, state, nullptr, nullptr);
        // The registration keeps its own reference to the interface description, so the parsed
        // node can go at once.
        g_dbus_node_info_unref(node);
        GDBusNodeInfo* markerNode = g_dbus_node_info_new_for_xml(kMarkerIntrospection, nullptr);
        static const GDBusInterfaceVTable markerVtable{onMark, nullptr, nullptr, {}};
        marker = g_dbus_connection_register_object(connection, kMarkerPath, markerNode->interfaces[0], &markerVtable,
                                                   state, nullptr, nullptr);
        g_dbus_node_info_unref(markerNode);
        // Both objects are registered before the name is asked for, so a caller that reacts to the
        // name's new owner finds them in place.
        owner = g_bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                             onNameAcquired, onNameLost, state, nullptr);
        g_main_loop_run(state->loop);
        // Teardown runs in reverse: the name goes first, so new calls stop being routed here
        // before the objects disappear.
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(connection, marker);
        g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    } else {
        // Without a connection no name callback will come, so the constructor is woken from here
        // and `serving` stays false.
        const std::lock_guard lock(state->mutex);
        state->started = true;
        state->changed.notify_all();
    }
    g_main_context_pop_thread_default(state->context);
}

} // namespace

FakeEmailPortal::FakeEmailPortal(Reply reply)
    : m_state(std::make_shared<State>())
{
    // These fields are written without the lock because the thread that reads them does not exist
    // yet.
    m_state->reply = reply;
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    m_thread = std::thread(serve, m_state.get());
    std::unique_lock lock(m_state->mutex);
    // The condition is tested before the first sleep, so a thread that has already reported its
    // outcome is not missed.
    m_state->changed.wait(lock, [this] { return m_state->started; });
}

FakeEmailPortal::~FakeEmailPortal()
{
    release();
    // Quitting is queued on the serving context behind the work `release` has just queued at the
    // same priority, so held questions are taken up before the loop stops.
    g_main_context_invoke(
        m_state->context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        m_state->loop);
    // The thread uses the loop and the context until its last lines, so both are dropped after the
    // join.
    m_thread.join();
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

bool FakeEmailPortal::serving() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->serving;
}

void FakeEmailPortal::hold()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->holding = true;
}

void FakeEmailPortal::release()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
    }
    // This queues the answers for the serving thread and returns, possibly before they are sent.
    // The flag is cleared first, so no question can be held after the list has been emptied.
    g_main_context_invoke(m_state->context, answerHeld, m_state.get());
}

int FakeEmailPortal::questionsFrom(const QString& caller) const
{
    const std::lock_guard lock(m_state->mutex);
    // A caller that has asked nothing gives 0.
    return m_state->questions.value(caller);
}

bool FakeEmailPortal::roundTrip()
{
    const QDBusMessage mark = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QString::fromLatin1(kMarkerPath),
        QString::fromLatin1(kMarkerInterface), QStringLiteral("Mark"));
    // Blocks for at most 30 seconds; a timeout or an error reply has another message type and
    // gives false.
    return QDBusConnection::sessionBus().call(mark, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
}

QStringList FakeEmailPortal::bodies() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->bodies;
}

} // namespace tovarine::test
