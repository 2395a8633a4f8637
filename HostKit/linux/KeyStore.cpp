/*
 * Keeps secrets in memory under a service and account, and chooses which kind of key store a
 * session uses. The in-memory store guards one hash with one mutex, so its operations can be
 * called from several threads. The choice obeys a recognised forced value first and otherwise asks
 * whether a Secret Service exists; it never picks the in-memory store.
 */
#include "HostKit/KeyStore.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace tovarine::hostkit {

namespace {

class InMemoryKeyStore final : public KeyStore {
public:
    QString kind() const override { return QStringLiteral("in-memory"); }

    KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString*) override
    {
        std::lock_guard lock(m_mutex);
        const auto item = m_items.constFind({service, account});
        if (item == m_items.cend())
            return KeyStoreStatus::NotFound;
        // A null secret turns the call into a test for existence. When the item is missing, the
        // caller's buffer is left untouched.
        if (secret)
            *secret = *item;
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret, QString*) override
    {
        std::lock_guard lock(m_mutex);
        // QHash::insert would replace an existing value, so this check is what keeps add from
        // overwriting a secret. The lock covers both steps, so two threads cannot both add the
        // same item.
        if (m_items.contains({service, account}))
            return KeyStoreStatus::Duplicate;
        m_items.insert({service, account}, secret);
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret, QString*) override
    {
        // Held until return, because the iterator is valid only while no other call changes the
        // hash.
        std::lock_guard lock(m_mutex);
        const auto item = m_items.find({service, account});
        if (item == m_items.end())
            return KeyStoreStatus::NotFound;
        *item = secret;
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus remove(const QString& service, const QString& account, QString*) override
    {
        std::lock_guard lock(m_mutex);
        return m_items.remove({service, account}) > 0 ? KeyStoreStatus::Success : KeyStoreStatus::NotFound;
    }

private:
    std::mutex m_mutex;
    // Keyed by the pair, so one account name under two services makes two separate items.
    QHash<QPair<QString, QString>, QByteArray> m_items;
};

} // namespace

std::shared_ptr<KeyStore> makeInMemoryKeyStore()
{
    return std::make_shared<InMemoryKeyStore>();
}

// Returns the store with a text explaining the choice, empty when there is nothing to tell. The
// match on forced is exact and case-sensitive. A recognised value returns before exists is called,
// so a forced Secret Service is used even if none is running; otherwise exists must hold a
// callable function.
KeyStoreChoice chooseKeyStore(const QString& forced, const QString& fileStoreFolder,
                              const std::function<bool()>& exists)
{
    if (forced == QLatin1String("secret-service"))
        return {makeSecretServiceKeyStore(), {}};
    if (forced == QLatin1String("file"))
        return {makeFileKeyStore(fileStoreFolder),
                QStringLiteral("Keys are kept in a private file because TOVARINE_KEY_STORE=file was set")};
    const QString ignored = forced.isEmpty() ? QString()
                                             : QStringLiteral("TOVARINE_KEY_STORE is neither \"secret-service\" nor "
                                                              "\"file\" and was ignored");
    // Only a session that certainly has no Secret Service falls back: a service that is
    // there but failing must surface as an error, never as a second, separate key.
    if (exists())
        return {makeSecretServiceKeyStore(), ignored};
    return {makeFileKeyStore(fileStoreFolder),
            QStringLiteral("No Secret Service on the session bus; keys are kept in a private file")};
}

} // namespace tovarine::hostkit
