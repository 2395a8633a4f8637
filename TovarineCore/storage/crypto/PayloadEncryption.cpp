#include "storage/crypto/PayloadEncryption.h"

#include "foundation/PrivacySafeError.h"
#include "storage/crypto/Crypto.h"

namespace tovarine {

CryptoKitPayloadEncryptor::CryptoKitPayloadEncryptor(std::shared_ptr<const EncryptionKeyStoring> keyStore)
    : m_keyStore(std::move(keyStore))
{
}

// The key's length is not checked here: a key of another size fails the sealing itself.
QByteArray CryptoKitPayloadEncryptor::encrypt(const QByteArray& plaintext) const
{
    try {
        const SymmetricKeyData key = m_keyStore->encryptionKey();
        return crypto::sealCombined(key.data.view(), plaintext);
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("encrypt-payload"));
    }
}

QByteArray CryptoKitPayloadEncryptor::decrypt(const QByteArray& sealed) const
{
    try {
        const SymmetricKeyData key = m_keyStore->encryptionKey();
        return crypto::openCombined(key.data.view(), sealed).toByteArray();
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("decrypt-payload"));
    }
}

} // namespace tovarine
