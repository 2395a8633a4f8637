#include "presentation/FeedbackEmail.h"

#include "identity/AppBrand.h"

#include <QStringList>
#include "model/TextRules.h"

namespace tovarine {

namespace {

QByteArray queryItem(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

const FeedbackEmailConfiguration& FeedbackEmailConfiguration::tovarine()
{
    static const FeedbackEmailConfiguration configuration{QStringLiteral("feedback@hollbeck.com"),
                                                          AppBrand::name() + QStringLiteral(" Feedback")};
    return configuration;
}

std::optional<QUrl> FeedbackEmail::mailtoURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode: every character of the address is literal, so a "?" or "%"
    // in it is encoded and cannot reach the query.
    url.setPath(recipientAddress, QUrl::DecodedMode);
    // Encoded here and set strictly: a value holding "%41" must reach the mail
    // application as those three characters, not as "A".
    const QByteArray query = queryItem("subject", subject) + '&' + queryItem("body", body);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

FeedbackEmail FeedbackEmailBuilder::makeEmail() const
{
    QStringList lines{QStringLiteral("Hi Tovarine team,"),
                      QString(),
                      QStringLiteral("I wanted to share this feedback:"),
                      QString(),
                      QString(),
                      QStringLiteral("What happened or what would you like improved?"),
                      QString(),
                      QString(),
                      QStringLiteral("App: ") + m_environment.appName};
    if (const std::optional<QString> version = text::trimmedNonEmpty(m_environment.versionLabel))
        lines.append(QStringLiteral("Version: ") + *version);
    if (const std::optional<QString> system = text::trimmedNonEmpty(m_environment.operatingSystemVersion))
        lines.append(QStringLiteral("OS: ") + *system);
    lines.append(QString());
    lines.append(QStringLiteral("No clipboard history is attached."));
    return {m_configuration.recipientAddress, m_configuration.subject, lines.join(QLatin1Char('\n'))};
}

} // namespace tovarine
