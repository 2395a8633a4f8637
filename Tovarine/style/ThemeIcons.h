#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QString>

namespace tovarine {

/// The current icon theme's icon called `name`, found as the desktop's icon theme rules
/// say (the theme, then those it inherits, then "hicolor", then the plain fallback
/// folders; the theme search paths of `QIcon`). Unlike `QIcon::fromTheme`, every file it
/// reads (each theme's index.theme, each icon file) is first checked to be a regular
/// file (links followed) of at most `kMaxThemeIconFileBytes`: a FIFO or device under the
/// name, in a folder the user owns, would otherwise hold the caller until some other
/// program writes to it. An SVG is drawn only when it refers to nothing outside itself
/// (see `isSelfContainedSvg`), whatever its file is called. Each file is read once, when first drawn, and every size is
/// drawn from those bytes. A null icon when there is none or each found file is refused.
/// Found icons and names not found are remembered until the theme or its folders change.
/// Main thread only.
QIcon themeIcon(const QString& name);

/// Keeps the toolkit's own icon lookups (`QIcon::fromTheme`, the styles' standard icons,
/// the file dialogs' file icons), which open files unchecked, off the desktop's icon
/// folders: its search paths become the application's resources alone, and `themeIcon`
/// goes on reading the folders the toolkit had. Called once at start, before any window.
void confineToolkitIconLookup();

/// The icon file at `path`, read and drawn under the same rules as `themeIcon`'s files;
/// a null icon when it is not a bounded regular file.
QIcon checkedFileIcon(const QString& path);

/// Whether `bytes` are an SVG document that refers to nothing outside itself: every
/// reference (an "href" attribute in any namespace, a `url(...)` in a style) is a fragment
/// of the document or a "data:" URL, spelt in lower case, whose bytes, however a reader
/// decodes them, are a PNG, JPEG, GIF or TIFF image by their signature or themselves such
/// an SVG, nested at most 4 deep, the data of all of them decoding to at most
/// `kMaxThemeIconFileBytes`; no style sheet instruction has an "href", no style sheet is
/// imported, no entity stands for another file and none is left unexpanded. The toolkit's
/// SVG reader opens the files such references name, unchecked, while it reads the document
/// (any other spelling of "data:", and any style sheet instruction's "href", as a file in
/// the working folder): a FIFO there would hold the caller. False for bytes that do not
/// parse.
bool isSelfContainedSvg(const QByteArray& bytes);

/// Paints `engine`'s pixmap for `rect` at the painter's pixel ratio, centred in `rect`:
/// the paint of an engine that draws from its pixmaps.
void paintPixmapOf(QIconEngine& engine, QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state);

/// Theme files (icons and index.theme) larger than this are not read.
inline constexpr qint64 kMaxThemeIconFileBytes = 8 * 1024 * 1024;

/// Whether `path` is a regular file (links followed) of at most `maxBytes`, checked
/// without opening it.
bool isBoundedRegularFile(const QString& path, qint64 maxBytes);

} // namespace tovarine
