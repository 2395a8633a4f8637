#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ProtectedStore.h"
#include "storage/crypto/PayloadEncryption.h"

#include <QString>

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

private:
    KeyStoreItem m_item;
};

/// Loads, saves and deletes the protected-store key.
class ProtectedStoreKeyLoading {
public:
    virtual ~ProtectedStoreKeyLoading() = default;
    /// The key, or none when no item exists. Throws encryptionFailed "read-protected-store-key"
    /// when the key store cannot be read, "protected-store-key-size" for a stored value not 32 bytes.
    virtual std::optional<ProtectedStoreKey> loadStoreKey() const = 0;
    /// Creates or replaces the item. Throws encryptionFailed "save-protected-store-key" or,
    /// when replacing fails, "update-protected-store-key".
    virtual void saveStoreKey(const ProtectedStoreKey& key) const = 0;
    /// Removes the item; none is no failure. Throws encryptionFailed "delete-protected-store-key".
    virtual void deleteStoreKey() const = 0;
};

class SecretProtectedStoreKeyStore final : public ProtectedStoreKeyLoading {
public:
    SecretProtectedStoreKeyStore(QString service, QString account, std::shared_ptr<hostkit::KeyStore> keychain,
                                 PrivacyLogger logger = PrivacyLogger::noop())
        : m_item{std::move(service), std::move(account), std::move(keychain), std::move(logger)}
    {
    }

    const QString& service() const { return m_item.service; }
    const QString& account() const { return m_item.account; }

    std::optional<ProtectedStoreKey> loadStoreKey() const override;
    void saveStoreKey(const ProtectedStoreKey& key) const override;
    void deleteStoreKey() const override;

private:
    KeyStoreItem m_item;
};

} // namespace tovarine
