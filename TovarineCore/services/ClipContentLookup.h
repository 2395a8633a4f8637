#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"

#include <QString>

namespace tovarine {

class ClipRepository;
class PayloadRepository;

/// A clip in the history with its decrypted payload.
struct ClipContent {
    ClipMetadata clip;
    ClipPayload payload;
};

/// Reads the clip and its payload. Throws `PrivacySafeError` invalidState `prefix`
/// followed by "-missing-clip", "-deleted-clip" (in the trash) or "-missing-payload";
/// the repositories' errors pass unchanged.
ClipContent lookUpClipContent(ClipRepository& clips, PayloadRepository& payloads, const ClipID& id,
                              const QString& prefix);

} // namespace tovarine
