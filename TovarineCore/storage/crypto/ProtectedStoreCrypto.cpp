/*
 * Makes recovery keys, wraps a store key under them, and proves whether a key belongs to a store.
 * Wrapping derives a key from the recovery key and a random salt and seals the store key with it;
 * unwrapping repeats the derivation from the stored salt. For the proof, a text naming the store
 * is sealed under the store key into the descriptor, and verification opens it and compares. Both
 * sealed forms keep the nonce in a field of its own and the 16-byte tag at the end of the
 * ciphertext. A locked outcome is finally turned into the state shown to the user.
 */
#include "storage/crypto/ProtectedStoreCrypto.h"

#include "foundation/PrivacySafeError.h"
#include "storage/crypto/Crypto.h"

#include <string_view>

namespace tovarine {

namespace {

// These texts are part of every wrapped key and descriptor ever written: changing one
// makes the stores and recovery keys made with it unreadable.
constexpr std::string_view contextLabel = "tovarine-protected-store-recoverywrap-v1";
constexpr std::string_view verificationLabel = "Tovarine protected store verification ";
constexpr std::string_view verificationSuffix = ":v1";
// A changed length would otherwise go unnoticed until existing data failed to open, so it stops
// the build instead.
static_assert(contextLabel.size() == 40);
static_assert(verificationLabel.size() == 38 && verificationLabel.back() == ' ');
static_assert(verificationSuffix.size() == 3 && verificationSuffix.back() == '1');

// The capital letters without I and O, then the digits 2 to 9.
constexpr std::string_view recoveryAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// generateRecoveryKey() needs a size that divides 256. With 30 symbols, 256 = 8 × 30 + 16, and the
// first 16 would turn up more often than the rest.
static_assert(recoveryAlphabet.size() == 32);

constexpr qsizetype saltByteCount = 16;

QByteArrayView view(std::string_view text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// Hashes the recovery key's text to 32 bytes, then runs HKDF over them with the salt and the
// context label. Equal recovery key and salt give an equal result, which unwrapping depends on.
// The text and its hash sit in plain byte arrays, which are not cleared on release, so they are
// wiped by hand as soon as they are used.
SecureBytes wrappingKey(const RecoveryKey& recoveryKey, QByteArrayView salt)
{
    QByteArray text = recoveryKey.rawValue().toUtf8();
    QByteArray material = crypto::sha256(text);
    wipe(text);
    SecureBytes key = crypto::hkdfSha256(material, salt, view(contextLabel), crypto::keyByteCount);
    wipe(material);
    return key;
}

} // namespace

CryptoKitRecoveryKeyManager::CryptoKitRecoveryKeyManager(RandomDataSource randomData)
    : m_randomData(std::move(randomData))
{
}

QByteArray CryptoKitRecoveryKeyManager::secureRandomData(qsizetype byteCount)
{
    try {
        return crypto::randomBytes(byteCount);
    } catch (const std::exception&) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("secure-random-data"));
    }
}

RecoveryKey CryptoKitRecoveryKeyManager::generateRecoveryKey() const
{
    // One random byte becomes one symbol through its remainder by 32: byte 200 gives 200 % 32 = 8,
    // the letter J.
    QByteArray bytes = m_randomData(RecoveryKey::minimumLength);
    QString symbols;
    // 256 is a multiple of 32, so every symbol is equally likely.
    for (const char byte : bytes)
        symbols += QLatin1Char(recoveryAlphabet[static_cast<unsigned char>(byte) % recoveryAlphabet.size()]);
    // These bytes determine the whole recovery key, so they are wiped like the key material
    // itself.
    wipe(bytes);
    return RecoveryKey(symbols);
}

WrappedProtectedStoreKey CryptoKitRecoveryKeyManager::wrapStoreKey(const ProtectedStoreKey& key,
                                                                   const RecoveryKey& recoveryKey) const
{
    try {
        // A new salt for each wrapping gives a new wrapping key even under the same recovery key.
        // Its length is checked because HKDF accepts a salt of any size and would not notice a
        // short one.
        const QByteArray salt = m_randomData(saltByteCount);
        if (salt.size() != saltByteCount)
            throw PrivacySafeError::encryptionFailed(QStringLiteral("wrap-protected-store-key"));
        const crypto::SealedBox box = crypto::seal(wrappingKey(recoveryKey, salt).view(), key.data().view());
        // The salt and nonce are not secret and are stored beside the result, as unwrapping needs
        // both. A 32-byte store key gives 48 bytes here, tag included.
        return {QString::fromLatin1(wrappingAlgorithm), salt, box.nonce, box.ciphertext + box.tag};
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("wrap-protected-store-key"));
    }
}

ProtectedStoreKey CryptoKitRecoveryKeyManager::unwrapStoreKey(const WrappedProtectedStoreKey& wrapped,
                                                              const RecoveryKey& recoveryKey) const
{
    try {
        const QByteArrayView ciphertext(wrapped.ciphertext);
        // Exactly 16 bytes would be a tag over an empty key, so at least 17 are required; this
        // also keeps the split below within the data. The algorithm's name must match in full,
        // since this derivation fits no other scheme.
        if (wrapped.algorithm != QLatin1String(wrappingAlgorithm) || ciphertext.size() <= crypto::tagByteCount)
            throw PrivacySafeError::encryptionFailed(QStringLiteral("unwrap-protected-store-key"));
        const SecureBytes opened =
            crypto::open(wrappingKey(recoveryKey, wrapped.salt).view(), wrapped.nonce,
                         ciphertext.chopped(crypto::tagByteCount), ciphertext.last(crypto::tagByteCount));
        return ProtectedStoreKey(opened.view());
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("unwrap-protected-store-key"));
    }
}

// 38 bytes of label, 36 of identifier and 3 of suffix make the 77. The identifier's text form is
// as fixed as the labels: in another form, existing descriptors would no longer compare equal.
QByteArray CryptoKitProtectedStoreVerifier::verificationText(const QUuid& storeID)
{
    return view(verificationLabel).toByteArray() + protectedStoreIDText(storeID).toLatin1() +
           view(verificationSuffix).toByteArray();
}

ProtectedStoreDescriptor
CryptoKitProtectedStoreVerifier::makeDescriptor(const QUuid& storeID, const ProtectedStoreKey& key,
                                                const std::optional<WrappedProtectedStoreKey>& wrapped) const
{
    try {
        // The text is no secret and can be rebuilt from the identifier; what counts is that only
        // the right key opens it. Sealed with its tag it takes 77 + 16 = 93 bytes.
        const crypto::SealedBox box = crypto::seal(key.data().view(), verificationText(storeID));
        return {storeID, currentFormatVersion, box.nonce, box.ciphertext + box.tag, wrapped};
    } catch (...) {
        throw PrivacySafeError::encryptionFailed(QStringLiteral("create-protected-store-verification"));
    }
}

ProtectedStoreVerificationStatus
CryptoKitProtectedStoreVerifier::verificationStatus(const ProtectedStoreDescriptor& descriptor,
                                                    const std::optional<ProtectedStoreKey>& key) const
{
    using Status = ProtectedStoreVerificationStatus;
    // The order of the checks decides which reason is reported: an unsupported format comes before
    // a missing key, and a missing key before a damaged descriptor.
    if (descriptor.formatVersion != currentFormatVersion)
        return Status::locked(LockedStoreReason::UnsupportedFormat);
    if (!key)
        return Status::locked(LockedStoreReason::MissingKeychainMaterial);
    const QByteArrayView sealed(descriptor.verificationCiphertext);
    // Only a ciphertext too short to hold any text counts as corrupt. Changed bytes in a longer
    // one fail authentication, which cannot be told from a wrong key, and are reported as such.
    if (sealed.size() <= crypto::tagByteCount)
        return Status::locked(LockedStoreReason::CorruptStore);
    try {
        // A bad nonce, a failed authentication and a text of another store all mean the key is not this store's.
        const SecureBytes opened =
            crypto::open(key->data().view(), descriptor.verificationNonce, sealed.chopped(crypto::tagByteCount),
                         sealed.last(crypto::tagByteCount));
        // Opening proves the key; the comparison ties the text to this identifier, so a descriptor
        // whose identifier was exchanged stays locked even under the key that sealed it.
        if (opened.view() != QByteArrayView(verificationText(descriptor.storeID)))
            return Status::locked(LockedStoreReason::IncorrectKey);
    } catch (const std::exception&) {
        return Status::locked(LockedStoreReason::IncorrectKey);
    }
    return Status::unlocked(descriptor.storeID, currentFormatVersion);
}

std::optional<LockedStoreState>
CryptoKitProtectedStoreVerifier::lockedState(const ProtectedStoreVerificationStatus& status) const
{
    // A locked status without a reason also gives nothing, so the reason can be dereferenced
    // below.
    if (status.kind() != ProtectedStoreVerificationStatus::Case::Locked || !status.reason())
        return std::nullopt;
    const LockedStoreReason reason = *status.reason();
    // Without a default label the compiler can warn when a new reason has no case here; the return
    // after the switch covers a value outside the enum.
    switch (reason) {
    case LockedStoreReason::MissingKeychainMaterial:
        return LockedStoreState{
            reason, true, true,
            QStringLiteral("Tovarine found protected local history, but this computer does not have "
                           "the matching local unlock key.")};
    case LockedStoreReason::IncorrectKey:
        return LockedStoreState{
            reason, true, true,
            QStringLiteral("Tovarine could not unlock the protected local history with the current key.")};
    case LockedStoreReason::CorruptStore:
        return LockedStoreState{reason, false, true,
                                QStringLiteral("Tovarine could not verify the protected local history.")};
    case LockedStoreReason::UnsupportedFormat:
        return LockedStoreState{reason, false, true,
                                QStringLiteral("This protected history was created by an unsupported storage format.")};
    // verificationStatus() does not give this reason; it is handled for a status made elsewhere.
    case LockedStoreReason::ResetRequired:
        return LockedStoreState{reason, true, true,
                                QStringLiteral("Tovarine needs a fresh protected local history store before "
                                               "clipboard monitoring can continue.")};
    }
    return std::nullopt;
}

} // namespace tovarine
