/*
 * Turns the empty results of the repositories into errors that name the calling operation, so
 * callers get a plain value and need no checks of their own. The caller's prefix starts the code:
 * "open-in" with no clip found gives "open-in-missing-clip".
 */
#include "services/ClipContentLookup.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

namespace tovarine {

ClipMetadata lookUpClip(ClipRepository& clips, const ClipID& id, const QString& prefix)
{
    std::optional<ClipMetadata> clip = clips.find(id);
    if (!clip)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-missing-clip"));
    if (clip->deletionState == ClipDeletionState::Deleted)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-deleted-clip"));
    return std::move(*clip);
}

// Looks at the payload only. A caller that must refuse trashed clips has to call lookUpClip first.
ClipPayload lookUpPayload(PayloadRepository& payloads, const ClipID& id, const QString& prefix)
{
    std::optional<ClipPayload> payload = payloads.payload(id);
    if (!payload)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-missing-payload"));
    return std::move(*payload);
}

ClipContent lookUpClipContent(ClipRepository& clips, PayloadRepository& payloads, const ClipID& id,
                              const QString& prefix)
{
    // The clip is read first, so its errors win: a trashed clip without a payload reports
    // "-deleted-clip", and its payload is never requested.
    ClipMetadata clip = lookUpClip(clips, id, prefix);
    return {std::move(clip), lookUpPayload(payloads, id, prefix)};
}

PlainTextPrefix lookUpPlainTextPrefix(PayloadRepository& payloads, const ClipID& id, const QString& prefix,
                                      qsizetype characters)
{
    std::optional<PlainTextPrefix> text = payloads.plainTextPrefix(id, characters);
    if (!text)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-missing-payload"));
    return std::move(*text);
}

} // namespace tovarine
