/*
 * Loads, creates, replaces and deletes encryption keys as items of the system key store. Each
 * operation turns a KeyStoreItem into one or more key store calls and sorts the returned status
 * into a normal result or a logged failure with a fixed code. The payload key is created on
 * demand, unless adoptLegacyKey has first taken over the older shared item, so that call must come
 * before the first use of the key. Protected-store keys are handled per store identifier and are
 * not created here. Plain key bytes pass through short-lived buffers that are wiped once the call
 * needing them is done.
 */
#include "storage/crypto/SecretKeyStores.h"

#include "HostKit/AppFolders.h"
#include "HostKit/KeyStore.h"
#include "foundation/Error.h"
#include "foundation/PrivacySafeError.h"
#include "storage/crypto/Crypto.h"

#include <mutex>

namespace tovarine {

namespace {

using hostkit::KeyStoreStatus;

// The key store's own reason goes to the log; the thrown error keeps only its code.
[[noreturn]] void failWith(const KeyStoreItem& item, const QString& code, KeyStoreStatus status, const QString& reason)
{
    // The numeric status and the reason travel only in this cause, which is handed to the logger
    // and not to the thrown error.
    const PlatformError cause(QStringLiteral("TovarineCore.KeyStore"), static_cast<qint64>(status), reason);
    item.logger.log(AppLogLevel::Error, AppLogCategory::Privacy, code, QStringLiteral("Key store operation failed"),
                    {{QStringLiteral("keyStore"), item.keychain->kind()}, {QStringLiteral("account"), item.account}},
                    &cause);
    throw PrivacySafeError::encryptionFailed(code);
}

// Success or NotFound; anything else fails with `code`.
KeyStoreStatus findItem(const KeyStoreItem& item, QByteArray* secret, const QString& code)
{
    QString reason;
    const KeyStoreStatus status = item.keychain->find(item.service, item.account, secret, &reason);
    // Leaves callers just two cases to handle. A missing item is returned rather than thrown,
    // because it is a normal state for a store that has no key yet.
    if (status != KeyStoreStatus::Success && status != KeyStoreStatus::NotFound)
        failWith(item, code, status, reason);
    return status;
}

std::optional<ProtectedStoreKey> loadProtectedStoreKey(const KeyStoreItem& item)
{
    QByteArray stored;
    if (findItem(item, &stored, QStringLiteral("read-protected-store-key")) == KeyStoreStatus::NotFound)
        return std::nullopt;
    try {
        // The constructor can throw for a stored value of the wrong size, so the buffer is wiped
        // on both ways out.
        ProtectedStoreKey key(stored);
        wipe(stored);
        return key;
    } catch (...) {
        wipe(stored);
        throw;
    }
}

} // namespace

QString storeKeyAccount(const QString& account, const QUuid& storeID)
{
    return account + QLatin1Char('/') + protectedStoreIDText(storeID);
}

std::shared_ptr<hostkit::KeyStore> systemKeyStore(const PrivacyLogger& logger)
{
    static std::once_flag once;
    static std::shared_ptr<hostkit::KeyStore> store;
    // Concurrent first callers wait here until the choice is made. Later calls get the same store,
    // and their logger is not used. If the body throws, the flag stays unset and the next call
    // tries again.
    std::call_once(once, [&] {
        QString folderError;
        const auto dataFolder = hostkit::appDataFolder(&folderError);
        // Without a data folder the file store has nowhere to write and every call of it fails.
        const QString keyFolder = dataFolder ? *dataFolder + QStringLiteral("/Keys") : QString();
        const auto choice = hostkit::chooseKeyStore(qEnvironmentVariable("TOVARINE_KEY_STORE"), keyFolder);
        store = choice.store;
        if (!choice.warning.isEmpty()) {
            logger.log(AppLogLevel::Warning, AppLogCategory::Startup, QStringLiteral("key-store-choice"),
                       choice.warning, {{QStringLiteral("keyStore"), store->kind()}});
        }
    });
    return store;
}

SymmetricKeyData SecretEncryptionKeyStore::encryptionKey() const
{
    const QString readCode = QStringLiteral("read-keychain-key");
    QByteArray stored;
    QString reason;
    const auto read = [&] {
        const KeyStoreStatus status = m_item.keychain->find(m_item.service, m_item.account, &stored, &reason);
        if (status == KeyStoreStatus::Error)
            failWith(m_item, readCode, status, reason);
        return status;
    };
    // The key must be built before the wipe, as the buffer holds nothing usable afterwards.
    const auto handOut = [&] {
        SymmetricKeyData key(stored);
        wipe(stored);
        return key;
    };

    if (read() == KeyStoreStatus::Success)
        return handOut();

    // Only a definite "not found" gets here: any doubt was an error above, so a locked
    // keyring never mints a second key that would orphan what the first one sealed.
    SecureBytes created;
    try {
        created = crypto::secureRandomBytes(crypto::keyByteCount);
    } catch (const std::exception&) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("secure-random-data"));
    }
    // The key store takes a QByteArray, so the key leaves its SecureBytes for this one call. The
    // wipe comes before the switch, because several of its branches throw.
    QByteArray plain = created.toByteArray();
    const KeyStoreStatus added = m_item.keychain->add(m_item.service, m_item.account, plain, &reason);
    wipe(plain);
    switch (added) {
    case KeyStoreStatus::Success:
        return SymmetricKeyData(created.view());
    // Suppose A and B both read "not found" and A adds first. B's add then reports Duplicate, B
    // reads again and returns A's key, so both seal with the same key.
    case KeyStoreStatus::Duplicate:
        // Another writer stored a key first: use that one, never the key nobody stored.
        if (read() == KeyStoreStatus::Success)
            return handOut();
        // failWith does not return, so control cannot fall into the next case.
        failWith(m_item, readCode, KeyStoreStatus::NotFound,
                 QStringLiteral("The stored key vanished after a duplicate add"));
    case KeyStoreStatus::NotFound:
    case KeyStoreStatus::Error:
        break;
    }
    failWith(m_item, QStringLiteral("save-keychain-key"), added, reason);
}

bool SecretEncryptionKeyStore::adoptLegacyKey(const QString& legacyAccount,
                                              const std::function<QList<QByteArray>()>& sealedSamples) const
{
    const QString readCode = QStringLiteral("read-keychain-key");
    // No buffer is passed, since only the item's presence matters. A store that already has its
    // own key stops here, before the legacy item is read or a sample is requested.
    if (findItem(m_item, nullptr, readCode) == KeyStoreStatus::Success)
        return false;
    // The copy keeps service, key store and logger and changes only the account, so a failed read
    // is logged under the legacy account.
    KeyStoreItem legacy = m_item;
    legacy.account = legacyAccount;
    QByteArray stored;
    if (findItem(legacy, &stored, readCode) == KeyStoreStatus::NotFound)
        return false;
    const SymmetricKeyData legacyKey(stored);
    wipe(stored);

    // The legacy item may be another store's (each store's first start used to take it):
    // only a key that opens what this store sealed is this store's. The tag authenticates
    // the key along with the bytes, so one value it opens settles it.
    bool opensThisStore = false;
    // A sample that does not open only moves the loop on: with three samples of which just the
    // second opens, the key is accepted after two attempts. An empty list proves nothing, so the
    // key is not adopted. The call to sealedSamples stands outside the try, which lets its own
    // errors through.
    for (const QByteArray& sealed : sealedSamples()) {
        try {
            crypto::openCombined(legacyKey.data.view(), sealed);
            opensThisStore = true;
            break;
        } catch (const std::exception&) {
        }
    }
    if (!opensThisStore)
        return false;

    QByteArray plain = legacyKey.data.toByteArray();
    QString reason;
    const KeyStoreStatus added = m_item.keychain->add(m_item.service, m_item.account, plain, &reason);
    wipe(plain);
    // Another writer made this store's item first: theirs stays, as in `encryptionKey`.
    if (added == KeyStoreStatus::Duplicate)
        return false;
    if (added != KeyStoreStatus::Success)
        failWith(m_item, QStringLiteral("save-keychain-key"), added, reason);
    m_item.logger.log(
        AppLogLevel::Info, AppLogCategory::Privacy, QStringLiteral("payload-key-adopt"),
        QStringLiteral("Payload key written before each store had its own taken over by its store"),
        {{QStringLiteral("keyStore"), m_item.keychain->kind()}, {QStringLiteral("account"), m_item.account}});
    return true;
}

KeyStoreItem SecretProtectedStoreKeyStore::itemOf(const QUuid& storeID) const
{
    // Works on a copy, so m_item keeps the bare account that loadLegacyStoreKey reads.
    KeyStoreItem item = m_item;
    item.account = storeKeyAccount(m_item.account, storeID);
    return item;
}

std::optional<ProtectedStoreKey> SecretProtectedStoreKeyStore::loadStoreKey(const QUuid& storeID) const
{
    return loadProtectedStoreKey(itemOf(storeID));
}

std::optional<ProtectedStoreKey> SecretProtectedStoreKeyStore::loadLegacyStoreKey() const
{
    return loadProtectedStoreKey(m_item);
}

void SecretProtectedStoreKeyStore::saveStoreKey(const QUuid& storeID, const ProtectedStoreKey& key) const
{
    const KeyStoreItem item = itemOf(storeID);
    QByteArray plain = key.data().toByteArray();
    QString reason;
    const KeyStoreStatus added = item.keychain->add(item.service, item.account, plain, &reason);
    // Starts as Success so that the last check passes when the add alone was enough and no update
    // ran.
    KeyStoreStatus updated = KeyStoreStatus::Success;
    // Unlike the payload key, an existing item is overwritten: the caller's key wins over the
    // stored one.
    if (added == KeyStoreStatus::Duplicate)
        updated = item.keychain->update(item.service, item.account, plain, &reason);
    // Both calls that need the plain bytes are over, and the failures below throw, so this is the
    // last point that every path reaches.
    wipe(plain);
    if (added != KeyStoreStatus::Success && added != KeyStoreStatus::Duplicate)
        failWith(item, QStringLiteral("save-protected-store-key"), added, reason);
    if (updated != KeyStoreStatus::Success)
        failWith(item, QStringLiteral("update-protected-store-key"), updated, reason);
}

void SecretProtectedStoreKeyStore::deleteStoreKey(const QUuid& storeID) const
{
    const KeyStoreItem item = itemOf(storeID);
    QString reason;
    const KeyStoreStatus status = item.keychain->remove(item.service, item.account, &reason);
    // A missing item counts as deleted, so a repeated delete succeeds.
    if (status != KeyStoreStatus::Success && status != KeyStoreStatus::NotFound)
        failWith(item, QStringLiteral("delete-protected-store-key"), status, reason);
}

} // namespace tovarine
