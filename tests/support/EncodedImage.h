#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QRgb>
#include <QPoint>
#include <QSize>
#include <QtEndian>

namespace tovarine::test {

/// `image` encoded in `format` ("PNG", "JPEG", ...); a warning and no bytes when that fails.
inline QByteArray encodedImage(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qWarning("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

/// The CRC-32 of PNG chunks (and of zlib, gzip and Ethernet).
inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/// A PNG of `width` x `height` black pixels, RGB at `bitDepth` (8 or 16) bits a channel,
/// written chunk by chunk: a large image in few bytes, without holding its pixels.
inline QByteArray blackPng(quint32 width, quint32 height, int bitDepth)
{
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
    };
    const QByteArray header = bigEndian(width) + bigEndian(height) + char(bitDepth) + char(2) + QByteArray(3, '\0');
    // Each row: filter type 0, then zero samples.
    const QByteArray rows(qsizetype(height) * (1 + qsizetype(width) * 3 * bitDepth / 8), '\0');
    const QByteArray compressed = qCompress(rows, 9).mid(4); // without Qt's length prefix: a zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

/// A GIF of 35 bytes: a logical screen of `screen`, one frame of `frame` at `frameAt`
/// (no colour table; a few bytes of picture data). The decoder allocates the screen,
/// where a size query may report the frame.
inline QByteArray gif(QSize screen, QSize frame, QPoint frameAt = {})
{
    QByteArray bytes("GIF89a");
    const auto word = [&](int value) {
        bytes.append(char(value & 0xff));
        bytes.append(char((value >> 8) & 0xff));
    };
    word(screen.width());
    word(screen.height());
    bytes.append(QByteArray(3, '\0'));
    bytes.append('\x2C');
    word(frameAt.x());
    word(frameAt.y());
    word(frame.width());
    word(frame.height());
    bytes.append('\0');
    bytes.append(QByteArray("\x02\x08\x84\x8f\xa9\xcb\xed\x0f\x63\x2b\x00\x3B", 12));
    return bytes;
}

/// A BigTIFF (64-bit offsets, as some tools write large TIFFs) of `size` pixels in one
/// colour: 8-bit RGB, uncompressed, one strip; in big-endian byte order when asked.
inline QByteArray bigTiff(QSize size, QRgb colour, bool bigEndian)
{
    QByteArray bytes;
    const auto put = [&](quint64 value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes.append(char((value >> shift) & 0xff));
        }
    };
    constexpr quint16 kShort = 3, kLong = 4, kLong8 = 16;
    struct Entry {
        quint16 tag, type;
        quint64 count;
        QList<quint64> values;
    };
    const quint64 pixelBytes = quint64(size.width()) * quint64(size.height()) * 3;
    const QList<Entry> entries{
        {256, kLong, 1, {quint64(size.width())}},
        {257, kLong, 1, {quint64(size.height())}},
        {258, kShort, 3, {8, 8, 8}},
        {259, kShort, 1, {1}}, // no compression
        {262, kShort, 1, {2}}, // RGB
        {273, kLong8, 1, {0}}, // the strip's offset, set below
        {277, kShort, 1, {3}},
        {278, kLong, 1, {quint64(size.height())}},
        {279, kLong8, 1, {pixelBytes}},
        {284, kShort, 1, {1}},
    };
    const quint64 ifdAt = 16;
    const quint64 pixelsAt = ifdAt + 8 + quint64(entries.size()) * 20 + 8;
    bytes.append(bigEndian ? "MM" : "II");
    put(43, 2); // BigTIFF
    put(8, 2);  // offsets are 8 bytes
    put(0, 2);
    put(ifdAt, 8);
    put(quint64(entries.size()), 8);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 8);
        const int width = entry.type == kShort ? 2 : entry.type == kLong ? 4 : 8;
        for (const quint64 value : entry.values)
            put(entry.tag == 273 ? pixelsAt : value, width);
        bytes.append(QByteArray(8 - width * entry.values.size(), '\0'));
    }
    put(0, 8); // no next IFD
    for (quint64 i = 0; i < pixelBytes / 3; ++i) {
        bytes.append(char(qRed(colour)));
        bytes.append(char(qGreen(colour)));
        bytes.append(char(qBlue(colour)));
    }
    return bytes;
}

} // namespace tovarine::test
