#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QStringView>

// The symbols the views name ("gearshape", "doc.on.doc") and the icons that stand in
// for them. Each symbol has a drawing of its own bundled with the application; where
// the desktop's icon theme has an icon for the same purpose, that one is preferred.
// A symbol missing from the table gives a null icon: add a row (and a drawing under
// symbols/) rather than naming theme icons in a view.
namespace tovarine {

/// The theme's icon for `symbol`, else the bundled drawing in the widget's text colour.
QIcon symbolIcon(QStringView symbol);

/// The bundled drawing of `symbol` filled with `color`, never the theme's: for the
/// places whose look asks for a colour (a warning sign in orange).
QIcon tintedSymbolIcon(QStringView symbol, const QColor& color);

/// The same drawing as `tintedSymbolIcon` paints into a `side` × `side` square at
/// `devicePixelRatio`, drawn once and kept: for what paints the same symbol over and
/// over (every row of a list). Null for a symbol missing from the table.
QPixmap tintedSymbolPixmap(QStringView symbol, const QColor& color, int side, qreal devicePixelRatio);

/// Every symbol the table knows, in table order.
QStringList knownSymbols();

} // namespace tovarine
