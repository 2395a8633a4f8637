#include "services/ClipOpenInService.h"

#include "model/TextRules.h"
#include "platform/OpenInApplicationResolving.h"
#include "services/ClipContentLookup.h"
#include "services/OpenInTemporaryFileStore.h"

namespace tovarine {

namespace {

/// The link's text as a URL when, trimmed, it is one with a scheme.
std::optional<QUrl> completeURL(const ClipContent& content)
{
    if (content.clip.kind != ClipKind::Link || !content.payload.plainText)
        return std::nullopt;
    const QString text = text::trimmed(*content.payload.plainText);
    if (copiedTextKind(text) != ClipKind::Link)
        return std::nullopt;
    return QUrl(text);
}

} // namespace

OpenInTarget LocalClipOpenInService::target(const ClipID& clipID, bool write)
{
    const ClipContent content = lookUpClipContent(m_clips, m_payloads, clipID, QStringLiteral("open-in"));
    if (const std::optional<QUrl> url = completeURL(content))
        return OpenInTarget::urlList({*url});
    return write ? m_temporaryFileStore.temporaryTarget(content.clip, content.payload)
                 : m_temporaryFileStore.plannedTarget(content.clip, content.payload);
}

OpenInOptionsViewState LocalClipOpenInService::options(const std::optional<ClipID>& clipID)
{
    if (!clipID)
        return OpenInOptionsViewState::unavailable();
    try {
        const OpenInResolvedApplications resolved = m_resolver.applications(target(*clipID, false));
        return OpenInOptionsViewState(clipID, resolved.defaultApplication, resolved.alternateApplications,
                                      resolved.canChooseOtherApplication, std::nullopt);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::OpenIn, QStringLiteral("open-in-options"),
                     QStringLiteral("Resolving open-in options failed"), {}, &error);
        return OpenInOptionsViewState(clipID, std::nullopt, {}, false, PrivacyLogger::safeDiagnosticDescription(error));
    }
}

void LocalClipOpenInService::openDefaultApplication(const ClipID& clipID)
{
    m_resolver.open(target(clipID, true), std::nullopt);
}

void LocalClipOpenInService::openApplication(const ClipID& clipID, const OpenInApplicationViewState& application)
{
    m_resolver.open(target(clipID, true), application);
}

void LocalClipOpenInService::openWithOtherApplication(const ClipID& clipID)
{
    m_resolver.openWithApplicationPicker(target(clipID, true));
}

} // namespace tovarine
