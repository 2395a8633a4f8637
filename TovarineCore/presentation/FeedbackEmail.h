#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The pre-filled feedback message handed to the user's mail application. It
// carries the application's name and version and the system's version, never
// clipboard content, and sends nothing itself.
namespace tovarine {

struct FeedbackEmailConfiguration final {
    QString recipientAddress;
    QString subject;

    /// The maker's feedback address and "Tovarine Feedback".
    static const FeedbackEmailConfiguration& tovarine();

    friend bool operator==(const FeedbackEmailConfiguration&, const FeedbackEmailConfiguration&) = default;
};

struct FeedbackEmailEnvironment final {
    QString appName;
    std::optional<QString> versionLabel;
    std::optional<QString> operatingSystemVersion;

    friend bool operator==(const FeedbackEmailEnvironment&, const FeedbackEmailEnvironment&) = default;
};

struct FeedbackEmail final {
    QString recipientAddress;
    QString subject;
    QString body;

    /// "mailto:" + the address, then the query "subject=…&body=…" with every
    /// character outside the unreserved set percent-encoded, so the texts decode
    /// back exactly. No value when the parts form no valid URL.
    std::optional<QUrl> mailtoURL() const;

    friend bool operator==(const FeedbackEmail&, const FeedbackEmail&) = default;
};

class FeedbackEmailBuilder final {
public:
    FeedbackEmailBuilder(FeedbackEmailConfiguration configuration, FeedbackEmailEnvironment environment)
        : m_configuration(std::move(configuration))
        , m_environment(std::move(environment))
    {
    }

    const FeedbackEmailConfiguration& configuration() const { return m_configuration; }
    const FeedbackEmailEnvironment& environment() const { return m_environment; }

    /// The configuration's address and subject, and a body of 11 to 13 lines
    /// joined by line feeds: the version and system lines only when their
    /// trimmed text is not empty.
    FeedbackEmail makeEmail() const;

private:
    FeedbackEmailConfiguration m_configuration;
    FeedbackEmailEnvironment m_environment;
};

} // namespace tovarine
