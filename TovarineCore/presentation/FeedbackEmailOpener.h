#pragma once

#include "presentation/FeedbackEmail.h"

#include <QString>

#include <functional>

namespace tovarine {

namespace hostkit {
class DesktopApplications;
}

/// Opens the feedback e-mail in the user's mail application.
class FeedbackEmailOpening {
public:
    virtual ~FeedbackEmailOpening() = default;
    /// True when the mail application was started with the message; false after
    /// the user was told where to write instead. Never throws.
    virtual bool openFeedback() = 0;
};

/// Hands the builder's mailto URL to the desktop's default mail handler. When
/// there is no URL or no handler starts, the alert tells the user the address,
/// and only after it is dismissed does the call return false. Nothing is logged
/// or retried. Main thread only.
class FeedbackEmailOpener final : public FeedbackEmailOpening {
public:
    /// Shows a warning with its two texts and one "OK" button, modal for the
    /// whole application, and returns once the user dismissed it.
    using Alert = std::function<void(const QString& messageText, const QString& informativeText)>;

    FeedbackEmailOpener(FeedbackEmailBuilder builder, hostkit::DesktopApplications& applications, Alert alert);

    bool openFeedback() override;

    static QString alertMessageText() { return QStringLiteral("Could not open your email app"); }
    /// "Please email <address> with your Tovarine feedback."
    static QString alertInformativeText(const QString& recipientAddress);

private:
    bool fail();

    const FeedbackEmailBuilder m_builder;
    hostkit::DesktopApplications& m_applications;
    const Alert m_alert;
};

} // namespace tovarine
