#include "browser/ClipRow.h"

#include "model/ClipKind.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace tovarine {

namespace {

int densityHeight(ClipListDensity density, bool showsPreviewLine)
{
    switch (density) {
    case ClipListDensity::Comfortable:
        return 68;
    case ClipListDensity::Compact:
        return showsPreviewLine ? 66 : 58;
    case ClipListDensity::Condensed:
        return showsPreviewLine ? 54 : 44;
    }
    return 68;
}

QFont pixelFont(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

/// The fonts a card uses and their metrics, made once per base font: building fonts
/// and metrics for every row of every frame would cost more than the drawing.
struct CardFonts {
    explicit CardFonts(const QFont& base, quint64 generation)
        : base(base)
        , generation(generation)
        , caption(textFont(TextStyle::Caption, std::nullopt, base))
        , caption2(textFont(TextStyle::Caption2, std::nullopt, base))
        , badge(pixelFont(base, 11, QFont::DemiBold))
        , titles{pixelFont(base, 15, QFont::DemiBold), pixelFont(base, 14, QFont::DemiBold),
                 pixelFont(base, 13, QFont::DemiBold)}
        , captionMetrics(caption)
        , caption2Metrics(caption2)
        , badgeMetrics(badge)
        , titleMetrics{QFontMetrics(titles[0]), QFontMetrics(titles[1]), QFontMetrics(titles[2])}
    {
    }

    static int titleIndex(int pixelSize) { return std::clamp(15 - pixelSize, 0, 2); }

    /// The kind chip's width: one of a few, measured once each.
    int kindChipWidth(ClipKind kind) const
    {
        auto found = kindChipWidths.constFind(int(kind));
        if (found == kindChipWidths.cend())
            found = kindChipWidths.insert(int(kind), caption2Metrics.horizontalAdvance(displayName(kind)) + 12);
        return *found;
    }

    QFont base;
    /// Changes with the base font: what was measured with older fonts is stale.
    quint64 generation;
    QFont caption;
    QFont caption2;
    QFont badge;
    QFont titles[3];
    QFontMetrics captionMetrics;
    QFontMetrics caption2Metrics;
    QFontMetrics badgeMetrics;
    QFontMetrics titleMetrics[3];
    mutable QHash<int, int> kindChipWidths;
};

const CardFonts& cardFonts(const QFont& base)
{
    // The main thread paints; one base font is in use at a time.
    static std::unique_ptr<CardFonts> fonts;
    if (!fonts || fonts->base != base)
        fonts = std::make_unique<CardFonts>(base, fonts ? fonts->generation + 1 : 0);
    return *fonts;
}

/// A line of text at its place in the card, already cut to its width.
struct PlacedText {
    QString text;
    QRect area;
};

/// Where everything of one card goes, relative to the card's top left, and its texts
/// elided: what a row shows for one width, apart from its selection.
struct CardLayout {
    ClipRowMetrics metrics;
    QRect iconFrame;
    QRect glyph;
    /// The badge chip, its text centred in it.
    std::optional<QRect> badge;
    /// The time drawn whole, vertically centred in its area.
    std::optional<PlacedText> time;
    PlacedText title;
    int titleFont = 0;
    std::optional<QRect> pin;
    std::optional<PlacedText> snippet;
    std::optional<QRect> kindChip;
    std::optional<PlacedText> source;
};

/// `text` cut at its tail to `area`'s width, drawn at `area`'s left, vertically centred.
PlacedText placeLine(const QString& text, const QRect& area, const QFontMetrics& metrics)
{
    return {metrics.elidedText(text, Qt::ElideRight, std::max(0, area.width())), area};
}

CardLayout layoutCard(int cardWidth, const ClipRowViewState& row, const ClipListPresentationPreferences& preferences,
                      const CardFonts& fonts)
{
    CardLayout layout;
    const ClipRowMetrics& m = layout.metrics = ClipRow::metrics(cardWidth, row, preferences);
    int left = m.horizontalPadding;
    int right = cardWidth - m.horizontalPadding;
    const int centreY = m.innerHeight / 2;

    layout.iconFrame = QRect(QPoint(left, centreY - m.iconFrame.height() / 2), m.iconFrame);
    const int glyph = m.iconPixelSize + 4;
    layout.glyph = QRect(layout.iconFrame.center() - QPoint(glyph / 2, glyph / 2), QSize(glyph, glyph));
    left = layout.iconFrame.right() + 1 + m.spacing;

    // Trailing pieces, right to left: the badge, then the time.
    if (m.showsBadge) {
        const int width = fonts.badgeMetrics.horizontalAdvance(*row.expansionBadge) + 12;
        layout.badge = QRect(right - width, centreY - 9, width, 18);
        right = layout.badge->x() - m.spacing;
    }
    const QString time = m.showsTrailingTime || m.showsMetadataTime ? ClipRow::timeText(row.createdAt) : QString();
    const int timeWidth = time.isEmpty() ? 0 : fonts.captionMetrics.horizontalAdvance(time) + 1;
    if (m.showsTrailingTime) {
        layout.time = PlacedText{time, QRect(right - timeWidth, centreY - 10, timeWidth, 20)};
        right -= timeWidth + m.spacing;
    }

    // The text column, centred as a block.
    layout.titleFont = CardFonts::titleIndex(m.titlePixelSize);
    const QFontMetrics& titleMetrics = fonts.titleMetrics[layout.titleFont];
    const QFontMetrics& previewMetrics =
        m.mode == ClipRowLayoutMode::Compact ? fonts.caption2Metrics : fonts.captionMetrics;
    const int titleHeight = titleMetrics.height();
    const int previewHeight = previewMetrics.height();
    const int metadataHeight = std::max(18, fonts.captionMetrics.height());
    int blockHeight = titleHeight;
    if (m.showsPreviewLine)
        blockHeight += m.textSpacing + previewHeight;
    if (m.showsMetadataLine)
        blockHeight += m.textSpacing + metadataHeight;
    int y = centreY - blockHeight / 2;
    const int columnWidth = std::max(0, right - left);

    const int titleWidth = m.showsPin ? std::max(0, columnWidth - 14 - 6) : columnWidth;
    layout.title = placeLine(row.title, QRect(left, y, titleWidth, titleHeight), titleMetrics);
    if (m.showsPin) {
        const int drawn = std::min(titleWidth, titleMetrics.horizontalAdvance(layout.title.text));
        layout.pin = QRect(left + drawn + 6, y + (titleHeight - 13) / 2, 13, 13);
    }
    y += titleHeight;
    if (m.showsPreviewLine) {
        y += m.textSpacing;
        layout.snippet = placeLine(row.snippet, QRect(left, y, columnWidth, previewHeight), previewMetrics);
        y += previewHeight;
    }
    if (m.showsMetadataLine) {
        y += m.textSpacing;
        int x = left;
        if (m.showsContentTypeChip) {
            layout.kindChip = QRect(x, y, fonts.kindChipWidth(row.kind), 18);
            x += layout.kindChip->width() + 6;
        }
        if (m.showsMetadataTime) {
            // What the laid-out text covers, which can differ from its advance by a pixel.
            const int covered = fonts.captionMetrics
                                    .boundingRect(QRect(0, 0, 10'000, metadataHeight),
                                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, time)
                                    .width() +
                                1;
            layout.time = PlacedText{time, QRect(x, y, covered, metadataHeight)};
            x += covered + 6;
        }
        if (m.showsSourceName)
            layout.source = placeLine(*row.sourceName, QRect(x, y, std::max(0, left + columnWidth - x), metadataHeight),
                                      fonts.caption2Metrics);
    }
    return layout;
}

/// Draws a placed line at its baseline: the rectangle form lays the text out again.
void drawLine(QPainter& painter, QPoint origin, const PlacedText& line, const QFont& font, const QFontMetrics& metrics,
              const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QRect area = line.area.translated(origin);
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(area.left(), baseline), line.text);
}

/// A text on a small rounded fill, never compressed.
void drawChip(QPainter& painter, const QRect& chip, const QString& text, const QFont& font, const QColor& textColor,
              const QColor& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(chip, 5, 5);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, text);
}

/// The laid-out cards of the rows painted lately, by clip. An entry serves while
/// the row's data, the width, the preferences and the fonts are those it was made
/// from; the cache holds a few screens of rows, so scrolling back over them reuses
/// their texts while a long list costs no more than what is near.
class CardLayoutCache final {
public:
    const CardLayout& layout(int cardWidth, const ClipRowViewState& row,
                             const ClipListPresentationPreferences& preferences, const CardFonts& fonts)
    {
        auto found = m_entries.find(row.id);
        if (found != m_entries.end() && found->width == cardWidth && found->fonts == fonts.generation &&
            found->preferences == preferences && found->row == row)
            return found->layout;
        if (found == m_entries.end()) {
            if (m_entries.size() >= capacity)
                m_entries.clear();
            found = m_entries.insert(row.id, Entry{row, cardWidth, preferences, fonts.generation, {}});
        } else {
            *found = Entry{row, cardWidth, preferences, fonts.generation, {}};
        }
        found->layout = layoutCard(cardWidth, row, preferences, fonts);
        return found->layout;
    }

private:
    static constexpr qsizetype capacity = 256;

    struct Entry {
        ClipRowViewState row;
        int width;
        ClipListPresentationPreferences preferences;
        quint64 fonts;
        CardLayout layout;
    };
    QHash<ClipID, Entry> m_entries;
};

/// What a card's chrome (its fill, border, and the kind symbol on its own fill) looks like.
struct ChromeKey {
    QSize size;
    ClipRowLayoutMode mode;
    QRgb fill;
    QRgb border;
    double borderWidth;
    QRgb iconFill;
    QRgb glyphColor;
    ClipKind kind;
    /// The kind chip, empty without one, and its text's colour.
    QRect kindChip;
    QRgb chipText;
    quint64 fonts;
    qreal ratio;
    friend bool operator==(const ChromeKey&, const ChromeKey&) = default;
};

size_t qHash(const ChromeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.size.width(), key.size.height(), int(key.mode), key.fill, key.border, key.borderWidth,
                      key.iconFill, key.glyphColor, int(key.kind), key.kindChip.x(), key.kindChip.y(),
                      key.kindChip.width(), key.chipText, key.fonts, key.ratio);
}

/// The card's chrome drawn once per look and kept: rows share a handful of them, and
/// antialiased rounded shapes cost more to fill than a copy.
QPixmap cardChrome(const ChromeKey& key, const CardLayout& layout, const ClipRowFrameStyle& style,
                   const QColor& iconFill, const QColor& glyphColor, const QColor& chipText, const CardFonts& fonts)
{
    static QHash<ChromeKey, QPixmap> cache;
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;
    QPixmap chrome(key.size * key.ratio);
    chrome.setDevicePixelRatio(key.ratio);
    chrome.fill(Qt::transparent);
    QPainter painter(&chrome);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(0, 0), QSizeF(key.size));
    QPainterPath shape;
    shape.addRoundedRect(card, ClipRow::cornerRadius, ClipRow::cornerRadius);
    painter.fillPath(shape, style.fill);
    const double inset = style.borderWidth / 2;
    painter.setPen(QPen(style.border, style.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), ClipRow::cornerRadius - inset,
                            ClipRow::cornerRadius - inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(iconFill);
    painter.drawRoundedRect(layout.iconFrame, 7, 7);
    painter.drawPixmap(layout.glyph,
                       tintedSymbolPixmap(ClipRow::kindSymbol(key.kind), glyphColor, layout.glyph.width(), key.ratio));
    if (layout.kindChip)
        drawChip(painter, *layout.kindChip, displayName(key.kind), fonts.caption2, chipText, iconFill);
    painter.end();
    // Widths, states and kinds in use are few; a resized or restyled list starts afresh.
    if (cache.size() >= 256)
        cache.clear();
    cache.insert(key, chrome);
    return chrome;
}

} // namespace

int ClipRow::outerHeight(const ClipListPresentationPreferences& preferences)
{
    return densityHeight(preferences.density, preferences.metadataVisibility.showsPreviewLine);
}

ClipRowMetrics ClipRow::metrics(double cardWidth, const ClipRowViewState& row,
                                const ClipListPresentationPreferences& preferences)
{
    const ClipListMetadataVisibility& visible = preferences.metadataVisibility;
    const ClipRowLayoutDecision decision = ClipRowLayoutMetrics::decision(cardWidth, preferences.density);
    ClipRowMetrics m;
    m.mode = decision.mode;
    m.outerHeight = outerHeight(preferences);
    m.innerHeight = preferences.density == ClipListDensity::Comfortable && decision.mode == ClipRowLayoutMode::Compact
                        ? densityHeight(ClipListDensity::Compact, visible.showsPreviewLine)
                        : m.outerHeight;
    switch (decision.mode) {
    case ClipRowLayoutMode::Normal:
        m.spacing = 12;
        m.horizontalPadding = 12;
        m.iconFrame = QSize(52, 46);
        m.textSpacing = 4;
        m.titlePixelSize = 15;
        break;
    case ClipRowLayoutMode::Compact:
        m.spacing = 10;
        m.horizontalPadding = 10;
        m.iconFrame = QSize(44, 44);
        m.textSpacing = 3;
        m.titlePixelSize = 14;
        break;
    case ClipRowLayoutMode::Condensed:
        m.spacing = 8;
        m.horizontalPadding = 10;
        m.iconFrame = QSize(32, 32);
        m.textSpacing = 2;
        m.titlePixelSize = 13;
        break;
    }
    m.iconPixelSize = decision.mode == ClipRowLayoutMode::Condensed ? 14 : 16;
    const bool normal = decision.mode == ClipRowLayoutMode::Normal;
    m.showsTrailingTime = normal && visible.showsTime;
    m.showsPreviewLine = visible.showsPreviewLine;
    m.showsContentTypeChip = visible.showsContentType;
    m.showsMetadataTime = !normal && visible.showsTime;
    m.showsSourceName = visible.showsSourceApp && row.sourceName.has_value();
    const bool anyPart = m.showsContentTypeChip || m.showsMetadataTime || m.showsSourceName;
    m.showsMetadataLine = anyPart && !(decision.mode == ClipRowLayoutMode::Condensed && m.showsPreviewLine);
    if (!m.showsMetadataLine) {
        m.showsContentTypeChip = false;
        m.showsMetadataTime = false;
        m.showsSourceName = false;
    }
    m.showsBadge = row.expansionBadge.has_value();
    m.showsPin = row.isPinned;
    return m;
}

ClipRowFrameStyle ClipRow::frameStyle(bool isSelected, bool isFocused, const QPalette& palette)
{
    const QColor accent = paletteColor(PaletteColor::Accent, palette);
    QColor primary = palette.color(QPalette::WindowText);
    const QColor textBackground = withOpacity(palette.color(QPalette::Base), 0.62);
    const QColor focusBorder = withOpacity(accent, 0.9);
    const QColor plainBorder = withOpacity(primary, 0.07);
    if (isSelected && isFocused)
        return {withOpacity(accent, 0.18), focusBorder, 1.4};
    if (isSelected)
        return {withOpacity(accent, 0.11), plainBorder, 1.0};
    if (isFocused)
        return {textBackground, focusBorder, 1.4};
    return {textBackground, plainBorder, 1.0};
}

QString ClipRow::kindSymbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text:
        return QStringLiteral("textformat");
    case ClipKind::Image:
        return QStringLiteral("photo");
    case ClipKind::Link:
        return QStringLiteral("link");
    case ClipKind::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipKind::File:
        return QStringLiteral("doc");
    case ClipKind::Group:
        return QStringLiteral("square.stack.3d.up");
    }
    return {};
}

QString ClipRow::timeText(const Date& createdAt)
{
    // Converting to local time costs most, and clips of one second (of one minute, where
    // the short form shows no seconds) show one text: kept by that span while the locale
    // stays. Only the main thread paints rows.
    static QLocale locale;
    static QHash<qint64, QString> texts;
    const auto spanOf = [](const QLocale& of) {
        const QString format = of.timeFormat(QLocale::ShortFormat);
        return format.contains(QLatin1Char('z')) ? 0 : format.contains(QLatin1Char('s')) ? 1 : 60;
    };
    static int span = spanOf(locale);
    const QLocale current;
    if (current != locale) {
        locale = current;
        span = spanOf(locale);
        texts.clear();
    }
    const double seconds = createdAt.secondsSince1970();
    const auto format = [&] {
        return locale.toString(createdAt.toDateTime().toLocalTime().time(), QLocale::ShortFormat);
    };
    if (span == 0 || !std::isfinite(seconds))
        return format();
    const auto key = qint64(std::floor(seconds / span));
    const auto found = texts.constFind(key);
    if (found != texts.cend())
        return *found;
    if (texts.size() >= 4096)
        texts.clear();
    return *texts.insert(key, format());
}

std::optional<QRect> ClipRow::badgeRect(const QRect& outer, const ClipRowViewState& row,
                                        const ClipListPresentationPreferences& preferences, const QFont& baseFont)
{
    const CardLayout layout = layoutCard(outer.width(), row, preferences, cardFonts(baseFont));
    if (!layout.badge)
        return std::nullopt;
    return layout.badge->translated(outer.topLeft());
}

void ClipRow::paint(QPainter& painter, const QRect& outer, const ClipRowViewState& row, bool isSelected, bool isFocused,
                    const ClipListPresentationPreferences& preferences, const QPalette& palette, const QFont& baseFont)
{
    // The main thread paints every card; the layouts it made lately serve again.
    static CardLayoutCache layouts;
    const CardFonts& fonts = cardFonts(baseFont);
    const CardLayout& layout = layouts.layout(outer.width(), row, preferences, fonts);
    const ClipRowMetrics& m = layout.metrics;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The card sits at the top of the row's frame.
    const QPoint origin = outer.topLeft();
    const ClipRowFrameStyle style = frameStyle(isSelected, isFocused, palette);
    const QColor quaternary = paletteColor(PaletteColor::Quaternary, palette);
    const QColor blue = paletteColor(PaletteColor::Blue, palette);
    const QColor secondary = paletteColor(PaletteColor::Secondary, palette);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const ChromeKey chromeKey{QSize(outer.width(), m.innerHeight),
                              m.mode,
                              style.fill.rgba(),
                              style.border.rgba(),
                              style.borderWidth,
                              quaternary.rgba(),
                              blue.rgba(),
                              row.kind,
                              layout.kindChip.value_or(QRect()),
                              secondary.rgba(),
                              fonts.generation,
                              ratio};
    painter.drawPixmap(origin, cardChrome(chromeKey, layout, style, quaternary, blue, secondary, fonts));

    if (layout.badge)
        drawChip(painter, layout.badge->translated(origin), *row.expansionBadge, fonts.badge, secondary,
                 withOpacity(quaternary, 0.85));
    if (layout.time) {
        painter.setFont(fonts.caption);
        painter.setPen(secondary);
        painter.drawText(layout.time->area.translated(origin),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, layout.time->text);
    }
    drawLine(painter, origin, layout.title, fonts.titles[layout.titleFont], fonts.titleMetrics[layout.titleFont],
             paletteColor(PaletteColor::Primary, palette));
    if (layout.pin)
        painter.drawPixmap(
            layout.pin->translated(origin),
            tintedSymbolPixmap(u"pin.fill", paletteColor(PaletteColor::Teal, palette), layout.pin->width(), ratio));
    if (layout.snippet) {
        const bool compact = m.mode == ClipRowLayoutMode::Compact;
        drawLine(painter, origin, *layout.snippet, compact ? fonts.caption2 : fonts.caption,
                 compact ? fonts.caption2Metrics : fonts.captionMetrics, secondary);
    }
    if (layout.source)
        drawLine(painter, origin, *layout.source, fonts.caption2, fonts.caption2Metrics,
                 paletteColor(PaletteColor::Tertiary, palette));
    painter.restore();
}

} // namespace tovarine
