#include "support/FakeEmailPortal.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>

#include <gio/gio.h>

namespace tovarine::test {

namespace {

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

} // namespace

struct FakeEmailPortal::State {
    Reply reply;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool serving = false;
    bool holding = false;
    QStringList bodies;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
};

namespace {

using State = FakeEmailPortal::State;

void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* state = static_cast<State*>(data);
    GVariant* options = nullptr;
    const gchar* parent = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
    const gchar* body = "";
    const gchar* token = "t";
    g_variant_lookup(options, "body", "&s", &body);
    g_variant_lookup(options, "handle_token", "&s", &token);
    {
        const std::lock_guard lock(state->mutex);
        state->bodies.append(QString::fromUtf8(body));
    }
    QByteArray caller = QByteArray(sender).mid(1);
    caller.replace('.', '_');
    const QByteArray handle = "/org/freedesktop/portal/desktop/request/" + caller + '/' + token;
    g_variant_unref(options);

    if (state->reply == FakeEmailPortal::Reply::Error) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed", "refused");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.constData()));
    const guint32 code = state->reply == FakeEmailPortal::Reply::Compose  ? 0
                         : state->reply == FakeEmailPortal::Reply::Cancel ? 1
                                                                          : 2;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_emit_signal(connection, sender, handle.constData(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
}

GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                        gpointer data)
{
    auto* state = static_cast<State*>(data);
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [state] { return !state->holding; });
    return g_variant_new_uint32(4);
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer data)
{
    auto* state = static_cast<State*>(data);
    const std::lock_guard lock(state->mutex);
    state->serving = true;
    state->started = true;
    state->changed.notify_all();
}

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
    g_main_context_push_thread_default(state->context);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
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
    guint owner = 0;
    if (connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{onMethodCall, onGetProperty, nullptr, {}};
        registration = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                         node->interfaces[0], &vtable, state, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owner = g_bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                             onNameAcquired, onNameLost, state, nullptr);
        g_main_loop_run(state->loop);
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    } else {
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
    m_state->reply = reply;
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    m_thread = std::thread(serve, m_state.get());
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->started; });
}

FakeEmailPortal::~FakeEmailPortal()
{
    release();
    g_main_context_invoke(
        m_state->context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        m_state->loop);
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
    m_state->changed.notify_all();
}

QStringList FakeEmailPortal::bodies() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->bodies;
}

} // namespace tovarine::test
