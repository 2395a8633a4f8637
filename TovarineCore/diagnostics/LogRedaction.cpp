// What may leave the process in a log line, a breadcrumb or a report: tokens,
// redacted free text and summaries of errors.
#include "foundation/Error.h"
#include "diagnostics/PrivacyLogger.h"
#include "foundation/PrivacySafeError.h"
#include "foundation/TextRedaction.h"

#include <QSet>

#include <memory>

namespace tovarine {

namespace {

// Lower-cased keys whose metadata values are dropped whole.
const QSet<QString>& redactedMetadataKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> result;
        for (const char* name : kSensitiveKeyNames)
            result.insert(QString::fromLatin1(name).toLower());
        result.insert(QStringLiteral("databasepath"));
        return result;
    }();
    return keys;
}

bool isTokenCharacter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'_' ||
           c == U'.';
}

bool isTrimmedTokenEdge(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
}

} // namespace

QString PrivacyLogger::sanitizeToken(const QString& text)
{
    // One "-" per Unicode scalar outside the alphabet: a surrogate pair counts once.
    QString token;
    token.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        token += isTokenCharacter(unit.unicode()) ? unit : QLatin1Char('-');
    }
    qsizetype begin = 0;
    qsizetype end = token.size();
    while (begin < end && isTrimmedTokenEdge(token[begin]))
        ++begin;
    while (end > begin && isTrimmedTokenEdge(token[end - 1]))
        --end;
    token = token.sliced(begin, end - begin);
    return token.isEmpty() ? QStringLiteral("unspecified") : token;
}

LogMetadata PrivacyLogger::sanitizeMetadata(const LogMetadata& metadata)
{
    LogMetadata cleaned;
    QSet<QString> droppedKeys;
    for (const auto& [key, value] : metadata) {
        const QString token = sanitizeToken(key);
        // Two keys can clean to one token ("path" and "path "): a dropped value always wins.
        if (droppedKeys.contains(token))
            continue;
        if (redactedMetadataKeys().contains(key.toLower())) {
            droppedKeys.insert(token);
            cleaned.insert_or_assign(token, QStringLiteral("<redacted>"));
        } else {
            cleaned.insert_or_assign(token, redact(value));
        }
    }
    return cleaned;
}

QString PrivacyLogger::redact(const QString& text)
{
    return redactSensitiveText(text);
}

QString PrivacyLogger::safeErrorType(const std::exception& error)
{
    return sanitizeToken(errorFacts(error).typeName);
}

QString PrivacyLogger::safeErrorChain(const std::exception& error)
{
    QStringList links;
    QSet<QString> seen;
    ErrorFacts facts = errorFacts(error);
    std::shared_ptr<const Error> current;
    for (;;) {
        const QString code = QString::number(facts.code);
        // The seen check ends chains that refer back to an earlier link.
        const QString key = facts.domain + QLatin1Char(':') + code + QLatin1Char(':') + facts.localizedDescription;
        if (seen.contains(key))
            break;
        seen.insert(key);
        links << facts.domain + QStringLiteral(" (") + code + QStringLiteral("): ") + facts.localizedDescription;
        if (!facts.underlying)
            break;
        current = facts.underlying;
        facts = errorFacts(*current);
    }
    return redact(links.join(QStringLiteral(" <- ")));
}

QString PrivacyLogger::safeDiagnosticDescription(const std::exception& error)
{
    return redact(errorFacts(error).description);
}

namespace {

/// Why an expansion stopped before its first key, for the failures a user can meet.
QString expansionFailureReason(const std::exception& error)
{
    const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
    if (!safe)
        return {};
    const QString& code = safe->operation();
    if (code == QLatin1String("expansion-target-unavailable") || code == QLatin1String("expansion-missing-payload"))
        return QStringLiteral("its clip was removed");
    if (code == QLatin1String("expansion-keyboard-unavailable"))
        return QStringLiteral("another application holds the keyboard");
    if (code == QLatin1String("expansion-typing-interrupted"))
        return QStringLiteral("a key other than a character was pressed right after the code");
    return {};
}

} // namespace

QString PrivacyLogger::userFacingDescription(const std::exception& error)
{
    if (const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
        safe && safe->kind() == PrivacySafeError::Kind::PlatformFailed &&
        (safe->operation() == QLatin1String("paste-accessibility-permission") ||
         safe->operation() == QLatin1String("paste-automation-permission"))) {
        // No settings entry grants this here: the display server decides.
        return QStringLiteral("Paste permission is required to paste into the previous app. Pasting into other apps "
                              "needs an X11 session whose display server offers XTEST; Wayland sessions do not. You "
                              "can still copy the selected clip instead.");
    }
    if (const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
        safe && safe->kind() == PrivacySafeError::Kind::PlatformFailed &&
        safe->operation() == QLatin1String("expansion-paste-target-unavailable")) {
        return QStringLiteral("Text expansion did not run because the window you typed in is no longer in front. "
                              "Your typed code was left in place.");
    }
    if (const QString reason = expansionFailureReason(error); !reason.isEmpty())
        return QStringLiteral("Text expansion did not run because ") + reason +
               QStringLiteral(". Your typed code was left in place.");
    return redact(errorFacts(error).description);
}

} // namespace tovarine
