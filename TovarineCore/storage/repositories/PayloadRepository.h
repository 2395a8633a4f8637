#pragma once

#include "model/ClipPayload.h"
#include "model/Identifiers.h"
#include "model/PayloadStorageDescriptor.h"

#include <optional>

namespace tovarine {

/// The start of a clip's plain text.
struct PlainTextPrefix {
    /// None when the payload holds no plain text.
    std::optional<QString> text;
};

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
    /// At most the first `characters` of the plain text, for work that needs no more of a
    /// long text; none when the clip has no row or its row names no known kind.
    /// Implementations without their own answer open the payload and cut its text.
    virtual std::optional<PlainTextPrefix> plainTextPrefix(const ClipID& clipID, qsizetype characters)
    {
        const std::optional<ClipPayload> opened = payload(clipID);
        if (!opened)
            return std::nullopt;
        if (!opened->plainText)
            return PlainTextPrefix{};
        return PlainTextPrefix{opened->plainText->left(characters)};
    }
    /// Deletes the clip's row; no row is no failure.
    virtual void removePayload(const ClipID& clipID) = 0;
    /// Deletes the rows of every clip in the trash.
    virtual void removePayloadsForDeletedClips() = 0;
};

} // namespace tovarine
