/*
 * Builds clip metadata for tests from a creation time in seconds since 1970, with kind and title
 * optional.
 */
#pragma once

#include "model/ClipMetadata.h"

namespace tovarine::test {

/// An active, unpinned clip with every optional field absent.
inline ClipMetadata makeClip(double createdAt, ClipKind kind = ClipKind::Text,
                             const QString& title = QStringLiteral("Title"))
{
    const Date created = Date::fromSecondsSince1970(createdAt);
    // Each clip gets a random ID, but all share one fingerprint text and use the creation time for
    // both dates.
    return ClipMetadata(ClipID::random(), kind, title, QStringLiteral("Summary"), std::nullopt, std::nullopt, created,
                        created, std::nullopt, ClipDeletionState::Active, QStringLiteral("fingerprint"), std::nullopt,
                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                        std::nullopt);
}

} // namespace tovarine::test
