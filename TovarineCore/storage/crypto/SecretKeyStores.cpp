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
    const PlatformError cause(QStringLiteral("TovarineCore.KeyStore"), static_cast<qint64>(status), reason);
    item.logger.log(AppLogLevel::Error, AppLogCategory::Privacy, code, QStringLiteral("Key store operation failed"),
                    {{QStringLiteral("keyStore"), item.keychain->kind()}, {QStringLiteral("account"), item.account}},
                    &cause);
    throw PrivacySafeError::encryptionFailed(code);
}

} // namespace

std::shared_ptr<hostkit::KeyStore> systemKeyStore(const PrivacyLogger& logger)
{
    static std::once_flag once;
    static std::shared_ptr<hostkit::KeyStore> store;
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
    QByteArray plain = created.toByteArray();
    const KeyStoreStatus added = m_item.keychain->add(m_item.service, m_item.account, plain, &reason);
    wipe(plain);
    switch (added) {
    case KeyStoreStatus::Success:
        return SymmetricKeyData(created.view());
    case KeyStoreStatus::Duplicate:
        // Another writer stored a key first: use that one, never the key nobody stored.
        if (read() == KeyStoreStatus::Success)
            return handOut();
        failWith(m_item, readCode, KeyStoreStatus::NotFound,
                 QStringLiteral("The stored key vanished after a duplicate add"));
    case KeyStoreStatus::NotFound:
    case KeyStoreStatus::Error:
        break;
    }
    failWith(m_item, QStringLiteral("save-keychain-key"), added, reason);
}

std::optional<ProtectedStoreKey> SecretProtectedStoreKeyStore::loadStoreKey() const
{
    QByteArray stored;
    QString reason;
    const KeyStoreStatus status = m_item.keychain->find(m_item.service, m_item.account, &stored, &reason);
    if (status == KeyStoreStatus::NotFound)
        return std::nullopt;
    if (status != KeyStoreStatus::Success)
        failWith(m_item, QStringLiteral("read-protected-store-key"), status, reason);
    try {
        ProtectedStoreKey key(stored);
        wipe(stored);
        return key;
    } catch (...) {
        wipe(stored);
        throw;
    }
}

void SecretProtectedStoreKeyStore::saveStoreKey(const ProtectedStoreKey& key) const
{
    QByteArray plain = key.data().toByteArray();
    QString reason;
    const KeyStoreStatus added = m_item.keychain->add(m_item.service, m_item.account, plain, &reason);
    KeyStoreStatus updated = KeyStoreStatus::Success;
    if (added == KeyStoreStatus::Duplicate)
        updated = m_item.keychain->update(m_item.service, m_item.account, plain, &reason);
    wipe(plain);
    if (added != KeyStoreStatus::Success && added != KeyStoreStatus::Duplicate)
        failWith(m_item, QStringLiteral("save-protected-store-key"), added, reason);
    if (updated != KeyStoreStatus::Success)
        failWith(m_item, QStringLiteral("update-protected-store-key"), updated, reason);
}

void SecretProtectedStoreKeyStore::deleteStoreKey() const
{
    QString reason;
    const KeyStoreStatus status = m_item.keychain->remove(m_item.service, m_item.account, &reason);
    if (status != KeyStoreStatus::Success && status != KeyStoreStatus::NotFound)
        failWith(m_item, QStringLiteral("delete-protected-store-key"), status, reason);
}

} // namespace tovarine
