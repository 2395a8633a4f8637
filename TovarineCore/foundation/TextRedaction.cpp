#include "foundation/TextRedaction.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace tovarine {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

/// Compiled at its first match, not here: most messages never reach the name rules,
/// and compiling all of them held the program's start for milliseconds.
QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression expression(pattern, options | kUnicode);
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

// Built once: redaction runs for every message and metadata value.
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
        for (const char* raw : kSensitiveKeyNames) {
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

} // namespace

QString redactSensitiveText(const QString& text)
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

} // namespace tovarine
