#pragma once

#include "model/SecureBytes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tovarine {

/// A store identifier's text: the 36-character UUID in upper case.
QString protectedStoreIDText(const QUuid& storeID);
/// The identifier of a 36-character UUID text in either case, or none.
std::optional<QUuid> protectedStoreIDFromText(QStringView text);

/// A source of secure random bytes: the asked count of bytes, or a thrown error.
using RandomDataSource = std::function<QByteArray(qsizetype byteCount)>;

/// The random 32-byte key the local store is tied to. Wiped when released.
class ProtectedStoreKey final {
public:
    static constexpr qsizetype byteCount = 32;

    /// Throws `PrivacySafeError` encryptionFailed "protected-store-key-size" unless exactly 32 bytes.
    explicit ProtectedStoreKey(QByteArrayView data);
    /// Calls `source` once for 32 bytes; its failure passes through, a wrong count fails as above.
    static ProtectedStoreKey generated(const RandomDataSource& source);

    const SecureBytes& data() const { return m_data; }

    friend bool operator==(const ProtectedStoreKey&, const ProtectedStoreKey&) = default;

private:
    SecureBytes m_data;
};

/// A recovery key in its normalized form: upper case, letters and digits only, at
/// least 32 user-perceived characters.
class RecoveryKey final {
public:
    static constexpr qsizetype minimumLength = 32;

    /// Normalizes `text`; throws `PrivacySafeError` encryptionFailed "recovery-key-format"
    /// when fewer than 32 letters and digits remain.
    explicit RecoveryKey(const QString& text);

    /// Upper-cased, then only the letters and numbers kept, in order.
    static QString normalize(const QString& text);
    /// `text` as it is: at least 32 characters, each a letter or a number.
    static bool isValid(const QString& text);

    const QString& rawValue() const { return m_rawValue; }
    /// Groups of four characters joined with "-", the last group possibly shorter.
    QString groupedDisplayValue() const;

    friend bool operator==(const RecoveryKey&, const RecoveryKey&) = default;

private:
    QString m_rawValue;
};

/// The store key sealed under a key derived from a recovery key.
struct WrappedProtectedStoreKey {
    QString algorithm;
    QByteArray salt;
    QByteArray nonce;
    /// The sealed key followed by its 16-byte tag.
    QByteArray ciphertext;

    QJsonObject toJson() const;
    /// Throws `json::DecodingError` when a member is missing or ill-typed.
    static WrappedProtectedStoreKey fromJson(const QJsonObject& object);

    friend bool operator==(const WrappedProtectedStoreKey&, const WrappedProtectedStoreKey&) = default;
};

/// What the store publishes about itself, written beside the database.
struct ProtectedStoreDescriptor {
    QUuid storeID;
    int formatVersion = 0;
    QByteArray verificationNonce;
    /// The sealed verification text followed by its 16-byte tag.
    QByteArray verificationCiphertext;
    std::optional<WrappedProtectedStoreKey> recoveryWrappedKey;

    /// Compact JSON object; "recoveryWrappedKey" left out when absent.
    QJsonObject toJson() const;
    /// Strict: throws `json::DecodingError` for a missing or ill-typed member, a malformed
    /// UUID or invalid Base64. A missing or null "recoveryWrappedKey" reads as absent.
    static ProtectedStoreDescriptor fromJson(const QJsonObject& object);

    friend bool operator==(const ProtectedStoreDescriptor&, const ProtectedStoreDescriptor&) = default;
};

/// Why a store cannot be opened.
enum class LockedStoreReason { MissingKeychainMaterial, IncorrectKey, CorruptStore, UnsupportedFormat, ResetRequired };

QString rawValue(LockedStoreReason reason);
std::optional<LockedStoreReason> lockedStoreReasonFromRawValue(QStringView text);
const QList<LockedStoreReason>& allLockedStoreReasons();

/// The outcome of checking a key against a descriptor.
class ProtectedStoreVerificationStatus final {
public:
    enum class Case { Unlocked, Locked, Uninitialized };

    static ProtectedStoreVerificationStatus unlocked(const QUuid& storeID, int formatVersion);
    static ProtectedStoreVerificationStatus locked(LockedStoreReason reason);
    static ProtectedStoreVerificationStatus uninitialized();

    Case kind() const { return m_case; }
    /// Set for `Unlocked` only.
    const std::optional<QUuid>& storeID() const { return m_storeID; }
    const std::optional<int>& formatVersion() const { return m_formatVersion; }
    /// Set for `Locked` only.
    const std::optional<LockedStoreReason>& reason() const { return m_reason; }

    friend bool operator==(const ProtectedStoreVerificationStatus&, const ProtectedStoreVerificationStatus&) = default;

private:
    explicit ProtectedStoreVerificationStatus(Case value)
        : m_case(value)
    {
    }

    Case m_case;
    std::optional<QUuid> m_storeID;
    std::optional<int> m_formatVersion;
    std::optional<LockedStoreReason> m_reason;
};

/// What the user is told about a locked store.
struct LockedStoreState {
    LockedStoreReason reason;
    bool recoveryKeyEntryAllowed = false;
    bool destructiveResetAllowed = false;
    QString message;

    friend bool operator==(const LockedStoreState&, const LockedStoreState&) = default;
};

} // namespace tovarine
