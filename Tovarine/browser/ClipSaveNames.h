#pragma once

#include <QString>

// File names for saved clips. A proposed name comes from clip data and is reduced to
// one name inside the chosen folder: no "/", NUL or other control characters, no
// leading dots or spaces, at most 255 bytes of UTF-8 with its numbering and extension,
// "Clip" when nothing is left.
namespace tovarine::savenames {

/// The longest file name the file systems we write to accept, in bytes.
inline constexpr int maximumNameBytes = 255;

/// `name` reduced as above, cut so that `reservedBytes` more still fit.
QString safeBasename(const QString& name, int reservedBytes = 0);

/// A proposed file name with its extension reduced as above; the extension is kept
/// when it fits.
QString safeFilename(const QString& filename);

/// The extension of a source file's name, reduced as above, with its dot (".pdf");
/// empty when the name has none (a leading dot starts no extension).
QString suffixOf(const QString& fileName);

/// "<base>-<position><suffix>" for the first `number`, "<base>-<position>-<number><suffix>"
/// from 2 on; the base reduced so that the whole name fits.
QString candidateName(const QString& base, int position, int number, const QString& suffix);

} // namespace tovarine::savenames
