#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ProtectedStore.h"
#include "storage/crypto/PayloadEncryption.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine::hostkit {
class KeyStore;
}

namespace tovarine {

/// The bundle identifier under which both keys are stored, and their accounts.
inline constexpr char keyStoreService[] = "com.hollbeck.tovarine";
inline constexpr char payloadKeyAccount[] = "clipboard-payload-key";
inline constexpr char protectedStoreKeyAccount[] = "protected-store-key";

/// The account of one store's item of a key: "<account>/<store identifier>", the identifier
/// as the store's descriptor holds it. Items of the account alone were written before each
/// store had its own; such an item may open any one store, or none.
QString storeKeyAccount(const QString& account, const QUuid& storeID);

/// The system's key store, chosen once per process (TOVARINE_KEY_STORE forces one;
/// the file store only where the session has no Secret Service, with one warning).
std::shared_ptr<hostkit::KeyStore> systemKeyStore(const PrivacyLogger& logger);

/// One item of the system key store and where its foreign failures are logged; the
/// thrown errors carry codes only.
struct KeyStoreItem {
    QString service;
    QString account;
    std::shared_ptr<hostkit::KeyStore> keychain;
    PrivacyLogger logger;
};

/// The payload key, created on first use as 32 random bytes.
class SecretEncryptionKeyStore final : public EncryptionKeyStoring {
public:
    SecretEncryptionKeyStore(QString service, QString account, std::shared_ptr<hostkit::KeyStore> keychain,
                             PrivacyLogger logger = PrivacyLogger::noop())
        : m_item{std::move(service), std::move(account), std::move(keychain), std::move(logger)}
    {
    }

    const QString& service() const { return m_item.service; }
    const QString& account() const { return m_item.account; }

    /// The stored key, whatever its length. Only a key store that certainly holds no item
    /// gets a new key; when another writer stored one first, that stored key is returned.
    /// Throws encryptionFailed "read-keychain-key" when the key store cannot be read (a
    /// locked keyring included), "save-keychain-key" when the new key cannot be added,
    /// "secure-random-data" when no random key can be made.
    SymmetricKeyData encryptionKey() const override;

    /// Run before the store's first seal or open. When this item is absent and the item of
    /// `legacyAccount` (written before each store had its own) opens one of `sealedSamples()`,
    /// values this store holds sealed, that key is added as this item. Otherwise nothing is
    /// written, and the first use creates a new key. The item of `legacyAccount` is never
    /// changed. True when the key was taken over. Throws encryptionFailed "read-keychain-key"
    /// when either item cannot be read and "save-keychain-key" when the copy cannot be added;
    /// what `sealedSamples` throws passes through.
    bool adoptLegacyKey(const QString& legacyAccount, const std::function<QList<QByteArray>()>& sealedSamples) const;

private:
    KeyStoreItem m_item;
};

/// Loads, saves and deletes the protected-store key of one store, named by the store's
/// identifier, so that no store's key ever replaces another's.
class ProtectedStoreKeyLoading {
public:
    virtual ~ProtectedStoreKeyLoading() = default;
    /// The key of `storeID`, or none when no item exists. Throws encryptionFailed
    /// "read-protected-store-key" when the key store cannot be read, "protected-store-key-size"
    /// for a stored value not 32 bytes.
    virtual std::optional<ProtectedStoreKey> loadStoreKey(const QUuid& storeID) const = 0;
    /// The key of the item written before each store had its own, or none; it may open
    /// another store or none. Throws as `loadStoreKey`.
    virtual std::optional<ProtectedStoreKey> loadLegacyStoreKey() const = 0;
    /// Creates or replaces the item of `storeID`. Throws encryptionFailed "save-protected-store-key"
    /// or, when replacing fails, "update-protected-store-key".
    virtual void saveStoreKey(const QUuid& storeID, const ProtectedStoreKey& key) const = 0;
    /// Removes the item of `storeID`; none is no failure. Throws encryptionFailed "delete-protected-store-key".
    virtual void deleteStoreKey(const QUuid& storeID) const = 0;
};

/// Items "<account>/<store identifier>"; the legacy item is the account alone, and is only read.
class SecretProtectedStoreKeyStore final : public ProtectedStoreKeyLoading {
public:
    SecretProtectedStoreKeyStore(QString service, QString account, std::shared_ptr<hostkit::KeyStore> keychain,
                                 PrivacyLogger logger = PrivacyLogger::noop())
        : m_item{std::move(service), std::move(account), std::move(keychain), std::move(logger)}
    {
    }

    const QString& service() const { return m_item.service; }
    const QString& account() const { return m_item.account; }

    std::optional<ProtectedStoreKey> loadStoreKey(const QUuid& storeID) const override;
    std::optional<ProtectedStoreKey> loadLegacyStoreKey() const override;
    void saveStoreKey(const QUuid& storeID, const ProtectedStoreKey& key) const override;
    void deleteStoreKey(const QUuid& storeID) const override;

private:
    KeyStoreItem itemOf(const QUuid& storeID) const;

    KeyStoreItem m_item;
};

} // namespace tovarine
