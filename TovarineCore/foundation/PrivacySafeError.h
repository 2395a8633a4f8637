#pragma once

#include "foundation/Error.h"

namespace tovarine {

/// The one error thrown across services: a failure kind and a fixed operation
/// code chosen by the throwing site, never content, paths or foreign text.
/// Not final: the store marks the refusals it makes on purpose with a subtype.
class PrivacySafeError : public Error {
public:
    enum class Kind { CaptureFailed = 0, PersistenceFailed, EncryptionFailed, PlatformFailed, InvalidState };

    PrivacySafeError(Kind kind, QString operation);

    static PrivacySafeError captureFailed(QString operation) { return {Kind::CaptureFailed, std::move(operation)}; }
    static PrivacySafeError persistenceFailed(QString operation)
    {
        return {Kind::PersistenceFailed, std::move(operation)};
    }
    static PrivacySafeError encryptionFailed(QString operation)
    {
        return {Kind::EncryptionFailed, std::move(operation)};
    }
    static PrivacySafeError platformFailed(QString operation) { return {Kind::PlatformFailed, std::move(operation)}; }
    static PrivacySafeError invalidState(QString operation) { return {Kind::InvalidState, std::move(operation)}; }

    Kind kind() const { return m_kind; }
    const QString& operation() const { return m_operation; }

    QString typeName() const override { return QStringLiteral("TovarineCore.PrivacySafeError"); }
    QString domain() const override { return typeName(); }
    qint64 code() const override { return static_cast<qint64>(m_kind); }
    QString localizedDescription() const override;
    QString description() const override;

    friend bool operator==(const PrivacySafeError& a, const PrivacySafeError& b)
    {
        return a.m_kind == b.m_kind && a.m_operation == b.m_operation;
    }

private:
    Kind m_kind;
    QString m_operation;
};

} // namespace tovarine
