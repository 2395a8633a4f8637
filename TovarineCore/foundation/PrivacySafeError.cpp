/*
 * Builds the two texts of an error from its kind and operation: a generic sentence that leaves the
 * operation out, and a description that includes it.
 */
#include "foundation/PrivacySafeError.h"

namespace tovarine {

PrivacySafeError::PrivacySafeError(Kind kind, QString operation)
    : m_kind(kind)
    , m_operation(std::move(operation))
{
}

// With the class's own domain, PersistenceFailed ends in "(TovarineCore.PrivacySafeError error
// 1.)"; the number is the kind's position in the enumeration, so reordering the kinds changes this
// text.
QString PrivacySafeError::localizedDescription() const
{
    // The generic sentence a platform gives an error that declares no description of its own.
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain()).arg(code());
}

QString PrivacySafeError::description() const
{
    QString prefix;
    switch (m_kind) {
    case Kind::CaptureFailed:
        prefix = QStringLiteral("Capture failed during ");
        break;
    case Kind::PersistenceFailed:
        prefix = QStringLiteral("Persistence failed during ");
        break;
    case Kind::EncryptionFailed:
        prefix = QStringLiteral("Encryption failed during ");
        break;
    case Kind::PlatformFailed:
        prefix = QStringLiteral("Platform integration failed during ");
        break;
    case Kind::InvalidState:
        prefix = QStringLiteral("Invalid state during ");
        break;
    }
    // InvalidState with the operation "open" gives "Invalid state during open."
    return prefix + m_operation + QLatin1Char('.');
}

} // namespace tovarine
