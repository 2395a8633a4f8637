#pragma once

#include "foundation/PrivacySafeError.h"

#include <QString>

#include <exception>

namespace tovarine::test {

/// The description of the `PrivacySafeError` that `call` throws ("Encryption failed
/// during decrypt-payload."), "no error" when it returns, or the text of any other error.
template <class Call> QString failureOf(Call&& call)
{
    try {
        call();
    } catch (const PrivacySafeError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QStringLiteral("other error: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

inline QString encryptionFailed(const char* code)
{
    return PrivacySafeError::encryptionFailed(QString::fromLatin1(code)).description();
}

inline QString persistenceFailed(const char* code)
{
    return PrivacySafeError::persistenceFailed(QString::fromLatin1(code)).description();
}

inline QString platformFailed(const char* code)
{
    return PrivacySafeError::platformFailed(QString::fromLatin1(code)).description();
}

inline QString invalidState(const char* code)
{
    return PrivacySafeError::invalidState(QString::fromLatin1(code)).description();
}

} // namespace tovarine::test
