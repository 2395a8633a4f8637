#pragma once

#include "foundation/Error.h"
#include "diagnostics/PrivacyLogger.h"
#include "model/ProtectedStore.h"
#include "storage/crypto/SecretKeyStores.h"
#include "storage/crypto/ProtectedStoreCrypto.h"

#include <QString>

#include <memory>
#include <optional>

namespace tovarine {

struct ProtectedStoreBootstrapResult {
    ProtectedStoreVerificationStatus status;
    /// Where the descriptor file is (or would be) for this database.
    QString descriptorURL;
    /// Set for a verified store and a new one; absent for a database without a descriptor.
    std::optional<ProtectedStoreDescriptor> descriptor;
    /// Set only when a new store was made; stored nowhere by the bootstrap.
    std::optional<RecoveryKey> generatedRecoveryKey;

    friend bool operator==(const ProtectedStoreBootstrapResult&, const ProtectedStoreBootstrapResult&) = default;
};

/// The bootstrap's own failures. The description is the sentence shown to the user.
class ProtectedStoreBootstrapError final : public Error {
public:
    enum class Case { Locked, DescriptorReadFailed, DescriptorWriteFailed };

    static ProtectedStoreBootstrapError locked(LockedStoreState state);
    static ProtectedStoreBootstrapError descriptorReadFailed();
    static ProtectedStoreBootstrapError descriptorWriteFailed();

    Case errorCase() const { return m_case; }
    /// Set for `Locked` only.
    const std::optional<LockedStoreState>& lockedState() const { return m_state; }

    QString typeName() const override { return QStringLiteral("TovarineCore.ProtectedStoreBootstrapError"); }
    QString domain() const override { return typeName(); }
    qint64 code() const override { return static_cast<qint64>(m_case); }
    QString localizedDescription() const override { return description(); }
    QString description() const override;

    friend bool operator==(const ProtectedStoreBootstrapError& a, const ProtectedStoreBootstrapError& b)
    {
        return a.m_case == b.m_case && a.m_state == b.m_state;
    }

private:
    ProtectedStoreBootstrapError(Case errorCase, std::optional<LockedStoreState> state);

    Case m_case;
    std::optional<LockedStoreState> m_state;
};

/// The descriptor file beside the database: "<database file name>.protection.json",
/// compact JSON, 0600 in a 0700 folder, written atomically.
class ProtectedStoreDescriptorFileStore final {
public:
    /// Never fails.
    QString descriptorURL(const QString& databaseURL) const;
    /// The descriptor, or none when no file exists. Throws `descriptorReadFailed` when the
    /// file cannot be read or decoded.
    std::optional<ProtectedStoreDescriptor> load(const QString& databaseURL) const;
    /// Throws `descriptorWriteFailed` when the folder, the encoding or the write fails.
    void save(const ProtectedStoreDescriptor& descriptor, const QString& databaseURL) const;
};

/// Checks the store's protection before the database opens: verifies the store key
/// against the descriptor, reports a database without one, or creates a new protected store.
/// Each store's key item is named by the store's identifier; the one legacy item (written
/// before each store had its own) is only read, and copied to the store it opens.
class ProtectedSQLiteStoreBootstrap final {
public:
    ProtectedSQLiteStoreBootstrap(std::shared_ptr<const ProtectedStoreKeyLoading> keyStore,
                                  std::shared_ptr<const RecoveryKeyManaging> recoveryKeyManager,
                                  std::shared_ptr<const ProtectedStoreVerifyingAndReporting> verifier,
                                  ProtectedStoreDescriptorFileStore descriptorStore,
                                  RandomDataSource storeKeyRandomData, PrivacyLogger logger);

    /// Throws `ProtectedStoreBootstrapError` (a locked store, an unreadable descriptor, a
    /// descriptor that cannot be written) or the key store's and key-making errors. The
    /// path ":memory:" touches neither the key store nor the file system: it answers a
    /// new, unlocked store that lives only in the result.
    ProtectedStoreBootstrapResult prepare(const QString& databaseURL) const;

private:
    struct NewStore {
        ProtectedStoreKey key;
        RecoveryKey recoveryKey;
        ProtectedStoreDescriptor descriptor;
    };
    NewStore makeNewStore() const;
    /// The store's own key item decides; without one, the legacy item, which becomes the
    /// store's own when it opens the store.
    ProtectedStoreVerificationStatus verifiedStatus(const ProtectedStoreDescriptor& descriptor,
                                                    const QString& databaseURL) const;
    void log(AppLogLevel level, const QString& operation, const QString& message, const QString& databaseURL,
             const QString& status) const;

    std::shared_ptr<const ProtectedStoreKeyLoading> m_keyStore;
    std::shared_ptr<const RecoveryKeyManaging> m_recoveryKeyManager;
    std::shared_ptr<const ProtectedStoreVerifyingAndReporting> m_verifier;
    ProtectedStoreDescriptorFileStore m_descriptorStore;
    RandomDataSource m_storeKeyRandomData;
    PrivacyLogger m_logger;
};

} // namespace tovarine
