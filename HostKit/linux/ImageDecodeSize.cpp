#include "HostKit/ImageDecodeSize.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QImageReader>

namespace tovarine::hostkit {

namespace {

/// The image the decoder makes for the first frame: each side of the logical screen, or
/// where that side is 0, the frame's far edge on it. A frame reaching past a screen side
/// is clipped to it.
QSize gifDecodeSize(const QByteArray& data)
{
    const auto byteAt = [&](qsizetype at) { return quint8(data.at(at)); };
    const auto wordAt = [&](qsizetype at) { return int(byteAt(at) | (byteAt(at + 1) << 8)); };
    constexpr qsizetype kScreenEnd = 13;
    if (data.size() < kScreenEnd)
        return {};
    const QSize screen(wordAt(6), wordAt(8));
    const quint8 flags = byteAt(10);
    qsizetype at = kScreenEnd;
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 0x07) + 1)); // the global colour table
    while (at < data.size()) {
        const quint8 block = byteAt(at);
        if (block == 0x2C) { // image descriptor: left, top, width, height
            if (at + 9 > data.size())
                return {};
            const int left = wordAt(at + 1), top = wordAt(at + 3), width = wordAt(at + 5), height = wordAt(at + 7);
            return {screen.width() > 0 ? screen.width() : left + width,
                    screen.height() > 0 ? screen.height() : top + height};
        }
        if (block != 0x21 || at + 2 > data.size()) // not an extension: nothing to decode
            return {};
        at += 2; // introducer and label, then data sub-blocks up to an empty one
        while (at < data.size() && byteAt(at) != 0)
            at += 1 + byteAt(at);
        ++at;
    }
    return {};
}

} // namespace

QSize imageDecodeSize(const QByteArray& data, const QByteArray& format, QSize headerSize)
{
    return format == "gif" ? gifDecodeSize(data) : headerSize;
}

bool fitsDecodeLimit(QSize size)
{
    return size.isValid() && !size.isEmpty() && qint64(size.width()) <= maximumDecodedPixelCount / size.height();
}

QByteArray readableImageFormat(const QByteArray& data)
{
    struct Signature {
        const char* format;
        QByteArrayView magic;
    };
    static constexpr Signature signatures[] = {
        {"png", QByteArrayView("\x89PNG\r\n\x1a\n", 8)},
        {"jpeg", QByteArrayView("\xff\xd8\xff", 3)},
        {"gif", QByteArrayView("GIF87a", 6)},
        {"gif", QByteArrayView("GIF89a", 6)},
        {"tiff", QByteArrayView("II*\0", 4)},
        {"tiff", QByteArrayView("MM\0*", 4)},
        // BigTIFF, with 64-bit offsets: the same reader takes it.
        {"tiff", QByteArrayView("II+\0", 4)},
        {"tiff", QByteArrayView("MM\0+", 4)},
    };
    for (const Signature& signature : signatures) {
        if (data.startsWith(signature.magic))
            return signature.format;
    }
    return {};
}

namespace {

/// What `use` learns from a reader of `data` as `format` alone, never guessed from the bytes.
template <class Use> auto withReader(const QByteArray& data, const QByteArray& format, Use use)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return use(reader);
}

} // namespace

QSize imageHeaderSize(const QByteArray& data, const QByteArray& format)
{
    return withReader(data, format, [](QImageReader& reader) { return reader.canRead() ? reader.size() : QSize(); });
}

bool decodesImage(const QByteArray& data, const QByteArray& format)
{
    return withReader(data, format, [](QImageReader& reader) { return !reader.read().isNull(); });
}

namespace {

struct ImageType {
    const char* format;
    const char* mimeType;
};

constexpr ImageType kImageTypes[] = {
    {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"tiff", "image/tiff"}};

} // namespace

QString imageMimeType(const QByteArray& format)
{
    for (const ImageType& type : kImageTypes) {
        if (format == type.format)
            return QString::fromLatin1(type.mimeType);
    }
    return {};
}

QByteArray imageFormatOfMimeType(QStringView mimeType)
{
    for (const ImageType& type : kImageTypes) {
        if (mimeType == QLatin1String(type.mimeType))
            return type.format;
    }
    return {};
}

} // namespace tovarine::hostkit
