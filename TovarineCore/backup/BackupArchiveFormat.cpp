/*
 * Names backup archives, recovers or derives their identifiers, orders version strings, converts
 * manifests to and from JSON and adds up folder sizes. folderName puts the identifier at the end
 * of the name, where placeholderID looks for it again. No state is kept between calls; what
 * touches the disk goes through the BackupFileOperations passed in.
 */
#include "backup/BackupArchiveFormat.h"

#include "foundation/JsonCoding.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tovarine::backupArchive {

namespace {

// Fixed, so a folder name always derives the same identifier.
const QUuid placeholderNamespace(QStringLiteral("{6f9e2c1a-4b7d-5e30-8a21-3c5d7e9f0b14}"));
// Differs from the placeholder namespace, so one folder name hashes to different identifiers for
// the two uses.
const QUuid copyNamespace(QStringLiteral("{b3a81f52-7c0e-4d96-9e47-21d8f6c5a039}"));

QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // One sign is set aside for the digit check only; the conversion below still sees it, so
        // "-3" counts as -3. The check also drops pieces with spaces, which toLongLong would
        // accept.
        const QStringView digits = piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-'))
                                       ? QStringView(piece).mid(1)
                                       : QStringView(piece);
        if (digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        // A piece too large for qint64 is dropped like a non-number.
        if (ok)
            numbers.append(number);
    }
    return numbers;
}

void addSizes(const BackupFileOperations& files, const QString& folder, BackupDirectorySize& total, bool& anyAllocated,
              bool topLevel)
{
    QStringList names;
    try {
        names = files.entries(folder);
    } catch (const std::exception&) {
        // Only the starting folder may be unlistable and count as nothing; a nested one that fails
        // must throw, or the total would silently come out too small.
        if (topLevel)
            return;
        throw;
    }
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const BackupFileAttributes attributes = files.requireAttributes(path);
        if (attributes.kind == BackupFileKind::Directory) {
            addSizes(files, path, total, anyAllocated, false);
        } else if (attributes.kind == BackupFileKind::File) {
            total.logicalBytes += attributes.size;
            // The allocated total covers just the files that report an allocation, while the
            // logical total covers every file counted.
            if (attributes.allocatedSize) {
                total.allocatedBytes = total.allocatedBytes.value_or(0) + *attributes.allocatedSize;
                anyAllocated = true;
            }
        }
    }
}

} // namespace

QString folderName(BackupKind kind, Date createdAt, const QUuid& id)
{
    // Rounds down, also before 1970: -0.5 becomes -1, where a plain cast would give 0.
    const qint64 wholeSeconds = qint64(std::floor(createdAt.secondsSince1970()));
    const QString time = QDateTime::fromSecsSinceEpoch(wholeSeconds, QTimeZone::utc())
                             .toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    return QStringLiteral("tovarine-") + rawValue(kind) + QLatin1Char('-') + time + QLatin1Char('-') +
           id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + QLatin1String(extension);
}

QUuid placeholderID(const QString& folderName)
{
    const QString suffix = QLatin1Char('.') + QLatin1String(extension);
    const QString stem = folderName.endsWith(suffix) ? folderName.chopped(suffix.size()) : folderName;
    const QUuid named = QUuid::fromString(stem.right(36));
    // A UUID counts only as the whole stem or after a dash; "x" directly before its 36 characters
    // leads to the hash below. A null UUID goes there too.
    if (!named.isNull() && (stem.size() == 36 || stem.at(stem.size() - 37) == QLatin1Char('-')))
        return named;
    return QUuid::createUuidV5(placeholderNamespace, folderName);
}

QUuid copyID(const QString& folderName)
{
    return QUuid::createUuidV5(copyNamespace, folderName);
}

bool isVersionNewer(const QString& candidate, const QString& reference)
{
    const QList<qint64> left = versionNumbers(candidate);
    const QList<qint64> right = versionNumbers(reference);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Padding with 0 makes "2" equal to "2.0", and numeric order puts "1.10" after "1.9".
        const qint64 a = i < left.size() ? left[i] : 0;
        const qint64 b = i < right.size() ? right[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QByteArray encodeManifest(const BackupManifest& manifest)
{
    // QJsonObject keeps its keys sorted, so the members come out in key order.
    return QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Indented);
}

BackupManifest decodeManifest(const QByteArray& bytes)
{
    return BackupManifest::fromJson(json::parseObject(bytes));
}

BackupDirectorySize measure(const BackupFileOperations& files, const QString& folder)
{
    BackupDirectorySize total;
    bool anyAllocated = false;
    addSizes(files, folder, total, anyAllocated, true);
    // Without one reported allocation, as in an empty folder, the result is unset and not 0.
    if (!anyAllocated)
        total.allocatedBytes.reset();
    return total;
}

} // namespace tovarine::backupArchive
