/*
 * Stores secrets in the desktop's Secret Service over D-Bus through libsecret, and tells whether
 * such a service can be reached. Each of the four public operations takes the object's mutex and
 * then goes through one shared search, which opens the connection on first use and decides between
 * found, absent and error. Creation adds a lock file around search and create, because the mutex
 * reaches no further than this object. Locked collections are reported as errors, never unlocked,
 * so no call raises a prompt. GLib results go straight into owning handles, so the early returns
 * release them.
 */
#include "HostKit/KeyStore.h"

#include "HostKit/AppFolders.h"

#include <QList>
#include <QLockFile>

#include "HostKit/linux/GLibHandles.h"

#include <memory>
#include <mutex>

namespace tovarine::hostkit {

namespace {

using glib::ErrorPtr;
using glib::HashTablePtr;
using glib::ObjectPtr;
using glib::VariantPtr;
using ValuePtr = glib::SecretValuePtr;

constexpr char secretsBusName[] = "org.freedesktop.secrets";

// Matched by "service" and "account" only, so the schema name is no part of an item's key.
const SecretSchema& keySchema()
{
    // Built once, on first use. The value-initialised struct leaves the attribute slots after the
    // second with a null name, which is how libsecret finds the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "com.hollbeck.tovarine.Key";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return schema;
}

// Always returns Error, so a caller can report and return in one statement. `error` may be null
// when nobody wants the text.
KeyStoreStatus failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return KeyStoreStatus::Error;
}

// Both placeholders are filled in one pass, so a percent sign in the service's message is not
// taken for a placeholder. With no cause, the step "search" gives "Secret Service search failed:
// no reason".
KeyStoreStatus failWith(QString* error, const QString& step, const ErrorPtr& cause)
{
    return failWith(error, QStringLiteral("Secret Service %1 failed: %2")
                               .arg(step, cause ? QString::fromUtf8(cause->message) : QStringLiteral("no reason")));
}

// The items of one search; each holds a reference that the list gives back.
class ItemList final {
public:
    ItemList() = default;
    // A copy would release the same list and references a second time.
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(m_list, g_object_unref); }

    // Takes ownership of `list`. The earlier list is released first, so item pointers taken from
    // it must no longer be used; a null list means no items.
    void reset(GList* list)
    {
        g_list_free_full(m_list, g_object_unref);
        m_list = list;
    }
    // The pointers are borrowed: they hold until the next reset() or the end of this object, and
    // the caller must not unref them.
    QList<SecretItem*> items() const
    {
        QList<SecretItem*> result;
        for (GList* node = m_list; node; node = node->next)
            result.append(static_cast<SecretItem*>(node->data));
        return result;
    }

private:
    GList* m_list = nullptr;
};

class SecretServiceKeyStore final : public KeyStore {
public:
    QString kind() const override { return QStringLiteral("secret-service"); }

    KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString* error) override
    {
        // Held for the whole operation, since search() and connection() use m_service without
        // locking. The mutex is not recursive, so the public methods must not call one another.
        std::lock_guard lock(m_mutex);
        ItemList found;
        if (const auto status = search(service, account, true, &found, error); status != KeyStoreStatus::Success)
            return status;
        // Success from search() promises at least one item, so constFirst() has something to
        // return. If several items match, the first one answers.
        const ValuePtr value(secret_item_get_secret(found.items().constFirst()));
        if (!value)
            return failWith(error, QStringLiteral("The Secret Service gave no secret for the item"));
        // The length comes from the service, not from a terminator, so a secret with zero bytes in
        // it arrives whole. A null `secret` turns the call into a check that the item can be read.
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        if (secret)
            *secret = QByteArray(bytes, static_cast<qsizetype>(length));
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                       QString* error) override
    {
        std::lock_guard lock(m_mutex);
        // The service has no create-if-absent: without a lock shared by every process of
        // this user, two could each find nothing and each create an item of its own secret.
        QString folderError;
        const auto lockFolder = privateTemporaryFolder(&folderError);
        if (!lockFolder)
            return failWith(error, QStringLiteral("No folder for the key creation lock: ") + folderError);
        // Released by its destructor on each return path, so it covers the search below as well as
        // the creation. Taking it after the search would reopen the gap between the two.
        QLockFile creationLock(*lockFolder + QStringLiteral("/secret-service-add.lock"));
        // Waits up to five seconds for another holder before giving up.
        if (!creationLock.tryLock(5000))
            return failWith(error, QStringLiteral("The key creation lock is held by another process"));

        ItemList found;
        const auto status = search(service, account, false, &found, error);
        if (status == KeyStoreStatus::Success)
            return KeyStoreStatus::Duplicate;
        // Only a certain NotFound may lead to creation. After an Error, an item could exist
        // unseen, and creating one would make a second match.
        if (status != KeyStoreStatus::NotFound)
            return status;

        // The search has already opened the connection, so this normally hands back the kept one.
        SecretService* session = connection(error);
        if (!session)
            return KeyStoreStatus::Error;
        ObjectPtr<SecretCollection> collection;
        if (!defaultCollection(session, &collection, error))
            return KeyStoreStatus::Error;
        // Reached when the service has no default: search() treats that as nothing locked and
        // answers NotFound, so the missing collection first matters here.
        if (!collection)
            return failWith(error, QStringLiteral("The Secret Service has no default collection"));
        // Unlocking would prompt; a locked collection is reported instead.
        if (secret_collection_get_locked(collection.get()))
            return failWith(error, QStringLiteral("The Secret Service's default collection is locked"));

        // Must outlive the create call, because the table points into the byte arrays held beside
        // it.
        const auto attributes = attributesFor(service, account);
        const ValuePtr value(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
        // A name for people to read; lookups go by the attributes. Service "mail" and account
        // "anna" give "mail/anna".
        const QByteArray label = (service + QLatin1Char('/') + account).toUtf8();
        GError* raw = nullptr;
        const ObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), &keySchema(), attributes.table.get(),
                                                                 label.constData(), value.get(),
                                                                 SECRET_ITEM_CREATE_NONE, nullptr, &raw));
        // Takes over whatever error the call left in `raw`, so it is freed on both the failing and
        // the succeeding path.
        const ErrorPtr cause(raw);
        if (!item)
            return failWith(error, QStringLiteral("item creation"), cause);
        return KeyStoreStatus::Success;
    }

    // Changes existing items and creates none: with no match the caller gets NotFound.
    KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                          QString* error) override
    {
        std::lock_guard lock(m_mutex);
        ItemList found;
        if (const auto status = search(service, account, false, &found, error); status != KeyStoreStatus::Success)
            return status;
        const ValuePtr value(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
        // Every match gets the new secret, so find() gives the same answer whichever item comes
        // first. The first failure ends the loop, and items before it keep the new secret.
        for (SecretItem* item : found.items()) {
            GError* raw = nullptr;
            const bool done = secret_item_set_secret_sync(item, value.get(), nullptr, &raw);
            const ErrorPtr cause(raw);
            if (!done)
                return failWith(error, QStringLiteral("secret update"), cause);
        }
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus remove(const QString& service, const QString& account, QString* error) override
    {
        std::lock_guard lock(m_mutex);
        ItemList found;
        if (const auto status = search(service, account, false, &found, error); status != KeyStoreStatus::Success)
            return status;
        // Deletes all matches, since one left behind would still be found. Items deleted before a
        // failure stay deleted.
        for (SecretItem* item : found.items()) {
            GError* raw = nullptr;
            const bool done = secret_item_delete_sync(item, nullptr, &raw);
            const ErrorPtr cause(raw);
            if (!done)
                return failWith(error, QStringLiteral("item removal"), cause);
        }
        return KeyStoreStatus::Success;
    }

private:
    // Keeps the UTF-8 text alive for as long as the table that points into it.
    struct Attributes {
        QByteArray service;
        QByteArray account;
        HashTablePtr table;
    };

    static Attributes attributesFor(const QString& service, const QString& account)
    {
        // The table is made without destroy functions: it owns neither keys nor values. The keys
        // are literals, and the values belong to the arrays in the same struct, whose buffers stay
        // in place when the struct is moved.
        Attributes attributes{service.toUtf8(), account.toUtf8(),
                              HashTablePtr(g_hash_table_new(g_str_hash, g_str_equal))};
        g_hash_table_insert(attributes.table.get(), const_cast<char*>("service"), attributes.service.data());
        g_hash_table_insert(attributes.table.get(), const_cast<char*>("account"), attributes.account.data());
        return attributes;
    }

    // The default collection, or none (no error) when the service has no default.
    static bool defaultCollection(SecretService* session, ObjectPtr<SecretCollection>* collection, QString* error)
    {
        GError* raw = nullptr;
        collection->reset(secret_collection_for_alias_sync(session, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                           nullptr, &raw));
        const ErrorPtr cause(raw);
        // Judged by the error and not by the pointer, because a null collection without an error
        // is a valid answer.
        if (cause) {
            failWith(error, QStringLiteral("default collection lookup"), cause);
            return false;
        }
        return true;
    }

    // A service without a default collection counts as not locked. False means the lookup itself
    // failed, and `*locked` is then left unset.
    static bool defaultCollectionLocked(SecretService* session, bool* locked, QString* error)
    {
        ObjectPtr<SecretCollection> collection;
        if (!defaultCollection(session, &collection, error))
            return false;
        *locked = collection && secret_collection_get_locked(collection.get());
        return true;
    }

    // Opens the connection on first need and keeps it. A failed attempt leaves m_service null, so
    // the next operation tries again. The caller holds m_mutex and gets a borrowed pointer.
    SecretService* connection(QString* error)
    {
        if (!m_service) {
            GError* raw = nullptr;
            m_service.reset(
                secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
            const ErrorPtr cause(raw);
            if (!m_service)
                failWith(error, QStringLiteral("connection"), cause);
        }
        return m_service.get();
    }

    // Success with at least one unlocked item, NotFound when the service certainly holds
    // none, Error otherwise. A matching item in a locked collection is an error: the
    // search cannot read it without unlocking, and unlocking would prompt.
    KeyStoreStatus search(const QString& service, const QString& account, bool loadSecrets, ItemList* found,
                          QString* error)
    {
        SecretService* session = connection(error);
        if (!session)
            return KeyStoreStatus::Error;
        const auto attributes = attributesFor(service, account);
        // Without SECRET_SEARCH_ALL the service would return one match at most, and update() and
        // remove() would miss the others. Secrets are loaded only for find().
        const auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
        GError* raw = nullptr;
        found->reset(secret_service_search_sync(session, &keySchema(), attributes.table.get(), flags, nullptr, &raw));
        const ErrorPtr cause(raw);
        // An empty result is a null list too, so only the error tells a failed search from one
        // without matches.
        if (cause)
            return failWith(error, QStringLiteral("search"), cause);
        const QList<SecretItem*> items = found->items();
        if (items.isEmpty()) {
            // A service may hide what a locked collection holds; absence is certain only
            // when the collection items are created in is open.
            bool locked = false;
            // For example, an empty result while the default collection is locked ends as Error,
            // which keeps add() from creating a second item beside a hidden one.
            if (!defaultCollectionLocked(session, &locked, error))
                return KeyStoreStatus::Error;
            if (locked)
                return failWith(error, QStringLiteral("The Secret Service's default collection is locked"));
            return KeyStoreStatus::NotFound;
        }
        // One locked match fails the whole search: with one open and one locked item, update() and
        // remove() touch neither.
        for (SecretItem* item : items) {
            if (secret_item_get_locked(item))
                return failWith(error, QStringLiteral("The Secret Service's collection holding the item is locked"));
        }
        return KeyStoreStatus::Success;
    }

    // Guards m_service and runs this object's operations one at a time.
    std::mutex m_mutex;
    ObjectPtr<SecretService> m_service;
};

// Calls a method of the bus itself, waiting at most five seconds. A floating `arguments` is
// consumed by the call. A reply of another type than `replyType` counts as failure, so callers can
// unpack it with the matching format; on failure `*reply` is null.
bool callBus(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* replyType,
             VariantPtr* reply)
{
    GError* raw = nullptr;
    reply->reset(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", method, arguments, replyType,
                                             G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
    const ErrorPtr cause(raw);
    return bool(*reply);
}

} // namespace

std::shared_ptr<KeyStore> makeSecretServiceKeyStore()
{
    return std::make_shared<SecretServiceKeyStore>();
}

// False without a session bus. Otherwise the service exists if its name has an owner now or the
// bus can start it on demand; a running service need not be activatable, so both are asked.
bool secretServiceExists()
{
    GError* raw = nullptr;
    const ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const ErrorPtr cause(raw);
    if (!bus)
        return false;

    VariantPtr reply;
    // A bus that cannot answer says nothing certain: keep the Secret Service.
    if (!callBus(bus.get(), "NameHasOwner", g_variant_new("(s)", secretsBusName), G_VARIANT_TYPE("(b)"), &reply))
        return true;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    if (owned)
        return true;

    if (!callBus(bus.get(), "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), &reply))
        return true;
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    bool activatable = false;
    const gchar* name = nullptr;
    // "&s" lends each name from the reply instead of copying it, so there is nothing to free per
    // round.
    while (g_variant_iter_loop(names, "&s", &name)) {
        if (g_strcmp0(name, secretsBusName) == 0)
            activatable = true;
    }
    // g_variant_get() allocated this iterator for the "as" format, and the caller has to free it.
    g_variant_iter_free(names);
    return activatable;
}

} // namespace tovarine::hostkit
