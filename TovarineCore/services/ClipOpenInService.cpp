/*
 * Turns a clip into something other applications can open, and passes it to the resolver. A link
 * that holds a complete URL is opened as that URL; other content goes through the temporary file
 * store. Listing the options asks only for a planned target, while the three open methods ask for
 * a written one. Both go through target(), so they choose between URL and file by the same rule.
 */
#include "services/ClipOpenInService.h"

#include "model/ClipboardCandidate.h"
#include "model/TextRules.h"
#include "platform/OpenInApplicationResolving.h"
#include "services/ClipContentLookup.h"
#include "services/OpenInTemporaryFileStore.h"

namespace tovarine {

namespace {

/// The link's text as a URL when, trimmed, it is one with a scheme.
std::optional<QUrl> completeURL(const ClipMetadata& clip, const std::optional<QString>& plainText)
{
    if (clip.kind != ClipKind::Link || !plainText)
        return std::nullopt;
    const QString text = text::trimmed(*plainText);
    // The stored kind alone is not enough: the text is classified again, and a link clip whose
    // text no longer reads as a link is handled as a file.
    if (copiedTextKind(text) != ClipKind::Link)
        return std::nullopt;
    return QUrl(text);
}

bool isText(ClipKind kind)
{
    return kind == ClipKind::Text || kind == ClipKind::Link || kind == ClipKind::Code;
}

} // namespace

OpenInTarget LocalClipOpenInService::target(const ClipID& clipID, bool write)
{
    const QString prefix = QStringLiteral("open-in");
    if (!write) {
        const ClipMetadata clip = lookUpClip(m_clips, clipID, prefix);
        if (isText(clip.kind)) {
            // A text's file is named by the clip alone and needs only to be non-empty; a link
            // is resolved by its scheme, which the preview's share of it names. So a long text
            // is never read whole for its options.
            const qsizetype characters =
                clip.kind == ClipKind::Link ? PreviewPerformanceLimits::initialTextPreviewCharacters : 1;
            const PlainTextPrefix text = lookUpPlainTextPrefix(m_payloads, clipID, prefix, characters);
            // For Text and Code this is empty whatever the text says, because completeURL checks
            // the kind first. A Text clip "hello" arrives here as "h" and goes on to the planned
            // file.
            if (const std::optional<QUrl> url = completeURL(clip, text.text))
                return OpenInTarget::urlList({*url});
            // This payload holds only the shortened text, so it may serve for planning but never
            // for writing the file.
            return m_temporaryFileStore.plannedTarget(clip, ClipPayload{clipID, clip.kind, {}, text.text});
        }
        // Kinds other than text have no short form here, so their payload is loaded whole even for
        // the options.
        return m_temporaryFileStore.plannedTarget(clip, lookUpPayload(m_payloads, clipID, prefix));
    }
    const ClipContent content = lookUpClipContent(m_clips, m_payloads, clipID, prefix);
    if (const std::optional<QUrl> url = completeURL(content.clip, content.payload.plainText))
        return OpenInTarget::urlList({*url});
    return m_temporaryFileStore.temporaryTarget(content.clip, content.payload);
}

OpenInOptionsViewState LocalClipOpenInService::options(const std::optional<ClipID>& clipID)
{
    if (!clipID)
        return OpenInOptionsViewState::unavailable();
    try {
        // The lookups inside target() throw for a missing or trashed clip, so the call has to stay
        // within the try.
        const OpenInResolvedApplications resolved = m_resolver.applications(target(*clipID, false));
        return OpenInOptionsViewState(clipID, resolved.defaultApplication, resolved.alternateApplications,
                                      resolved.canChooseOtherApplication, std::nullopt);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::OpenIn, QStringLiteral("open-in-options"),
                     QStringLiteral("Resolving open-in options failed"), {}, &error);
        // Keeps the clip's id with the error, unlike the unavailable state above, but offers no
        // application and no picker.
        return OpenInOptionsViewState(clipID, std::nullopt, {}, false, PrivacyLogger::safeDiagnosticDescription(error));
    }
}

void LocalClipOpenInService::openDefaultApplication(const ClipID& clipID)
{
    // No application is named, which leaves the choice to the resolver. Unlike options(), the open
    // methods catch nothing, so their callers must handle lookup and file errors.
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
