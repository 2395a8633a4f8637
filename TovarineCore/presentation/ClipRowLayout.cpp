/*
 * Chooses how a list row is laid out from its width and the requested density, as a pure
 * calculation that keeps no state.
 */
#include "presentation/ClipRowLayout.h"

#include <algorithm>

namespace tovarine {

ClipRowLayoutDecision ClipRowLayoutMetrics::decision(double availableWidth, ClipListDensity density)
{
    const double estimated = std::max(availableWidth - normalHorizontalPadding - normalThumbnailWidth -
                                          normalThumbnailTextSpacing - trailingTimestampReserve,
                                      0.0);
    ClipRowLayoutMode mode = ClipRowLayoutMode::Normal;
    switch (density) {
    case ClipListDensity::Compact:
        mode = ClipRowLayoutMode::Compact;
        break;
    case ClipListDensity::Condensed:
        mode = ClipRowLayoutMode::Condensed;
        break;
    case ClipListDensity::Comfortable:
        // The fixed parts take 24 + 52 + 12 + 48 = 136 points: a width of 329 is below 330 and
        // turns compact, while 330 leaves 194 for the text and stays normal.
        if (availableWidth < compactWidthThreshold || estimated < minimumReadablePrimaryTextWidth)
            mode = ClipRowLayoutMode::Compact;
        break;
    }
    return {mode, density, availableWidth, estimated};
}

} // namespace tovarine
