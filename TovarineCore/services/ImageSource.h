#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <memory>
#include <optional>

namespace tovarine {

/// Image bytes open for reading, with a reader for the first of the formats clipboard
/// images come in (PNG, JPEG, GIF, TIFF) whose signature matches them, or none.
/// Only the header is read until the caller asks for pixels, and no decode takes on
/// more than `ImageDecodeLimits::maximumPixelCount` pixels.
class ImageSource final {
public:
    explicit ImageSource(const QByteArray& data);
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    /// None when no format's signature matches.
    QImageReader* reader() const { return m_reader.get(); }
    /// The matched format's name ("png", "jpeg", "gif", "tiff"); empty when none matched.
    QByteArray format() const { return m_reader ? m_reader->format() : QByteArray(); }

    /// The size a decode of the first image allocates, from the header alone; invalid
    /// when unknown. A GIF is decoded at its logical screen's size, so that is its
    /// size, and one whose first frame reaches beyond that screen has none.
    QSize decodeSize() const { return m_decodeSize; }
    /// A known, non-empty decode size of at most the pixel limit.
    bool fitsDecodeLimit() const;
    /// The first image decoded, as the reader's options ask; a null image when it does
    /// not fit the decode limit, the decode fails or gives more pixels than the header said.
    QImage read() const;

    /// Non-empty bytes of a known format whose header gives a non-empty size within the
    /// decode limit; no pixel is decoded.
    static bool isDecodable(const QByteArray& data);

private:
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    QSize m_decodeSize;
};

/// `image` encoded in `format` (quality -1 is the writer's default); none when the writer fails.
std::optional<QByteArray> encodedImage(const QImage& image, const char* format, int quality = -1);

} // namespace tovarine
