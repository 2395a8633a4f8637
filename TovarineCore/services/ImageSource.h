#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <memory>
#include <optional>

namespace tovarine {

/// Image bytes open for reading, with a reader for the first of the formats clipboard
/// images come in (PNG, JPEG, GIF, TIFF) whose signature matches them, or none.
/// Only the header is read until the caller asks the reader for pixels.
class ImageSource final {
public:
    explicit ImageSource(const QByteArray& data);
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    /// None when no format's signature matches.
    QImageReader* reader() const { return m_reader.get(); }
    /// The matched format's name ("png", "jpeg", "gif", "tiff"); empty when none matched.
    QByteArray format() const { return m_reader ? m_reader->format() : QByteArray(); }

    /// Non-empty bytes of a known format whose header gives a non-empty size; no pixel is decoded.
    static bool isDecodable(const QByteArray& data);

private:
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
};

/// `image` encoded in `format` (quality -1 is the writer's default); none when the writer fails.
std::optional<QByteArray> encodedImage(const QImage& image, const char* format, int quality = -1);

} // namespace tovarine
