#pragma once

#include "model/ProtectedStore.h"

#include <QUuid>

#include <optional>

namespace tovarine {

/// Makes recovery keys and wraps the store key under them.
class RecoveryKeyManaging {
public:
    virtual ~RecoveryKeyManaging() = default;
    /// 32 symbols of the recovery alphabet. The random source's failure passes through.
    virtual RecoveryKey generateRecoveryKey() const = 0;
    /// Throws `PrivacySafeError` encryptionFailed "wrap-protected-store-key" on any failure.
    virtual WrappedProtectedStoreKey wrapStoreKey(const ProtectedStoreKey& key,
                                                  const RecoveryKey& recoveryKey) const = 0;
    /// Throws encryptionFailed "unwrap-protected-store-key" on any failure; a wrong recovery
    /// key and a damaged wrapped key are not told apart.
    virtual ProtectedStoreKey unwrapStoreKey(const WrappedProtectedStoreKey& wrapped,
                                             const RecoveryKey& recoveryKey) const = 0;
};

/// Recovery keys from a random source; wrapping with HKDF-SHA256 and ChaCha20-Poly1305.
class CryptoKitRecoveryKeyManager final : public RecoveryKeyManaging {
public:
    static constexpr char wrappingAlgorithm[] = "hkdf-sha256+chacha20-poly1305-v1";

    explicit CryptoKitRecoveryKeyManager(RandomDataSource randomData);

    /// `byteCount` bytes of the system's secure generator; throws encryptionFailed "secure-random-data".
    static QByteArray secureRandomData(qsizetype byteCount);

    RecoveryKey generateRecoveryKey() const override;
    WrappedProtectedStoreKey wrapStoreKey(const ProtectedStoreKey& key, const RecoveryKey& recoveryKey) const override;
    ProtectedStoreKey unwrapStoreKey(const WrappedProtectedStoreKey& wrapped,
                                     const RecoveryKey& recoveryKey) const override;

private:
    RandomDataSource m_randomData;
};

/// Makes the verification fields of a descriptor and checks a key against them.
class ProtectedStoreVerifying {
public:
    virtual ~ProtectedStoreVerifying() = default;
    /// Throws encryptionFailed "create-protected-store-verification" when sealing fails.
    virtual ProtectedStoreDescriptor makeDescriptor(const QUuid& storeID, const ProtectedStoreKey& key,
                                                    const std::optional<WrappedProtectedStoreKey>& wrapped) const = 0;
    /// Every failure ends in a locked outcome; nothing is thrown for a bad key or descriptor.
    virtual ProtectedStoreVerificationStatus verificationStatus(const ProtectedStoreDescriptor& descriptor,
                                                                const std::optional<ProtectedStoreKey>& key) const = 0;
};

/// Turns a locked outcome into what the user is told.
class LockedStoreStateReporting {
public:
    virtual ~LockedStoreStateReporting() = default;
    /// A state for a locked status, nothing otherwise. Never fails.
    virtual std::optional<LockedStoreState> lockedState(const ProtectedStoreVerificationStatus& status) const = 0;
};

/// One value that both verifies and reports, as the bootstrap holds it.
class ProtectedStoreVerifyingAndReporting : public ProtectedStoreVerifying, public LockedStoreStateReporting {};

class CryptoKitProtectedStoreVerifier final : public ProtectedStoreVerifyingAndReporting {
public:
    static constexpr int currentFormatVersion = 1;

    ProtectedStoreDescriptor makeDescriptor(const QUuid& storeID, const ProtectedStoreKey& key,
                                            const std::optional<WrappedProtectedStoreKey>& wrapped) const override;
    ProtectedStoreVerificationStatus verificationStatus(const ProtectedStoreDescriptor& descriptor,
                                                        const std::optional<ProtectedStoreKey>& key) const override;
    std::optional<LockedStoreState> lockedState(const ProtectedStoreVerificationStatus& status) const override;

    /// The text sealed into a descriptor of `storeID`: 77 bytes.
    static QByteArray verificationText(const QUuid& storeID);
};

} // namespace tovarine
