#pragma once

#include "foundation/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tovarine {

/// Also part of the archive folder names the backup service chooses.
enum class BackupKind { Manual, Automatic, PreRestoreSafety };

QString rawValue(BackupKind kind);
std::optional<BackupKind> backupKindFromRawValue(QStringView text);
QString title(BackupKind kind);
inline QJsonValue toJson(BackupKind kind)
{
    return rawValue(kind);
}

/// The verdict on one archive.
enum class BackupValidationStatus {
    Valid,
    MissingManifest,
    MissingStore,
    IncompatibleAppVersion,
    IncompatibleSchemaVersion,
    UnsupportedArchiveFormat,
    Unreadable,
};

QString rawValue(BackupValidationStatus status);
std::optional<BackupValidationStatus> backupValidationStatusFromRawValue(QStringView text);
inline QJsonValue toJson(BackupValidationStatus status)
{
    return rawValue(status);
}

/// How an archive's store files were written (a clone is a copy-on-write reflink).
enum class BackupStorageStrategy { Unknown, CloneBacked, FallbackCopied, CopyOnly };

QString rawValue(BackupStorageStrategy strategy);
std::optional<BackupStorageStrategy> backupStorageStrategyFromRawValue(QStringView text);
QString title(BackupStorageStrategy strategy);
inline QJsonValue toJson(BackupStorageStrategy strategy)
{
    return rawValue(strategy);
}

/// The result of copying one store file: a clone, a plain copy after a failed
/// clone, or a plain copy without trying to clone.
enum class BackupFileCopyOutcome { CloneBacked, FallbackCopied, CopyOnly };

QString rawValue(BackupFileCopyOutcome outcome);
std::optional<BackupFileCopyOutcome> backupFileCopyOutcomeFromRawValue(QStringView text);
inline QJsonValue toJson(BackupFileCopyOutcome outcome)
{
    return rawValue(outcome);
}

struct BackupDirectorySize final {
    qint64 logicalBytes = 0;
    std::optional<qint64> allocatedBytes;

    QJsonObject toJson() const;
    /// Strict for "logicalBytes"; a missing "allocatedBytes" reads as absent.
    static BackupDirectorySize fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupDirectorySize&, const BackupDirectorySize&) = default;
};

/// The description stored as "manifest.json" in every archive.
struct BackupManifest final {
    /// The store file name of archives whose manifest does not name one.
    static QString defaultStoreFilename() { return QStringLiteral("Tovarine.sqlite"); }

    QUuid id;
    BackupKind kind = BackupKind::Manual;
    Date createdAt;
    QString appVersion;
    qint64 schemaVersion = 0;
    qint64 archiveFormatVersion = 0;
    qint64 sizeBytes = 0;
    std::optional<qint64> allocatedSizeBytes;
    BackupStorageStrategy storageStrategy = BackupStorageStrategy::Unknown;
    QString storeFilename = defaultStoreFilename();

    QJsonObject toJson() const;
    /// Throws json::DecodingError when a required member is missing or any member
    /// is ill-typed; a missing size reads as 0, a missing strategy as unknown and a
    /// missing store file name as "Tovarine.sqlite".
    static BackupManifest fromJson(const QJsonValue& value, const QString& key = QString());

    friend bool operator==(const BackupManifest&, const BackupManifest&) = default;
};

/// One archive as the settings list it; not persisted.
struct BackupListItem final {
    QUuid id;
    BackupKind kind = BackupKind::Manual;
    Date createdAt;
    QString appVersion;
    qint64 schemaVersion = 0;
    qint64 archiveFormatVersion = 0;
    qint64 sizeBytes = 0;
    std::optional<qint64> allocatedSizeBytes;
    BackupStorageStrategy storageStrategy = BackupStorageStrategy::Unknown;
    QUrl url;
    BackupValidationStatus validationStatus = BackupValidationStatus::Valid;

    /// The allocated size followed by " on disk" when known, else the logical size.
    QString formattedSize(const QLocale& locale = QLocale()) const;
    QString formattedLogicalSize(const QLocale& locale = QLocale()) const;

    friend bool operator==(const BackupListItem&, const BackupListItem&) = default;
};

/// A byte count as a file size (decimal units) in `locale`.
QString formattedByteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace tovarine
