#pragma once

#include "model/ClipListPresentationPreferences.h"
#include "presentation/ClipRowLayout.h"
#include "presentation/ClipRowViewState.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSize>

#include <optional>

class QPainter;

// The card of one result row, painted rather than built from widgets, so a list
// of thousands of rows costs what is on screen. Sizes are in device-independent
// pixels; what the card shows for a width comes from `ClipRow::metrics`, which
// painting and tests share.
namespace tovarine {

/// What a card shows and where, for one width and set of preferences.
struct ClipRowMetrics {
    ClipRowLayoutMode mode = ClipRowLayoutMode::Normal;
    /// The row's frame: by density alone.
    int outerHeight = 0;
    /// The card inside it: a comfortable row drawn compact uses the compact height.
    int innerHeight = 0;
    int spacing = 0;
    int horizontalPadding = 0;
    QSize iconFrame;
    int iconPixelSize = 0;
    int textSpacing = 0;
    int titlePixelSize = 0;
    bool showsTrailingTime = false;
    bool showsPreviewLine = false;
    bool showsMetadataLine = false;
    bool showsContentTypeChip = false;
    bool showsMetadataTime = false;
    bool showsSourceName = false;
    bool showsBadge = false;
    bool showsPin = false;
};

/// The card's fill and its border, drawn inside the rounded shape.
struct ClipRowFrameStyle {
    QColor fill;
    QColor border;
    double borderWidth = 0;
};

class ClipRow final {
public:
    static constexpr int cornerRadius = 8;

    /// The frame height a row of `preferences` takes, whatever its width.
    static int outerHeight(const ClipListPresentationPreferences& preferences);
    /// What the card shows at `cardWidth`.
    static ClipRowMetrics metrics(double cardWidth, const ClipRowViewState& row,
                                  const ClipListPresentationPreferences& preferences);
    /// Fill and border for the selection state.
    static ClipRowFrameStyle frameStyle(bool isSelected, bool isFocused, const QPalette& palette);
    /// The symbol drawn for `kind`.
    static QString kindSymbol(ClipKind kind);
    /// The clip's time of day in the locale's short form.
    static QString timeText(const Date& createdAt);

    /// Where the text-expansion badge sits in a card painted into `outer`; none without one.
    static std::optional<QRect> badgeRect(const QRect& outer, const ClipRowViewState& row,
                                          const ClipListPresentationPreferences& preferences, const QFont& baseFont);

    /// Paints the card into `outer` (the row's frame, its width the card's).
    static void paint(QPainter& painter, const QRect& outer, const ClipRowViewState& row, bool isSelected,
                      bool isFocused, const ClipListPresentationPreferences& preferences, const QPalette& palette,
                      const QFont& baseFont);
};

} // namespace tovarine
