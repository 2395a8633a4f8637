#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"
#include "storage/repositories/PayloadRepository.h"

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

/// The clip alone, with the codes of `lookUpClipContent` but "-missing-payload".
ClipMetadata lookUpClip(ClipRepository& clips, const ClipID& id, const QString& prefix);

/// The payload alone, with the "-missing-payload" code of `lookUpClipContent`.
ClipPayload lookUpPayload(PayloadRepository& payloads, const ClipID& id, const QString& prefix);

/// At most the first `characters` of the clip's plain text, nothing more read;
/// "-missing-payload" as `lookUpClipContent` when it has no payload.
PlainTextPrefix lookUpPlainTextPrefix(PayloadRepository& payloads, const ClipID& id, const QString& prefix,
                                      qsizetype characters);

} // namespace tovarine
