/*
 * Builds the feedback message anew for each request and passes its URL to the desktop, with an
 * alert as the common fallback.
 */
#include "presentation/FeedbackEmailOpener.h"

#include "HostKit/DesktopApplications.h"
#include "identity/AppBrand.h"

namespace tovarine {

// `applications` is kept by reference and must outlive this object.
FeedbackEmailOpener::FeedbackEmailOpener(FeedbackEmailBuilder builder, hostkit::DesktopApplications& applications,
                                         Alert alert)
    : m_builder(std::move(builder))
    , m_applications(applications)
    , m_alert(std::move(alert))
{
}

QString FeedbackEmailOpener::alertInformativeText(const QString& recipientAddress)
{
    return QStringLiteral("Please email ") + recipientAddress + QStringLiteral(" with your ") + AppBrand::name() +
           QStringLiteral(" feedback.");
}

bool FeedbackEmailOpener::openFeedback()
{
    const std::optional<QUrl> url = m_builder.makeEmail().mailtoURL();
    if (!url)
        return fail();
    // The handler's own error text is not shown: the alert says what to do instead.
    if (!m_applications.launchDefaultForURI(url->toString(QUrl::FullyEncoded), nullptr))
        return fail();
    return true;
}

// Returns false so that both failure paths can return its result directly. An empty alert is
// skipped, because calling an empty `std::function` throws.
bool FeedbackEmailOpener::fail()
{
    if (m_alert)
        m_alert(alertMessageText(), alertInformativeText(m_builder.configuration().recipientAddress));
    return false;
}

} // namespace tovarine
