#include "services/ClipContentLookup.h"

#include "foundation/PrivacySafeError.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

namespace tovarine {

ClipContent lookUpClipContent(ClipRepository& clips, PayloadRepository& payloads, const ClipID& id,
                              const QString& prefix)
{
    std::optional<ClipMetadata> clip = clips.find(id);
    if (!clip)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-missing-clip"));
    if (clip->deletionState == ClipDeletionState::Deleted)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-deleted-clip"));
    std::optional<ClipPayload> payload = payloads.payload(id);
    if (!payload)
        throw PrivacySafeError::invalidState(prefix + QStringLiteral("-missing-payload"));
    return {std::move(*clip), std::move(*payload)};
}

} // namespace tovarine
