#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringView>

// What the toolkit's image decoders allocate, told from the header bytes alone, so that
// every decode of a clip's image can be refused before it takes on too much.
namespace tovarine::hostkit {

/// The most pixels any decode of ours takes on.
constexpr qint64 maximumDecodedPixelCount = 24000000;

/// The size a decode of the first image of `data` allocates, for a reader of `format`
/// ("gif", "png", ...) whose header size query answered `headerSize`; invalid when
/// unknown. A GIF is decoded at its logical screen, whatever its size query says (it may
/// report the frame): a first frame reaching past the screen is clipped to it, and a
/// screen side of 0 takes the first frame's far edge (its offset plus its extent).
QSize imageDecodeSize(const QByteArray& data, const QByteArray& format, QSize headerSize);

/// The one of the formats clipboard images come in ("png", "jpeg", "gif", "tiff") whose
/// signature `data` starts with, told by our own check of the leading bytes; empty for none.
/// The toolkit's content probe would also ask handlers that take any bytes for an image, or
/// that open files an image names (SVG). A reader of the answer is made for that format by
/// name, with the toolkit's own probe turned off.
QByteArray readableImageFormat(const QByteArray& data);

/// The size the header of `data` gives a reader of `format` made by that name, the
/// toolkit's own probe off; invalid when that reader cannot read the bytes. No pixel is decoded.
QSize imageHeaderSize(const QByteArray& data, const QByteArray& format);

/// Whether the reader of `format`, made by that name with the toolkit's own probe off, decodes
/// the first image of `data` (a file cut short does not). It allocates the whole image: call
/// it only once the header's size is within the limits.
bool decodesImage(const QByteArray& data, const QByteArray& format);

/// The MIME type of one of those formats ("image/png" for "png"); empty for any other name.
QString imageMimeType(const QByteArray& format);
/// The format of one of those MIME types ("png" for "image/png"); empty for any other type.
QByteArray imageFormatOfMimeType(QStringView mimeType);

/// A known, non-empty size of at most maximumDecodedPixelCount pixels.
bool fitsDecodeLimit(QSize size);

} // namespace tovarine::hostkit
