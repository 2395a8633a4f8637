/*
 * Seals and opens payload bytes under a single key that is asked of the key store at first need
 * and then kept. Encryption and both ways of decrypting fetch it through key(), which guards the
 * kept copy with a mutex, and pass it to the combined-form functions of crypto. Whatever fails on
 * the way, the key read included, leaves as one encryptionFailed error naming only the operation.
 */
#include "storage/crypto/PayloadEncryption.h"

#include "foundation/PrivacySafeError.h"
#include "storage/crypto/Crypto.h"

namespace tovarine {

CryptoKitPayloadEncryptor::CryptoKitPayloadEncryptor(std::shared_ptr<const EncryptionKeyStoring> keyStore)
    : m_keyStore(std::move(keyStore))
{
}

CryptoKitPayloadEncryptor::CryptoKitPayloadEncryptor(const CryptoKitPayloadEncryptor& other)
    : m_keyStore(other.m_keyStore)
{
    // Another thread may be filling the other's key in key() during the copy, so its mutex is
    // taken; the new object starts with a mutex of its own.
    std::lock_guard lock(other.m_keyMutex);
    m_key = other.m_key;
}

SecureBytes CryptoKitPayloadEncryptor::key() const
{
    std::lock_guard lock(m_keyMutex);
    if (m_key)
        return *m_key;
    SymmetricKeyData read = m_keyStore->encryptionKey();
    // A key of another size is handed on unkept: it fails the sealing itself, every time until fixed.
    if (read.data.size() == crypto::keyByteCount)
        m_key = read.data;
    // A member of a local is not moved implicitly on return; without the move the key would be
    // copied once more.
    return std::move(read.data);
}

QByteArray CryptoKitPayloadEncryptor::encrypt(const QByteArray& plaintext) const
{
    try {
        // The temporary from key() lives until the end of this statement, so its view stays valid
        // for the whole call.
        return crypto::sealCombined(key().view(), plaintext);
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("encrypt-payload"));
    }
}

QByteArray CryptoKitPayloadEncryptor::decrypt(const QByteArray& sealed) const
{
    try {
        return crypto::openCombinedBytes(key().view(), sealed);
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("decrypt-payload"));
    }
}

QByteArray CryptoKitPayloadEncryptor::decryptInPlace(QByteArray sealed) const
{
    try {
        return crypto::openCombinedInPlace(key().view(), std::move(sealed));
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("decrypt-payload"));
    }
}

} // namespace tovarine
