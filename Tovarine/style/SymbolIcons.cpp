/*
 * Turns symbol names into icons, from the desktop theme or from bundled drawings filled with one
 * colour. A symbol's row number in the table stands for it everywhere: in the name list, the hash
 * index, the icon engine and the cache keys, so these must all keep the table's order.
 * `symbolIcon` tries the theme first and falls back to a drawing that follows the palette; the
 * tinted functions use the drawing alone. Every tinted drawing, painted or returned as a pixmap,
 * comes from the cache in `tintedDrawing`.
 */
#include "style/SymbolIcons.h"

#include "style/ThemeIcons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QHash>

#include <array>
#include <optional>

namespace tovarine {

namespace {

// A null theme name is an unused place and is skipped; a row with two of them, such as "icloud",
// always shows the bundled drawing.
struct SymbolRow {
    const char* symbol;
    /// freedesktop icon-naming names, most fitting first.
    std::array<const char*, 2> themeNames;
};

// The bundled drawing of each row is ":/symbols/<symbol>.svg".
constexpr std::array kSymbols{
    SymbolRow{"app", {"application-x-executable", nullptr}},
    SymbolRow{"arrow.clockwise", {"view-refresh", nullptr}},
    SymbolRow{"arrow.down.circle", {"folder-download", "download"}},
    SymbolRow{"arrow.up.right.square", {"document-open", nullptr}},
    SymbolRow{"checkmark", {"dialog-ok", nullptr}},
    SymbolRow{"checkmark.circle", {"emblem-ok-symbolic", nullptr}},
    SymbolRow{"checkmark.circle.fill", {"emblem-ok", nullptr}},
    SymbolRow{"checkmark.shield", {"security-high", nullptr}},
    SymbolRow{"chevron.down", {"go-down", nullptr}},
    SymbolRow{"chevron.right", {"go-next", nullptr}},
    SymbolRow{"doc.on.clipboard", {"edit-paste", nullptr}},
    SymbolRow{"doc.on.doc", {"edit-copy", nullptr}},
    SymbolRow{"doc.text", {"text-x-generic", nullptr}},
    SymbolRow{"ellipsis", {"view-more-horizontal", "view-more"}},
    SymbolRow{"envelope", {"mail-message-new", "mail-send"}},
    SymbolRow{"exclamationmark.circle", {"dialog-warning-symbolic", nullptr}},
    SymbolRow{"exclamationmark.circle.fill", {"dialog-information", nullptr}},
    SymbolRow{"exclamationmark.triangle", {"dialog-warning-symbolic", nullptr}},
    SymbolRow{"exclamationmark.triangle.fill", {"dialog-warning", nullptr}},
    SymbolRow{"gearshape", {"preferences-system", "preferences-other"}},
    SymbolRow{"hand.raised", {"security-medium", nullptr}},
    SymbolRow{"keyboard", {"input-keyboard", nullptr}},
    SymbolRow{"list.bullet.rectangle", {"view-list-details", "view-list-text"}},
    SymbolRow{"lock", {"changes-prevent", "system-lock-screen"}},
    SymbolRow{"magnifyingglass", {"edit-find", "system-search"}},
    SymbolRow{"photo", {"image-x-generic", nullptr}},
    SymbolRow{"photo.badge.exclamationmark", {"image-missing", nullptr}},
    SymbolRow{"pin", {"pin", nullptr}},
    SymbolRow{"pin.fill", {"pin", nullptr}},
    SymbolRow{"pin.slash", {"window-unpin", nullptr}},
    SymbolRow{"questionmark.circle", {"dialog-question", "help-about"}},
    SymbolRow{"sidebar.left", {"view-left-new", nullptr}},
    SymbolRow{"slider.horizontal.3", {"configure", nullptr}},
    SymbolRow{"square.and.arrow.down", {"document-save-as", "document-save"}},
    SymbolRow{"square.and.arrow.up", {"document-send", "emblem-shared"}},
    SymbolRow{"square.and.pencil", {"document-edit", "accessories-text-editor"}},
    SymbolRow{"square.stack.3d.up", {"view-list-details", nullptr}},
    SymbolRow{"textformat", {"format-text-bold", nullptr}},
    SymbolRow{"trash", {"user-trash", "edit-delete"}},
    SymbolRow{"trash.slash", {"edit-clear-all", nullptr}},
    SymbolRow{"xmark", {"window-close", nullptr}},
    SymbolRow{"xmark.circle.fill", {"dialog-error", nullptr}},
    SymbolRow{"line.3.horizontal", {"view-list-details", nullptr}},
    SymbolRow{"list.bullet", {"view-list-text", nullptr}},
    SymbolRow{"text.justify", {"format-justify-fill", nullptr}},
    SymbolRow{"clock", {"appointment-soon", "chronometer"}},
    SymbolRow{"text.bubble", {"dialog-messages", nullptr}},
    SymbolRow{"link", {"insert-link", nullptr}},
    SymbolRow{"chevron.left.forwardslash.chevron.right", {"text-x-script", nullptr}},
    SymbolRow{"doc", {"text-x-generic-template", nullptr}},
    SymbolRow{"folder", {"folder", nullptr}},
    SymbolRow{"plus", {"list-add", nullptr}},
    SymbolRow{"minus.circle", {"list-remove", nullptr}},
    SymbolRow{"icloud", {nullptr, nullptr}},
    SymbolRow{"plus.circle.fill", {"list-add", nullptr}},
    SymbolRow{"externaldrive.badge.plus", {"drive-harddisk", nullptr}},
    SymbolRow{"arrow.counterclockwise", {"document-revert", "edit-undo"}},
    SymbolRow{"doc.text.magnifyingglass", {nullptr, nullptr}},
    SymbolRow{"sparkle", {nullptr, nullptr}},
    SymbolRow{"lock.shield", {"security-high", nullptr}},
    SymbolRow{"sparkles.rectangle.stack", {nullptr, nullptr}},
    SymbolRow{"building.2", {nullptr, nullptr}},
    SymbolRow{"sparkles", {nullptr, nullptr}},
    SymbolRow{"heart.text.square", {nullptr, nullptr}},
    SymbolRow{"chevron.up", {"go-up", nullptr}},
    SymbolRow{"bubble.left.and.bubble.right", {nullptr, nullptr}},
    SymbolRow{"globe", {"applications-internet", "web-browser"}},
    SymbolRow{"arrow.clockwise.icloud", {nullptr, nullptr}},
    SymbolRow{"info.circle", {"help-about", "dialog-information"}},
    SymbolRow{"chevron.left", {"go-previous", nullptr}},
};

/// The table's symbol names, made once; the index below views into them.
const QStringList& symbolNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const SymbolRow& row : kSymbols)
            list.append(QLatin1String(row.symbol));
        return list;
    }();
    return names;
}

/// The row of `symbol` in the table, -1 without one: a hash lookup, as rows paint
/// symbols for every row of every frame.
int indexOf(QStringView symbol)
{
    // The keys are views, not copies: they stay valid because the static name list lives on and is
    // never changed after it is built.
    static const QHash<QStringView, int> index = [] {
        QHash<QStringView, int> rows;
        const QStringList& names = symbolNames();
        // Were a symbol listed twice, the later row would win, as an insert replaces the earlier
        // value.
        for (qsizetype row = 0; row < names.size(); ++row)
            rows.insert(QStringView(names[row]), int(row));
        return rows;
    }();
    return index.value(symbol, -1);
}

// `symbol` must be a valid row; the public functions turn away -1 before they get here or build an
// engine.
QString drawingOf(int symbol)
{
    return QStringLiteral(":/symbols/") + symbolNames().at(symbol) + QStringLiteral(".svg");
}

/// One drawing in one colour at one size and pixel ratio (0: as the drawing comes).
struct TintKey {
    int symbol;
    QRgb color;
    int width;
    int height;
    qreal ratio;
    friend bool operator==(const TintKey&, const TintKey&) = default;
};

// Must cover the same fields as the equality above; a new field is compared automatically but has
// to be added here by hand.
size_t qHash(const TintKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbol, key.color, key.width, key.height, key.ratio);
}

/// The drawing of `symbol` filled with `color`, `size` device pixels, drawn once and
/// kept. Pixmaps belong to the main thread, as does this cache.
QPixmap tintedDrawing(int symbol, const QColor& color, const QSize& size, qreal ratio)
{
    static QHash<TintKey, QPixmap> cache;
    // The colour goes in with its alpha, so a disabled icon's fainter drawing gets an entry of its
    // own.
    const TintKey key{symbol, color.rgba(), size.width(), size.height(), ratio};
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;
    QPixmap result = QIcon(drawingOf(symbol)).pixmap(size);
    // A failed drawing is returned without being cached, so the next call tries again, and no
    // painter is opened on a null pixmap.
    if (result.isNull())
        return result;
    QPainter painter(&result);
    // Keeps the drawing's shape and replaces its colour: each pixel's coverage is multiplied by
    // the colour's alpha, so half coverage under an alpha of 0.4 gives 0.2.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    // The painting has to be finished before the pixmap is shared with the cache.
    painter.end();
    if (ratio > 0)
        result.setDevicePixelRatio(ratio);
    // Symbols, colours and sizes in use are few; a changed palette or screen starts afresh.
    if (cache.size() >= 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

/// Paints a monochrome drawing in one colour: a given one, else the palette's text
/// colour for the icon's mode, so the drawing follows light and dark palettes.
class TintedDrawingEngine final : public QIconEngine {
public:
    TintedDrawingEngine(int symbol, std::optional<QColor> color)
        : m_symbol(symbol)
        , m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A 16 by 16 rectangle at ratio 2 asks for a drawing of 32 by 32 pixels marked with ratio
        // 2, so it fills the rectangle without being scaled.
        painter->drawPixmap(rect, tintedDrawing(m_symbol, colorFor(mode), rect.size() * ratio, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The size is taken as device pixels already; ratio 0 leaves the pixmap's own ratio as it
        // is.
        return tintedDrawing(m_symbol, colorFor(mode), size, 0);
    }

    // The drawings are vector files, so any size asked for can be met.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedDrawingEngine(m_symbol, m_color); }
    QString key() const override { return QStringLiteral("TintedDrawingEngine"); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // The palette is read at each drawing, not when the icon is made, so an icon kept by a
        // widget takes the new text colour after a palette change.
        QColor color = m_color ? *m_color : QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
        // Scales the alpha it finds, so a colour at 0.5 drops to 0.2; a given colour fades just as
        // the palette's does.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }

    int m_symbol;
    // Empty means the palette's text colour.
    std::optional<QColor> m_color;
};

} // namespace

QIcon symbolIcon(QStringView symbol)
{
    const int row = indexOf(symbol);
    if (row < 0)
        return {};
    // The choice between theme and drawing is made here, once per call; an icon already handed out
    // does not switch from one to the other.
    for (const char* name : kSymbols[size_t(row)].themeNames) {
        if (!name)
            continue;
        if (QIcon icon = themeIcon(QLatin1String(name)); !icon.isNull())
            return icon;
    }
    return QIcon(new TintedDrawingEngine(row, std::nullopt));
}

QIcon tintedSymbolIcon(QStringView symbol, const QColor& color)
{
    const int row = indexOf(symbol);
    // The theme is not asked, because its icons may bring colours of their own and could not
    // promise `color`.
    return row < 0 ? QIcon() : QIcon(new TintedDrawingEngine(row, color));
}

QPixmap tintedSymbolPixmap(QStringView symbol, const QColor& color, int side, qreal devicePixelRatio)
{
    const int row = indexOf(symbol);
    // A side of 16 at ratio 1.5 gives 24 device pixels, marked so that the pixmap still measures
    // 16 in the layout.
    return row < 0 ? QPixmap() : tintedDrawing(row, color, QSize(side, side) * devicePixelRatio, devicePixelRatio);
}

QStringList knownSymbols()
{
    // Returned by value: a caller that changes its list gets its own copy, and the names the index
    // points into stay as they are.
    return symbolNames();
}

} // namespace tovarine
