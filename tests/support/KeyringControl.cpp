/*
 * Locks and unlocks the default Secret Service collection from a test. Locking goes through
 * libsecret; unlocking talks D-Bus directly, because it hands over the password itself: it opens a
 * session, resolves the default alias to a collection path, sends the password in that session and
 * closes it. Each step needs the reply of the one before, and the first failure ends the sequence
 * with its step named in `error`.
 */
#include "support/KeyringControl.h"

#include <QUuid>

#include "HostKit/linux/GLibHandles.h"

#include <memory>

namespace tovarine::test {

namespace {

using hostkit::glib::ObjectPtr;
using hostkit::glib::VariantPtr;

// Takes ownership of `cause` and frees it, so callers must not touch it afterwards. The constant
// false lets them report and return in one statement. A null `cause` gives, for the step "lock",
// the text "lock: failed"; a null `error` drops the text but still frees the cause.
bool fail(QString* error, const QString& step, GError* cause)
{
    if (error)
        *error = step + QStringLiteral(": ") + (cause ? QString::fromUtf8(cause->message) : QStringLiteral("failed"));
    if (cause)
        g_error_free(cause);
    return false;
}

// Blocks for up to 10000 ms and returns null on failure, with `error` already filled in. A reply
// whose type differs from `replyType` counts as a failure too, so callers can unpack children
// without checking types. A floating `arguments` is consumed by the call.
VariantPtr callSecrets(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                       GVariant* arguments, const char* replyType, QString* error)
{
    GError* cause = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, arguments,
                                                 G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                                 &cause));
    if (!reply)
        fail(error, QString::fromLatin1(method), cause);
    return reply;
}

} // namespace

QString uniqueKeyringService()
{
    return QStringLiteral("com.hollbeck.tovarine.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool lockDefaultKeyring(QString* error)
{
    GError* cause = nullptr;
    const ObjectPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &cause));
    if (!service)
        return fail(error, QStringLiteral("open"), cause);
    const ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &cause));
    if (!collection)
        return fail(error, QStringLiteral("default collection"), cause);
    // A one-node list on the stack is enough for a single collection and needs no freeing. The
    // call returns how many objects were locked, so anything but 1 is a failure, even without a
    // `GError`.
    GList objects{collection.get(), nullptr, nullptr};
    if (secret_service_lock_sync(service.get(), &objects, nullptr, nullptr, &cause) != 1)
        return fail(error, QStringLiteral("lock"), cause);
    return true;
}

bool unlockDefaultKeyring(QString* error)
{
    const QByteArray password = qgetenv("TOVARINE_TEST_KEYRING_PASSWORD");
    if (password.isEmpty())
        return fail(error, QStringLiteral("TOVARINE_TEST_KEYRING_PASSWORD is not set"), nullptr);
    GError* cause = nullptr;
    const ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &cause));
    if (!bus)
        return fail(error, QStringLiteral("session bus"), cause);

    // A plain session carries the password as it is; it never leaves this private bus.
    const VariantPtr session =
        callSecrets(bus.get(), "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                    g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", error);
    if (!session)
        return false;
    const gchar* sessionPath = nullptr;
    // "&o" borrows the string from the reply: `session` must stay alive as long as `sessionPath`
    // is used, which includes the closing call. `alias` and `collectionPath` are tied in the same
    // way.
    g_variant_get_child(session.get(), 1, "&o", &sessionPath);

    const VariantPtr alias = callSecrets(bus.get(), "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                         "ReadAlias", g_variant_new("(s)", "default"), "(o)", error);
    if (!alias)
        return false;
    const gchar* collectionPath = nullptr;
    g_variant_get_child(alias.get(), 0, "&o", &collectionPath);

    // The fields are session path, parameters, value and content type. A plain session has no
    // cipher parameters, hence an array of 0 elements. The result is floating, and the "@" in the
    // call below hands it over to the argument tuple.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), gsize(password.size()), 1), "text/plain");
    const VariantPtr unlocked =
        callSecrets(bus.get(), "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                    "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collectionPath, secret), "()", error);
    // Runs whether or not the unlock worked, and passes no `error`, so a failed close cannot
    // overwrite the unlock's message or change the result.
    callSecrets(bus.get(), sessionPath, "org.freedesktop.Secret.Session", "Close", nullptr, "()", nullptr);
    return bool(unlocked);
}

} // namespace tovarine::test
