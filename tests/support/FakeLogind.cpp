/*
 * Takes a system service's name on the session bus over a private connection and emits one signal
 * from it on demand. The constructor connects and then asks for the name; a failure at either step
 * leaves `serving` false and throws nothing, so a test checks that first. Its bus calls are
 * synchronous, so it needs no thread or main loop of its own.
 */
#include "support/FakeLogind.h"

#include <gio/gio.h>

namespace tovarine::test {

struct FakeLogind::State {
    GDBusConnection* bus = nullptr;
    bool serving = false;
};

QString FakeLogind::sessionBusAddress()
{
    return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

FakeLogind::FakeLogind()
    : m_state(std::make_unique<State>())
{
    const QByteArray address = sessionBusAddress().toUtf8();
    if (address.isEmpty())
        return;
    m_state->bus =
        g_dbus_connection_new_for_address_sync(address.constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!m_state->bus)
        return;
    // RequestName answers 1 when this connection became the primary owner.
    GVariant* reply = g_dbus_connection_call_sync(
        m_state->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    // No reply means the call failed or took over five seconds. A reply of 3, which the bus gives
    // when another connection keeps the name, also leaves `serving` false.
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        m_state->serving = result == 1;
        g_variant_unref(reply);
    }
}

FakeLogind::~FakeLogind()
{
    if (m_state->bus) {
        // The bus frees a name when its connection closes, so a later instance can take it.
        g_dbus_connection_close_sync(m_state->bus, nullptr, nullptr);
        g_object_unref(m_state->bus);
    }
}

bool FakeLogind::serving() const
{
    return m_state->serving;
}

void FakeLogind::prepareForSleep(bool goingToSleep)
{
    if (!m_state->bus)
        return;
    g_dbus_connection_emit_signal(m_state->bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", g_variant_new("(b)", goingToSleep ? TRUE : FALSE), nullptr);
    // Emitting just queues the signal for GDBus's own thread; without the flush this could return
    // before it was written.
    g_dbus_connection_flush_sync(m_state->bus, nullptr, nullptr);
}

} // namespace tovarine::test
