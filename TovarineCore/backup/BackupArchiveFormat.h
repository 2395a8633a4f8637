#pragma once

#include "backup/BackupFileOperations.h"
#include "foundation/Date.h"
#include "model/BackupArchive.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

// The archive on disk: "<name>.tovarinebackup/" holding "manifest.json" and "store/",
// which holds the database file and the payload files under "Payloads/".
namespace tovarine::backupArchive {

inline constexpr char extension[] = "tovarinebackup";
inline constexpr char manifestFileName[] = "manifest.json";
inline constexpr char storeFolderName[] = "store";
/// A manifest is a few hundred bytes; anything far larger is not one.
inline constexpr qint64 manifestByteLimit = 1 << 20;

/// "tovarine-<kind>-<UTC time to the second, colons as dashes>Z-<UUID>.tovarinebackup".
QString folderName(BackupKind kind, Date createdAt, const QUuid& id);

/// The identifier of an archive listed without a readable manifest: the UUID its folder
/// name ends with, else a name-based (version 5) UUID of the folder name, so it stays the
/// same from one listing to the next.
QUuid placeholderID(const QString& folderName);

/// The identifier of an archive listed beside another that carries the same manifest id
/// (a copied folder): a name-based (version 5) UUID of its folder name.
QUuid copyID(const QString& folderName);

/// Whether `candidate` names a later version than `reference`: both split at ".", pieces
/// that are not decimal integers dropped, compared position by position (missing as 0).
bool isVersionNewer(const QString& candidate, const QString& reference);

/// One plain file-name component: not empty, no "/" and no NUL, not "." or "..".
bool isPlainFileName(const QString& name);

/// Pretty-printed JSON with the keys in sorted order.
QByteArray encodeManifest(const BackupManifest& manifest);
/// Throws the JSON decoding error.
BackupManifest decodeManifest(const QByteArray& bytes);

/// The regular files under `folder`, hidden files and folders left out, links not
/// followed. A folder that cannot be listed at all measures 0 with no allocated size;
/// an item whose attributes cannot be read throws.
BackupDirectorySize measure(const BackupFileOperations& files, const QString& folder);

} // namespace tovarine::backupArchive
