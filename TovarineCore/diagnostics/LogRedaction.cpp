// Placeholder cleaning so the logger links; the full redaction rules replace it.
#include "diagnostics/PrivacyLogger.h"

#include "diagnostics/Error.h"

namespace tovarine {

QString PrivacyLogger::sanitizeToken(const QString& text) { return text.isEmpty() ? QStringLiteral("unspecified") : text; }

LogMetadata PrivacyLogger::sanitizeMetadata(const LogMetadata& metadata) { return metadata; }

QString PrivacyLogger::redact(const QString& text) { return text; }

QString PrivacyLogger::safeErrorType(const std::exception& error) { return sanitizeToken(errorFacts(error).typeName); }

QString PrivacyLogger::safeErrorChain(const std::exception& error) { return redact(errorFacts(error).description); }

QString PrivacyLogger::safeDiagnosticDescription(const std::exception& error)
{
    return redact(errorFacts(error).description);
}

QString PrivacyLogger::userFacingDescription(const std::exception& error)
{
    return redact(errorFacts(error).description);
}

} // namespace tovarine
