/*
 * Turns the bytes of an update feed into items, picks the newest one and builds the file name its
 * archive is saved under. The functions keep no state and run in that order: readFeed,
 * newestAbove, archiveFileName. A fault in the document's frame refuses the whole feed, while a
 * fault in one entry drops that entry alone. No feed signature is checked here; the updater
 * verifies the raw bytes before it calls readFeed.
 */
#include "HostKit/linux/UpdateFeed.h"

#include "HostKit/linux/Ed25519.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace tovarine::hostkit::appcast {

namespace {

// 18 digits stay below qint64's limit.
constexpr qsizetype kMaxVersionDigits = 18;
constexpr qsizetype kMaxDisplayVersionInName = 64;
// Counted without the dot. A longer ending gives the saved file no extension at all.
constexpr qsizetype kMaxExtension = 10;

// The digit test comes first because toLongLong alone would also take a sign or surrounding
// spaces. "0042" gives 42, "1.2" and "-5" give no value.
std::optional<qint64> buildNumberOf(const QString& version)
{
    if (version.isEmpty() || version.size() > kMaxVersionDigits)
        return std::nullopt;
    for (const QChar c : version) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return version.toLongLong();
}

// A missing key or a value of the wrong type reads as an empty object or string, so it fails the
// same checks as an empty one.
std::optional<UpdateItem> itemOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonObject archive = object.value(QLatin1String("archive")).toObject();

    UpdateItem item;
    item.version = object.value(QLatin1String("version")).toString();
    item.displayVersion = object.value(QLatin1String("displayVersion")).toString();
    if (!buildNumberOf(item.version) || item.displayVersion.trimmed().isEmpty())
        return std::nullopt;

    item.archiveURL = QUrl(archive.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!isHttps(item.archiveURL))
        return std::nullopt;

    const QJsonValue length = archive.value(QLatin1String("length"));
    const double bytes = length.toDouble(-1);
    // JSON numbers are doubles, so range and wholeness are tested before the cast, which is then
    // exact. 1.5 is refused; 268435456 is the largest length accepted.
    if (!length.isDouble() || bytes < 1 || bytes > double(kMaxArchiveBytes) || std::floor(bytes) != bytes)
        return std::nullopt;
    item.archiveLength = qint64(bytes);

    const auto signature = decodeCanonicalBase64(archive.value(QLatin1String("signature")).toString().toLatin1());
    if (!signature || signature->size() != ed25519::kSignatureSize)
        return std::nullopt;
    item.archiveSignature = *signature;

    // The notes are only ever opened in a browser: an address that is not https is left out.
    const QUrl notes(object.value(QLatin1String("releaseNotes")).toString(), QUrl::StrictMode);
    if (isHttps(notes))
        item.releaseNotesURL = notes;
    return item;
}

// Works on the lower-cased last path segment: "App.TAR.GZ" gives ".tar.gz", "app.zip" gives
// ".zip", and ".zip" gives nothing because its only dot comes first.
QString extensionOf(const QUrl& url)
{
    const QString name = url.fileName().toLower();
    static const char* const compound[] = {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"};
    for (const char* suffix : compound) {
        // A name that is nothing but the suffix falls through to the single-ending rule, so
        // ".tar.gz" gives ".gz".
        if (name.endsWith(QLatin1String(suffix)) && name.size() > qsizetype(qstrlen(suffix)))
            return QLatin1String(suffix);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    const QString extension = name.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > kMaxExtension)
        return {};
    for (const QChar c : extension) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return {};
    }
    return QLatin1Char('.') + extension;
}

} // namespace

bool isHttps(const QUrl& url)
{
    // QUrl keeps schemes in lower case, so an address written with "HTTPS" passes too.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<QByteArray> decodeCanonicalBase64(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    const auto result = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches spellings the decoder tolerates: "QR==" decodes to the same byte as
    // "QQ==", but only the second comes back unchanged.
    if (!result || result.decoded.toBase64() != trimmed)
        return std::nullopt;
    return result.decoded;
}

std::optional<QList<UpdateItem>> readFeed(const QByteArray& bytes, UpdaterError* error)
{
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = UpdaterError::updater(UpdaterErrorCode::FeedUnreadable, message);
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("The update feed is not readable."));
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QLatin1String("format"));
    if (!format.isDouble() || format.toDouble() != 1)
        return refuse(QStringLiteral("The update feed has a format this version cannot read."));
    const QJsonValue items = root.value(QLatin1String("items"));
    if (!items.isArray())
        return refuse(QStringLiteral("The update feed is not readable."));
    const QJsonArray array = items.toArray();
    if (array.size() > kMaxItems)
        return refuse(QStringLiteral("The update feed lists too many updates."));

    // An empty list is a valid answer, distinct from no value: the updater reports it as no
    // update, not as an unreadable feed.
    QList<UpdateItem> result;
    for (const QJsonValue& value : array) {
        if (auto item = itemOf(value))
            result.append(std::move(*item));
    }
    return result;
}

// The comparison is strict, so the running build is never offered again and the first of two equal
// versions wins. With build 41 and versions 40, 42, 42 the first 42 is returned.
std::optional<UpdateItem> newestAbove(const QList<UpdateItem>& items, qint64 buildNumber)
{
    std::optional<UpdateItem> newest;
    qint64 newestBuild = buildNumber;
    for (const UpdateItem& item : items) {
        const qint64 build = buildNumberOf(item.version).value_or(0);
        if (build > newestBuild) {
            newestBuild = build;
            newest = item;
        }
    }
    return newest;
}

QString archiveFileName(const UpdateItem& item, int number)
{
    // Display version "2.0 beta/3" with number 2 and a ".tar.gz" archive gives
    // "Tovarine-2.0_beta_3-2.tar.gz". The cut to 64 comes before the replacement, which keeps the
    // length.
    QString version = item.displayVersion.trimmed().left(kMaxDisplayVersionInName);
    for (QChar& c : version) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                          c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('+');
        if (!safe)
            c = QLatin1Char('_');
    }
    QString name = QStringLiteral("Tovarine-") + version;
    if (number > 1)
        name += QLatin1Char('-') + QString::number(number);
    return name + extensionOf(item.archiveURL);
}

} // namespace tovarine::hostkit::appcast
