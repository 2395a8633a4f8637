#pragma once

#include "model/ClipListPresentationPreferences.h"

namespace tovarine {

/// How one row is laid out.
enum class ClipRowLayoutMode { Normal, Compact, Condensed };

/// The layout for one row width.
struct ClipRowLayoutDecision {
    ClipRowLayoutMode mode = ClipRowLayoutMode::Normal;
    ClipListDensity requestedDensity = ClipListDensity::Comfortable;
    /// The width given, unchanged.
    double availableWidth = 0;
    /// The width the primary text would get in a normal row, at least 0.
    double estimatedNormalPrimaryTextWidth = 0;

    friend bool operator==(const ClipRowLayoutDecision&, const ClipRowLayoutDecision&) = default;
};

/// Row geometry in points, and the layout decision from it.
namespace ClipRowLayoutMetrics {

/// Below this row width a comfortable row becomes compact.
inline constexpr double compactWidthThreshold = 330;
/// Below this estimated text width a comfortable row becomes compact.
inline constexpr double minimumReadablePrimaryTextWidth = 180;
inline constexpr double normalHorizontalPadding = 24;
inline constexpr double normalThumbnailWidth = 52;
inline constexpr double normalThumbnailTextSpacing = 12;
/// Kept for the time at the row's end.
inline constexpr double trailingTimestampReserve = 48;

/// Compact and condensed densities keep their mode; a comfortable row is normal
/// only when it is wide enough for readable text.
ClipRowLayoutDecision decision(double availableWidth, ClipListDensity density);

} // namespace ClipRowLayoutMetrics

} // namespace tovarine
