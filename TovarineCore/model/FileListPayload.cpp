#include "model/FileListPayload.h"

#include "foundation/PrivacySafeError.h"
#include "foundation/JsonCoding.h"
#include "model/TextRules.h"

#include <QDir>
#include <QJsonArray>

#include <plist/plist.h>

#include <memory>

namespace tovarine {

namespace {

const QString kVersion = QStringLiteral("version");
const QString kFileURLs = QStringLiteral("fileURLs");
const QString kLegacyFilenamesData = QStringLiteral("legacyFilenamesData");

constexpr quint64 kBinaryHeaderSize = 8;
constexpr quint64 kBinaryTrailerSize = 32;

/// The unsigned big-endian number of `width` (1 to 8) bytes at `at`, when it ends by `end`.
std::optional<quint64> bigEndianAt(QByteArrayView data, quint64 at, quint64 width, quint64 end)
{
    if (width == 0 || width > 8 || at > end || width > end - at)
        return std::nullopt;
    quint64 value = 0;
    for (quint64 i = 0; i < width; ++i)
        value = (value << 8) | static_cast<uchar>(data[static_cast<qsizetype>(at + i)]);
    return value;
}

/// Whether a binary property list's root is an array whose every element is a string, read
/// without recursion. libplist recurses without a depth limit and copies a shared reference
/// once per use, so only this shape (the only one a file-name list has) may reach it. The
/// reads follow libplist's: widths up to 8 bytes, objects before the offset table.
bool isBinaryArrayOfStrings(QByteArrayView data)
{
    const auto size = static_cast<quint64>(data.size());
    if (size < kBinaryHeaderSize + kBinaryTrailerSize || !data.startsWith("bplist00"))
        return false;
    const quint64 trailer = size - kBinaryTrailerSize;
    const quint64 offsetSize = static_cast<uchar>(data[static_cast<qsizetype>(trailer + 6)]);
    const quint64 referenceSize = static_cast<uchar>(data[static_cast<qsizetype>(trailer + 7)]);
    const quint64 objectCount = *bigEndianAt(data, trailer + 8, 8, size);
    const quint64 root = *bigEndianAt(data, trailer + 16, 8, size);
    const quint64 table = *bigEndianAt(data, trailer + 24, 8, size);
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || root >= objectCount ||
        table < kBinaryHeaderSize || table >= trailer || objectCount > (trailer - table) / offsetSize)
        return false;

    // Every object lies between the header and the offset table.
    const auto objectAt = [&](quint64 index) -> std::optional<quint64> {
        if (index >= objectCount)
            return std::nullopt;
        const auto offset = bigEndianAt(data, table + index * offsetSize, offsetSize, trailer);
        if (!offset || *offset < kBinaryHeaderSize || *offset >= table)
            return std::nullopt;
        return offset;
    };
    struct Counted {
        uchar type;
        quint64 count;
        quint64 body;
    };
    // An object's type and count: the marker's low half, or when that is 0xF, the integer after it.
    const auto countedAt = [&](std::optional<quint64> at) -> std::optional<Counted> {
        if (!at)
            return std::nullopt;
        const auto marker = static_cast<uchar>(data[static_cast<qsizetype>(*at)]);
        Counted object{static_cast<uchar>(marker & 0xF0), static_cast<quint64>(marker & 0x0F), *at + 1};
        if (object.count != 0x0F)
            return object;
        if (object.body >= table)
            return std::nullopt;
        const auto integer = static_cast<uchar>(data[static_cast<qsizetype>(object.body)]);
        if ((integer & 0xF0) != 0x10 || (integer & 0x0F) > 3)
            return std::nullopt;
        const quint64 width = quint64(1) << (integer & 0x0F);
        const auto count = bigEndianAt(data, object.body + 1, width, table);
        if (!count)
            return std::nullopt;
        object.count = *count;
        object.body += 1 + width;
        return object;
    };

    const auto array = countedAt(objectAt(root));
    if (!array || array->type != 0xA0 || array->count > (table - array->body) / referenceSize)
        return false;
    quint64 stringBytes = 0;
    for (quint64 i = 0; i < array->count; ++i) {
        const auto reference = bigEndianAt(data, array->body + i * referenceSize, referenceSize, table);
        const auto string = countedAt(reference ? objectAt(*reference) : std::nullopt);
        // 0x5 holds single-byte characters, 0x6 UTF-16 units.
        if (!string || (string->type != 0x50 && string->type != 0x60))
            return false;
        const quint64 unitSize = string->type == 0x60 ? 2 : 1;
        if (string->count > (table - string->body) / unitSize)
            return false;
        // Bounds what the parser copies when many elements share one string.
        stringBytes += string->count * unitSize;
        if (stringBytes > static_cast<quint64>(FileListPayload::maximumLegacyFilenamesDataSize))
            return false;
    }
    return true;
}

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

QUrl standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    QUrl result = url.adjusted(QUrl::NormalizePathSegments);
    // Qt keeps ".." segments that climb above the root of a local path; the root is its own parent.
    QString path = result.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1String("/../")) && path != QLatin1String("/.."))
        return result;
    while (path.startsWith(QLatin1String("/../")))
        path.remove(0, 3);
    if (path == QLatin1String("/.."))
        path = QStringLiteral("/");
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

QString absoluteString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl parsedStoredText(const QString& text)
{
    return QUrl(text, QUrl::StrictMode);
}

/// The URL as reading back its stored text gives it. Qt keeps some characters as they were
/// given (a "#" inside a fragment) that its parser holds only escaped, and such a URL would
/// compare unequal to itself read back.
QUrl asStored(const QUrl& url)
{
    QUrl reread = parsedStoredText(absoluteString(url));
    return reread.isValid() ? reread : url;
}

/// The decoded path without a trailing slash (the root stays "/").
QString pathOf(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

/// The last path component, or the path when that is empty.
QString nameOf(const QUrl& url)
{
    const QString path = pathOf(url);
    const QString name = lastPathComponent(path);
    return name.isEmpty() ? path : name;
}

QUrl fileURLForPath(const QString& path)
{
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // A leading "//" would make Qt read a host name out of a local path.
    qsizetype slashes = 0;
    while (slashes < absolute.size() && absolute.at(slashes) == QLatin1Char('/'))
        ++slashes;
    if (slashes > 1)
        absolute.remove(0, slashes - 1);
    return QUrl::fromLocalFile(absolute);
}

} // namespace

FileListPayload::FileListPayload(const QList<QUrl>& fileURLs, std::optional<QByteArray> legacyFilenamesData,
                                 qint64 version)
    : m_version(version)
    , m_legacyFilenamesData(std::move(legacyFilenamesData))
{
    m_fileURLs.reserve(fileURLs.size());
    for (const QUrl& url : fileURLs)
        m_fileURLs.append(asStored(standardized(url)));
}

FileListPayload::FileListPayload(Unchanged, qint64 version, QList<QUrl> fileURLs,
                                 std::optional<QByteArray> legacyFilenamesData)
    : m_version(version)
    , m_fileURLs(std::move(fileURLs))
    , m_legacyFilenamesData(std::move(legacyFilenamesData))
{
}

std::optional<FileListPayload> FileListPayload::fromLegacyFilenamesData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maximumLegacyFilenamesDataSize)
        return std::nullopt;
    // Anything that claims the binary form is checked first; the XML form stops at libxml2's depth limit.
    if (data.startsWith("bplist") && !isBinaryArrayOfStrings(data))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &parsed);
    const PlistNode root(parsed);
    if (!root || plist_get_node_type(parsed) != PLIST_ARRAY)
        return std::nullopt;

    QList<QUrl> urls;
    const uint32_t count = plist_array_get_size(parsed);
    for (uint32_t index = 0; index < count; ++index) {
        const plist_t element = plist_array_get_item(parsed, index);
        if (!element || plist_get_node_type(element) != PLIST_STRING)
            return std::nullopt;
        uint64_t length = 0;
        const char* bytes = plist_get_string_ptr(element, &length);
        const QString path = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
        if (!text::trimmed(path).isEmpty())
            urls.append(fileURLForPath(path));
    }
    if (urls.isEmpty())
        return std::nullopt;
    return FileListPayload(urls, data, currentVersion);
}

FileListPayload FileListPayload::fromData(const QByteArray& data)
{
    const QJsonObject object = json::parseObject(data);
    const qint64 version = json::requireInteger(object, kVersion);
    QList<QUrl> urls;
    for (const QJsonValue& value : json::requireArray(object, kFileURLs)) {
        const QString text = json::decodeString(value, kFileURLs);
        QUrl url = parsedStoredText(text);
        if (text.isEmpty() || !url.isValid())
            throw json::DecodingError(json::DecodingError::Reason::DataCorrupted, kFileURLs);
        // A "#" inside a fragment is kept as given but written escaped: the payload holds
        // what its own written form reads back as, and a URL that never settles is refused.
        url = asStored(url);
        if (asStored(url) != url)
            throw json::DecodingError(json::DecodingError::Reason::DataCorrupted, kFileURLs);
        urls.append(std::move(url));
    }
    std::optional<QByteArray> legacy = json::optionalBytes(object, kLegacyFilenamesData);
    if (version != currentVersion || urls.isEmpty())
        throw PrivacySafeError::invalidState(QStringLiteral("decode-file-list-payload"));
    return FileListPayload(Unchanged{}, version, std::move(urls), std::move(legacy));
}

QByteArray FileListPayload::encodedData() const
{
    QJsonArray urls;
    for (const QUrl& url : m_fileURLs)
        urls.append(absoluteString(url));
    QJsonObject object{{kVersion, m_version}, {kFileURLs, urls}};
    json::putOptional(object, kLegacyFilenamesData, m_legacyFilenamesData);
    return json::serialize(object);
}

QByteArray FileListPayload::fingerprintData() const
{
    QByteArray bytes = QByteArrayLiteral("file-list-v") + QByteArray::number(m_version);
    for (const QUrl& url : m_fileURLs) {
        bytes.append('\0');
        if (url.isLocalFile())
            bytes.append(pathOf(standardized(url)).normalized(QString::NormalizationForm_C).toUtf8());
        else
            bytes.append(absoluteString(url).toUtf8());
    }
    return bytes;
}

QString FileListPayload::displayTitle() const
{
    if (m_fileURLs.size() == 1)
        return nameOf(m_fileURLs.constFirst());
    return QString::number(m_fileURLs.size()) + QStringLiteral(" Files");
}

QString FileListPayload::displaySummary() const
{
    QStringList names;
    for (qsizetype index = 0; index < m_fileURLs.size() && index < 3; ++index)
        names.append(nameOf(m_fileURLs.at(index)));
    QString summary = names.join(QStringLiteral(", "));
    if (m_fileURLs.size() > 3)
        summary += QStringLiteral(", +") + QString::number(m_fileURLs.size() - 3) + QStringLiteral(" more");
    return summary;
}

QString FileListPayload::plainTextRepresentation() const
{
    QStringList paths;
    for (const QUrl& url : m_fileURLs)
        paths.append(pathOf(url));
    return paths.join(QLatin1Char('\n'));
}

QStringList FileListPayload::lastPathComponents() const
{
    QStringList components;
    for (const QUrl& url : m_fileURLs)
        components.append(lastPathComponent(pathOf(url)));
    return components;
}

} // namespace tovarine
