#include "model/FileListPayload.h"

#include "foundation/PrivacySafeError.h"
#include "foundation/JsonCoding.h"
#include "model/TextRules.h"

#include <QDir>
#include <QJsonArray>

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace tovarine {

namespace {

const QString kVersion = QStringLiteral("version");
const QString kFileURLs = QStringLiteral("fileURLs");
const QString kLegacyFilenamesData = QStringLiteral("legacyFilenamesData");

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
    if (path == QLatin1String("/"))
        return path;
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
        m_fileURLs.append(standardized(url));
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
    if (data.isEmpty() || static_cast<quint64>(data.size()) > std::numeric_limits<uint32_t>::max())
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
        QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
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
