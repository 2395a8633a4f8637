#pragma once

#include "model/SecureBytes.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

namespace tovarine {

/// The raw bytes of the payload key as a key store hands them out. Wiped when released.
struct SymmetricKeyData {
    explicit SymmetricKeyData(QByteArrayView bytes)
        : data(bytes)
    {
    }

    SecureBytes data;

    friend bool operator==(const SymmetricKeyData&, const SymmetricKeyData&) = default;
};

/// Seals and opens payload bytes. The sealed form is nonce (12) ‖ ciphertext (n) ‖ tag (16).
class PayloadEncrypting {
public:
    virtual ~PayloadEncrypting() = default;
    /// Throws `PrivacySafeError` encryptionFailed "encrypt-payload" on any failure, the key store's included.
    virtual QByteArray encrypt(const QByteArray& plaintext) const = 0;
    /// Throws `PrivacySafeError` encryptionFailed "decrypt-payload" on any failure: the key
    /// store's, an input under 28 bytes, a wrong key or any changed byte.
    virtual QByteArray decrypt(const QByteArray& sealed) const = 0;
    /// `decrypt`, free to write the plaintext over `sealed`'s buffer when nothing else shares it.
    virtual QByteArray decryptInPlace(QByteArray sealed) const { return decrypt(sealed); }
};

/// The source of the payload key.
class EncryptionKeyStoring {
public:
    virtual ~EncryptionKeyStoring() = default;
    /// Throws `PrivacySafeError` when the key can be neither read nor created.
    virtual SymmetricKeyData encryptionKey() const = 0;
};

/// ChaCha20-Poly1305 under the key store's key. Asking the key store can cost a call to
/// another process, so the key is read at the first use and kept, wiped on release, for
/// the encryptor's life. A failed read is never kept (the next call asks again), nor is a
/// key that cannot seal (not 32 bytes). Usable from any thread.
class CryptoKitPayloadEncryptor final : public PayloadEncrypting {
public:
    explicit CryptoKitPayloadEncryptor(std::shared_ptr<const EncryptionKeyStoring> keyStore);
    /// Shares the key store and takes the key read so far.
    CryptoKitPayloadEncryptor(const CryptoKitPayloadEncryptor& other);
    CryptoKitPayloadEncryptor& operator=(const CryptoKitPayloadEncryptor&) = delete;

    const std::shared_ptr<const EncryptionKeyStoring>& keyStore() const { return m_keyStore; }

    QByteArray encrypt(const QByteArray& plaintext) const override;
    QByteArray decrypt(const QByteArray& sealed) const override;
    QByteArray decryptInPlace(QByteArray sealed) const override;

private:
    /// The kept key, read first when there is none. Throws what the key store throws.
    SecureBytes key() const;

    std::shared_ptr<const EncryptionKeyStoring> m_keyStore;
    mutable std::mutex m_keyMutex; // guards m_key; held while the key store is asked
    mutable std::optional<SecureBytes> m_key;
};

/// A key given at construction; for callers that want no system key store.
class InMemoryEncryptionKeyStore final : public EncryptionKeyStoring {
public:
    explicit InMemoryEncryptionKeyStore(SymmetricKeyData key)
        : m_key(std::move(key))
    {
    }

    const SymmetricKeyData& key() const { return m_key; }
    /// Never fails.
    SymmetricKeyData encryptionKey() const override { return m_key; }

private:
    SymmetricKeyData m_key;
};

} // namespace tovarine
