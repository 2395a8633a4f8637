#pragma once

#include "model/ClipPayload.h"
#include "model/Identifiers.h"
#include "model/PayloadStorageDescriptor.h"

#include <optional>

namespace tovarine {

/// The content of every clip, sealed. Every operation throws `PrivacySafeError`:
/// "database-read" or "database-write" at the top level, or the failure itself when it
/// runs inside the caller's write or transaction.
class PayloadRepository {
public:
    virtual ~PayloadRepository() = default;

    /// Stores the payload of `payload.clipID`, replacing whatever that clip had. On
    /// failure the clip's row and the content it points to are as before.
    virtual void put(const ClipPayload& payload) = 0;
    /// The opened payload, or none when the clip has no row or its row names no known kind.
    virtual std::optional<ClipPayload> payload(const ClipID& clipID) = 0;
    /// Where the content and preview live and how large they are, read without opening
    /// anything; none when there is no usable row. Implementations without their own answer none.
    virtual std::optional<ClipPayloadStorageDescriptor> storageDescriptor(const ClipID& clipID)
    {
        Q_UNUSED(clipID);
        return std::nullopt;
    }
    /// Deletes the clip's row; no row is no failure.
    virtual void removePayload(const ClipID& clipID) = 0;
    /// Deletes the rows of every clip in the trash.
    virtual void removePayloadsForDeletedClips() = 0;
};

} // namespace tovarine
