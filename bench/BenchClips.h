#pragma once

#include "model/ClipMetadata.h"

namespace tovarine::bench {

/// An active clip numbered `index`, one second after the one before it.
inline ClipMetadata numberedClip(ClipKind kind, int index)
{
    const Date created = Date::fromSecondsSince1970(1700000000.0 + index);
    return ClipMetadata(ClipID::random(), kind, QStringLiteral("Clip %1").arg(index), QStringLiteral("Copied text"),
                        std::nullopt, std::nullopt, created, created, std::nullopt, ClipDeletionState::Active,
                        QStringLiteral("fingerprint-%1").arg(index), std::nullopt,
                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                        std::nullopt);
}

} // namespace tovarine::bench
