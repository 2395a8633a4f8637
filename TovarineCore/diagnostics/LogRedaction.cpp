// What may leave the process in a log line, a breadcrumb or a report: tokens,
// redacted free text and summaries of errors.
#include "foundation/Error.h"
#include "diagnostics/PrivacyLogger.h"
#include "foundation/PrivacySafeError.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <array>
#include <memory>
#include <vector>

namespace tovarine {

namespace {

// Names whose "name=value" pairs are removed from free text, in the order they are applied.
constexpr std::array<const char*, 27> kSensitiveMetadataKeys{
    "clipboard",    "payload",        "decrypted",   "raw",          "text",        "image",
    "url",          "file",           "filename",    "path",         "query",       "searchQuery",
    "sqlArguments", "arguments",      "token",       "secret",       "password",    "plainText",
    "rawKey",       "rawKeyValue",    "focusedText", "documentName", "windowTitle", "thirdPartyWindowTitle",
    "copiedURL",    "copiedFilename", "copiedFile"};

// Lower-cased keys whose metadata values are dropped whole.
const QSet<QString>& redactedMetadataKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> result;
        for (const char* name : kSensitiveMetadataKeys)
            result.insert(QString::fromLatin1(name).toLower());
        result.insert(QStringLiteral("databasepath"));
        return result;
    }();
    return keys;
}

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression expression(pattern, options | kUnicode);
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

// The path rule: macOS and Linux home folders, and this process's own home
// wherever it lives. A home of "/" (or none) would swallow every path, so it is left out.
QString homePathPattern()
{
    const QString tail = QStringLiteral("[^,\\s;\"]+");
    QString pattern = QStringLiteral("/(?:Users|home|root)/") + tail;
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    if (QDir::isAbsolutePath(home) && home != QLatin1String("/"))
        pattern +=
            QStringLiteral("|") + QRegularExpression::escape(home) + QStringLiteral("(?=[/,\\s;\"]|$)[^,\\s;\"]*");
    return pattern;
}

// Compiled once: redaction runs for every message and metadata value.
struct RedactionPatterns {
    struct Pair {
        QRegularExpression expression;
        QString replacement;
    };
    std::vector<Pair> pairs;
    QRegularExpression anyPair;
    QRegularExpression url;
    QRegularExpression token;
    QRegularExpression homePath;

    RedactionPatterns()
    {
        const QString value = QStringLiteral("\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s,;]+)");
        QStringList names;
        for (const char* raw : kSensitiveMetadataKeys) {
            const QString name = QString::fromLatin1(raw);
            names << QRegularExpression::escape(name);
            pairs.push_back({compiled(QStringLiteral("\\b") + QRegularExpression::escape(name) + value, kCaseless),
                             name + QStringLiteral("=<redacted>")});
        }
        anyPair =
            compiled(QStringLiteral("\\b(?:") + names.join(QLatin1Char('|')) + QStringLiteral(")\\s*="), kCaseless);
        url = compiled(QStringLiteral("https?://[^\\s,;\"]+"), {});
        // Secret and publishable keys, chat-workspace tokens (one stem, five letters),
        // source-hosting tokens (one stem, five letters), personal access tokens, "api".
        token = compiled(QStringLiteral("\\b(?:sk|pk|xox[abprs]|gh[pousr]|github_pat|api)[_-][A-Za-z0-9_=-]{12,}\\b"),
                         kCaseless);
        homePath = compiled(homePathPattern(), {});
    }
};

const RedactionPatterns& patterns()
{
    static const RedactionPatterns instance;
    return instance;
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
    const RedactionPatterns& p = patterns();
    QString result = text;
    // Every pair pattern needs "name=", so one combined probe decides whether any can match.
    if (result.contains(QLatin1Char('=')) && p.anyPair.match(result).hasMatch()) {
        for (const auto& pair : p.pairs)
            result.replace(pair.expression, pair.replacement);
    }
    if (result.contains(QLatin1String("://")))
        result.replace(p.url, QStringLiteral("<redacted-url>"));
    result.replace(p.token, QStringLiteral("<redacted-token>"));
    if (result.contains(QLatin1Char('/')))
        result.replace(p.homePath, QStringLiteral("<redacted-path>"));
    return result;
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
    return redact(errorFacts(error).description);
}

} // namespace tovarine
