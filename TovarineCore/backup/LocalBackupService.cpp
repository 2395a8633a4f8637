/*
 * Creates, lists, checks, deletes and prunes backup archives, and supplies the file helpers a
 * restore uses. An archive is a folder holding a store copy and a manifest. createBackup probes
 * the destination, then writeArchive fills the folder, writing the manifest last, so an archive
 * without one counts as unfinished. Lookups by identifier go through listBackups, which reads the
 * folder anew and gives copied archives identifiers of their own, so validating, revealing,
 * deleting and restoring agree on what an identifier means. Preferences are loaded again for each
 * operation; the state kept between calls is the options in m and a size cache guarded by
 * m_sizesMutex.
 */
#include "backup/LocalBackupService.h"

#include "backup/BackupArchiveFormat.h"
#include "backup/StoreSnapshot.h"
#include "foundation/Error.h"
#include "foundation/PrivacySafeError.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCalendar>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace tovarine {

namespace {

const QString inMemoryPath = QStringLiteral(":memory:");
// The leading dot keeps a probe that could not be removed out of listBackups, which skips hidden
// names.
const QString probeFileName = QStringLiteral(".tovarine-backup-access-check");
// The first day of the common era, where placeholders sort after every real archive.
constexpr Date distantPast = Date::fromSecondsSince1970(-62135596800.0);

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString path(const QUrl& url)
{
    return url.toLocalFile();
}

// Cleaning drops a trailing slash and resolves dot segments, so "/a/b/../c/" becomes "/a/c" and
// child() joins names with a single slash. An empty preference stays empty and is turned down by
// probeDestination.
QString backupFolder(const BackupPreferences& preferences)
{
    return QDir::cleanPath(preferences.backupDirectoryPath);
}

// One strategy for a whole archive: a uniform list gives its own value, a mixed one such as
// CopyOnly for the database and CloneBacked for a payload gives FallbackCopied. An empty list
// would pass the first test and read as CloneBacked; copyStore avoids that by recording the
// database copy before asking.
BackupStorageStrategy strategyOf(const QList<BackupFileCopyOutcome>& outcomes)
{
    const auto all = [&](BackupFileCopyOutcome outcome) {
        return std::all_of(outcomes.begin(), outcomes.end(), [&](BackupFileCopyOutcome o) { return o == outcome; });
    };
    if (all(BackupFileCopyOutcome::CloneBacked))
        return BackupStorageStrategy::CloneBacked;
    if (all(BackupFileCopyOutcome::CopyOnly))
        return BackupStorageStrategy::CopyOnly;
    return BackupStorageStrategy::FallbackCopied;
}

// The sizes come from the caller's measurement and not from the manifest's own figures, so a
// listing shows what the folder takes up now. The values are matched by position, so their order
// must follow BackupListItem.
BackupListItem listItem(const BackupManifest& manifest, const QString& archive, BackupDirectorySize size,
                        BackupValidationStatus status)
{
    return {manifest.id,
            manifest.kind,
            manifest.createdAt,
            manifest.appVersion,
            manifest.schemaVersion,
            manifest.archiveFormatVersion,
            size.logicalBytes,
            size.allocatedBytes,
            manifest.storageStrategy,
            QUrl::fromLocalFile(archive),
            status};
}

} // namespace

// Required collaborators are checked first, then the optional ones get defaults. The order
// matters: the default copier is built on the file manager, and clearing leftovers needs that
// manager too, so it comes last. That final step removes staging files and hidden database names
// of a restore the previous process did not finish.
LocalBackupService::LocalBackupService(Options options)
    : m(std::move(options))
{
    if (!m.preferenceStore || !m.appVersionProvider || !m.holdStore || !m.closeStore || !m.payloadEncryptor)
        throw std::invalid_argument(
            "LocalBackupService needs its preference store, version, store operations and payload key");
    if (!m.fileManager)
        m.fileManager = std::make_shared<PosixBackupFileOperations>();
    if (!m.fileCopier)
        m.fileCopier = std::make_shared<APFSCloneBackupFileCopier>(m.fileManager, true);
    if (!m.destinationValidator)
        m.destinationValidator = &LocalBackupService::probeDestination;
    removeRestoreLeftovers();
}

// The returned function keeps a reference, so the database must outlive it and the service holding
// it.
LocalBackupService::StoreHolder LocalBackupService::holding(SQLiteDatabase& database)
{
    return [&database](const std::function<void(SQLiteConnection&)>& body) { database.runHolding(body); };
}

// The migrations live inside the returned function and are handed over on every call, because one
// failed restore can close and reopen the store up to three times: the replacement, putting the
// former file back, and falling back to the safety backup. The database is held by reference and
// must outlive the function.
LocalBackupService::StoreCloser LocalBackupService::closing(SQLiteDatabase& database, QList<SQLiteMigration> migrations)
{
    return [&database, migrations = std::move(migrations)](const std::function<void()>& body) {
        database.runWhileClosed(body, migrations);
    };
}

// Tries the folder the way a backup would use it: create, read, write, remove. The first step that
// fails names the status, so NotWritable implies that the folder exists and could be read.
// Something other than a folder at that path is Unavailable and is left untouched.
BackupDestinationValidationResult LocalBackupService::probeDestination(const QString& folder,
                                                                       const BackupFileOperations& files)
{
    const auto result = [](BackupDestinationValidationStatus status) {
        return BackupDestinationValidationResult{status, BackupDestinationValidationResult::defaultStorageLocation()};
    };
    if (folder.trimmed().isEmpty())
        return result(BackupDestinationValidationStatus::Unavailable);
    const BackupFileKind kind = files.attributes(folder).kind;
    if (kind != BackupFileKind::Missing && kind != BackupFileKind::Directory)
        return result(BackupDestinationValidationStatus::Unavailable);
    try {
        files.createDirectory(folder);
    } catch (const std::exception&) {
        return result(BackupDestinationValidationStatus::Unavailable);
    }
    if (!files.isReadableDirectory(folder))
        return result(BackupDestinationValidationStatus::NotReadable);
    const QString probe = child(folder, probeFileName);
    try {
        // Removed at once: a sync would only make the start wait for the disk.
        files.writeFileAtomically(probe, QByteArrayLiteral("ok"), BackupFileOperations::Durability::Unsynced);
    } catch (const std::exception&) {
        return result(BackupDestinationValidationStatus::NotWritable);
    }
    try {
        if (files.attributes(probe).kind != BackupFileKind::Missing)
            files.removeItem(probe);
    } catch (const std::exception& error) {
        // Another probe of the same folder may have removed it first, and may have written
        // it again since; gone is all this step wants.
        const auto* platform = dynamic_cast<const PlatformError*>(&error);
        // ENOENT from the removal means the file was already gone, which counts as success even if
        // another probe has since written it again. After a different error the file is looked up
        // once more, and only one that is still there gives CleanupFailed.
        const bool goneMeanwhile =
            platform && platform->domain() == QLatin1String("POSIX") && platform->code() == ENOENT;
        if (!goneMeanwhile && files.attributes(probe).kind != BackupFileKind::Missing)
            return result(BackupDestinationValidationStatus::CleanupFailed);
    }
    return result(BackupDestinationValidationStatus::Success);
}

// The payload folder and the restore's staging folder sit here beside the database file, so this
// path is the root for both copying out and restoring.
QString LocalBackupService::liveFolder() const
{
    return QFileInfo(m.databasePath).absolutePath();
}

// Archives store their database under the live file's name, and a restore looks for it under that
// same name.
QString LocalBackupService::databaseFileName() const
{
    return QFileInfo(m.databasePath).fileName();
}

BackupDestinationValidationResult LocalBackupService::validateBackupDestination()
{
    return m.destinationValidator(backupFolder(m.preferenceStore->loadBackupPreferences()), *m.fileManager);
}

// Turns a failed probe into an exception whose code ends in the status, so the caller can tell an
// unreadable folder from an unwritable one.
void LocalBackupService::requireUsableDestination()
{
    const BackupDestinationValidationResult result = validateBackupDestination();
    if (!result.isSuccess())
        throw PrivacySafeError::persistenceFailed(QStringLiteral("backup-destination-") + rawValue(result.status));
}

// An in-memory store is refused before the probe, which would otherwise create the backup folder
// for nothing. Any failure while the archive is being written removes its folder and is passed on
// unchanged.
BackupListItem LocalBackupService::createBackup(BackupKind kind, Date at)
{
    if (m.databasePath == inMemoryPath)
        throw PrivacySafeError::invalidState(QStringLiteral("backup-in-memory-store"));
    requireUsableDestination();

    const QString folder = backupFolder(m.preferenceStore->loadBackupPreferences());
    m.fileManager->createDirectory(folder);
    const QUuid id = QUuid::createUuid();
    const QString archive = child(folder, backupArchive::folderName(kind, at, id));
    BackupListItem item;
    try {
        item = writeArchive(archive, id, kind, at);
    } catch (...) {
        // Without its manifest the folder is never valid and nothing prunes it: on a full
        // disk every retry would leave another.
        discard(archive);
        throw;
    }

    // This stands outside the try block above: the archive is complete by now, so a failed save or
    // pruning is thrown but does not delete it.
    if (kind == BackupKind::Automatic) {
        // Loaded again rather than reused from before the copy, which can take long; saving the
        // older value would undo a preference changed meanwhile.
        BackupPreferences preferences = m.preferenceStore->loadBackupPreferences();
        preferences.lastAutomaticBackupAt = at;
        m.preferenceStore->saveBackupPreferences(preferences);
        pruneAutomaticBackups(at);
    }
    return item;
}

// Builds the archive from the inside out: folders, store copy, syncs, and the manifest at the end.
// A run cut short before the manifest leaves a folder that lists as MissingManifest and cannot be
// restored. The caller removes the folder when this throws.
BackupListItem LocalBackupService::writeArchive(const QString& archive, const QUuid& id, BackupKind kind, Date at)
{
    m.fileManager->createDirectory(archive);
    const QString store = child(archive, QLatin1String(backupArchive::storeFolderName));
    m.fileManager->createDirectory(store);
    const BackupStorageStrategy strategy = copyStore(store);
    // A manifest names a complete archive only once the database copy is on disk.
    m.fileManager->sync(child(store, databaseFileName()));
    // The inner folder is synced before the outer one, so the entries leading to the database copy
    // are flushed before a manifest vouches for them.
    m.fileManager->sync(store);
    m.fileManager->sync(archive);

    BackupManifest manifest;
    manifest.id = id;
    manifest.kind = kind;
    manifest.createdAt = at;
    manifest.appVersion = m.appVersionProvider();
    manifest.schemaVersion = currentSchemaVersion;
    manifest.archiveFormatVersion = currentArchiveFormatVersion;
    manifest.storageStrategy = strategy;
    manifest.storeFilename = databaseFileName();
    const QString manifestPath = child(archive, QLatin1String(backupArchive::manifestFileName));
    BackupDirectorySize size;
    // Measured twice so the final figures include the manifest file itself.
    for (int pass = 0; pass < 2; ++pass) {
        // With 1000 bytes of store files and a 400-byte manifest, the first pass records 1000 and
        // the second measures and records 1400. The item returned below carries the second pass's
        // figures.
        size = backupArchive::measure(*m.fileManager, archive);
        manifest.sizeBytes = size.logicalBytes;
        manifest.allocatedSizeBytes = size.allocatedBytes;
        m.fileManager->writeFileAtomically(manifestPath, backupArchive::encodeManifest(manifest),
                                           BackupFileOperations::Durability::Synced);
    }
    return listItem(manifest, archive, size, BackupValidationStatus::Valid);
}

// Database and payload files are copied within one holdStore call, so the rows and the files they
// name are taken under the same hold. Splitting this into two calls would let the store change
// between them.
BackupStorageStrategy LocalBackupService::copyStore(const QString& storeFolder)
{
    const QString name = databaseFileName();
    const QString payloads = QLatin1String(ExternalPayloadPathStrategy::defaultPayloadDirectoryName);
    QList<BackupFileCopyOutcome> outcomes;
    m.holdStore([&](SQLiteConnection& live) {
        // An open SQLite connection can go on working after its file was unlinked, so the path
        // itself is checked before the copy.
        if (m.fileManager->attributes(m.databasePath).kind != BackupFileKind::File)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("backup-copy-store"));
        storeSnapshot::writeDatabaseCopy(live, child(storeFolder, name));
        // The database copy does not go through the file copier, so its outcome is recorded by
        // hand. It also keeps the list from being empty when there are no payloads.
        outcomes.append(m.fileCopier->plainCopyOutcome());
        copyTree(child(liveFolder(), payloads), child(storeFolder, payloads), outcomes);
    });
    return strategyOf(outcomes);
}

// Copies folders recursively and adds one outcome per file. A missing source returns before the
// target is created, so a store without payloads gives an archive without a payload folder.
// Entries that are neither file nor folder, such as links, are left out.
void LocalBackupService::copyTree(const QString& from, const QString& to, QList<BackupFileCopyOutcome>& outcomes)
{
    if (m.fileManager->attributes(from).kind != BackupFileKind::Directory)
        return;
    m.fileManager->createDirectory(to);
    for (const QString& name : m.fileManager->entries(from)) {
        // Hidden names are staged or half-restored files, never a payload a row names.
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString source = child(from, name);
        const BackupFileKind kind = m.fileManager->requireAttributes(source).kind;
        if (kind == BackupFileKind::Directory)
            copyTree(source, child(to, name), outcomes);
        else if (kind == BackupFileKind::File)
            outcomes.append(m.fileCopier->copyBackupFile(source, child(to, name)));
    }
}

// Throws when the manifest cannot be read or decoded. readListItem turns that into a placeholder,
// while validateBackup and restoreBackup let it reach their caller.
BackupManifest LocalBackupService::readManifest(const QString& archive) const
{
    return backupArchive::decodeManifest(m.fileManager->readFile(
        child(archive, QLatin1String(backupArchive::manifestFileName)), backupArchive::manifestByteLimit));
}

// The first check that fails decides the status. The archive format must match exactly, whereas an
// older schema passes, since reopening the store runs with the migrations; a schema one above the
// current is refused. Only the manifest and the kinds of the files are looked at here. Whether the
// database itself is sound is tested on the staged copy during a restore.
BackupValidationStatus LocalBackupService::validateManifest(const BackupManifest& manifest,
                                                            const QString& archive) const
{
    if (manifest.archiveFormatVersion != currentArchiveFormatVersion)
        return BackupValidationStatus::UnsupportedArchiveFormat;
    if (manifest.schemaVersion > currentSchemaVersion)
        return BackupValidationStatus::IncompatibleSchemaVersion;
    if (backupArchive::isVersionNewer(manifest.appVersion, m.appVersionProvider()))
        return BackupValidationStatus::IncompatibleAppVersion;
    // The name comes from the manifest and is joined to the store folder below, so one with a path
    // in it must be stopped before that.
    if (!backupArchive::isPlainFileName(manifest.storeFilename))
        return BackupValidationStatus::Unreadable;
    const QString storeFolder = child(archive, QLatin1String(backupArchive::storeFolderName));
    // A link in place of the folder would have a restore stage whatever it leads to.
    if (m.fileManager->attributes(storeFolder).kind != BackupFileKind::Directory)
        return BackupValidationStatus::MissingStore;
    if (m.fileManager->attributes(child(storeFolder, manifest.storeFilename)).kind != BackupFileKind::File)
        return BackupValidationStatus::MissingStore;
    return BackupValidationStatus::Valid;
}

// Walking an archive is costly, so its size is reused while the attributes of four entries stay
// the same: the archive, the manifest, the store and the payload folder. They are read before the
// walk, so if one changes during it, the stored signature no longer matches and the next call
// measures again. The mutex is not held while measuring; two threads may measure the same archive,
// and the later insert wins.
BackupDirectorySize LocalBackupService::measuredSize(const QString& archive)
{
    const QString store = child(archive, QLatin1String(backupArchive::storeFolderName));
    const QList<BackupFileAttributes> signature{
        m.fileManager->attributes(archive),
        m.fileManager->attributes(child(archive, QLatin1String(backupArchive::manifestFileName))),
        m.fileManager->attributes(store),
        m.fileManager->attributes(
            child(store, QLatin1String(ExternalPayloadPathStrategy::defaultPayloadDirectoryName))),
    };
    {
        std::lock_guard lock(m_sizesMutex);
        const auto known = m_sizes.constFind(archive);
        if (known != m_sizes.constEnd() && known->signature == signature)
            return known->size;
    }
    const BackupDirectorySize size = backupArchive::measure(*m.fileManager, archive);
    std::lock_guard lock(m_sizesMutex);
    m_sizes.insert(archive, {signature, size});
    return size;
}

// One unreadable archive must not make the whole listing fail, so a standard exception from
// reading, checking or measuring leads to a placeholder. Its size is measured separately, because
// a folder with a broken manifest still takes up space, and stays at the default if that fails
// too.
BackupListItem LocalBackupService::readListItem(const QString& archive, const QString& name)
{
    try {
        const BackupManifest manifest = readManifest(archive);
        const BackupValidationStatus status = validateManifest(manifest, archive);
        return listItem(manifest, archive, measuredSize(archive), status);
    } catch (const std::exception&) {
    }
    BackupDirectorySize size;
    try {
        size = measuredSize(archive);
    } catch (const std::exception&) {
    }
    BackupManifest placeholder;
    // Derived from the folder name, so the user can pick the entry from a listing and
    // deleteBackups, which lists again, still finds it.
    placeholder.id = backupArchive::placeholderID(name);
    // Manual keeps placeholders away from pruning and from the search for the last automatic
    // backup, both of which look for Automatic.
    placeholder.kind = BackupKind::Manual;
    placeholder.createdAt = distantPast;
    placeholder.appVersion = QStringLiteral("Unknown");
    placeholder.storageStrategy = BackupStorageStrategy::Unknown;
    return listItem(placeholder, archive, size, BackupValidationStatus::MissingManifest);
}

QList<BackupListItem> LocalBackupService::listBackups()
{
    const QString folder = backupFolder(m.preferenceStore->loadBackupPreferences());
    // No folder yet means no backups, not an error.
    if (m.fileManager->attributes(folder).kind == BackupFileKind::Missing)
        return {};
    QList<BackupListItem> items;
    for (const QString& name : m.fileManager->entries(folder)) {
        if (name.startsWith(QLatin1Char('.')) || QFileInfo(name).suffix() != QLatin1String(backupArchive::extension))
            continue;
        const QString archive = child(folder, name);
        // A link could lead the listing, and a deletion, anywhere.
        if (m.fileManager->attributes(archive).kind == BackupFileKind::Other)
            continue;
        items.append(readListItem(archive, name));
    }
    // Must run before identifiers are used: findArchive takes the first match and deleteBackups
    // removes all matches, so a shared identifier would delete an archive together with its copy.
    separateCopies(items);
    std::stable_sort(items.begin(), items.end(),
                     [](const BackupListItem& a, const BackupListItem& b) { return a.createdAt > b.createdAt; });
    return items;
}

// Groups the items by identifier and lets one per group keep it. Preferred is a readable archive
// whose folder name leads to that identifier, then the first readable one, then the first of all.
// If "X" and "X copy" both carry the identifier belonging to "X", the first keeps it and the
// second gets one made from its own name. Only the listed items change; the manifests on disk stay
// as they are.
void LocalBackupService::separateCopies(QList<BackupListItem>& items)
{
    QHash<QUuid, QList<qsizetype>> carriers;
    for (qsizetype i = 0; i < items.size(); ++i)
        carriers[items[i].id].append(i);
    for (const QList<qsizetype>& group : std::as_const(carriers)) {
        if (group.size() < 2)
            continue;
        const auto nameOf = [&](qsizetype i) { return QFileInfo(path(items[i].url)).fileName(); };
        const auto readable = [&](qsizetype i) {
            return items[i].validationStatus != BackupValidationStatus::MissingManifest;
        };
        // The folder named after the id keeps it; a copied folder is told apart by its own name.
        auto keeper = std::find_if(group.begin(), group.end(), [&](qsizetype i) {
            return readable(i) && backupArchive::placeholderID(nameOf(i)) == items[i].id;
        });
        if (keeper == group.end())
            keeper = std::find_if(group.begin(), group.end(), readable);
        if (keeper == group.end())
            keeper = group.begin();
        for (const qsizetype i : group) {
            if (i != *keeper)
                items[i].id = backupArchive::copyID(nameOf(i));
        }
    }
}

// Lists the folder afresh, so an identifier is resolved against what is on disk now, including the
// ones given to copies and placeholders.
BackupListItem LocalBackupService::findArchive(const QUuid& id)
{
    for (const BackupListItem& item : listBackups()) {
        if (item.id == id)
            return item;
    }
    throw PrivacySafeError::invalidState(QStringLiteral("backup-not-found"));
}

// A placeholder has no manifest to read, so a status other than Valid is returned as listed. A
// Valid archive is read once more, which throws if its manifest has vanished since the listing.
BackupValidationStatus LocalBackupService::validateBackup(const QUuid& id)
{
    const BackupListItem item = findArchive(id);
    if (item.validationStatus != BackupValidationStatus::Valid)
        return item.validationStatus;
    return validateManifest(readManifest(path(item.url)), path(item.url));
}

QUrl LocalBackupService::revealURL(const QUuid& id)
{
    const BackupListItem item = findArchive(id);
    // The folder may have gone between the listing and this call.
    if (m.fileManager->attributes(path(item.url)).kind == BackupFileKind::Missing)
        throw PrivacySafeError::invalidState(QStringLiteral("backup-missing-file"));
    return item.url;
}

// Identifiers that are not listed are ignored as long as one is, so a set of one known and one
// unknown removes the known archive without an error. The check comes before the first removal.
void LocalBackupService::deleteBackups(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    const QList<BackupListItem> items = listBackups();
    if (std::none_of(items.begin(), items.end(), [&](const BackupListItem& item) { return ids.contains(item.id); }))
        throw PrivacySafeError::invalidState(QStringLiteral("backup-not-found"));
    for (const BackupListItem& item : items) {
        // An archive that disappeared after the listing counts as deleted.
        if (ids.contains(item.id) && m.fileManager->attributes(path(item.url)).kind != BackupFileKind::Missing)
            m.fileManager->removeTree(path(item.url));
    }
}

// Returns nothing when automatic backups are off or none is due. The time passed in becomes both
// the archive's date and the stored last backup date, so the next due date counts from it.
std::optional<BackupListItem> LocalBackupService::runAutomaticBackupIfNeeded(Date now)
{
    const BackupPreferences preferences = m.preferenceStore->loadBackupPreferences();
    if (!preferences.isAutoBackupEnabled)
        return std::nullopt;
    const QList<BackupListItem> items = listBackups();
    std::optional<Date> last = preferences.lastAutomaticBackupAt;
    // Without a stored date, the newest valid automatic archive stands in for it, so lost
    // preferences do not cause an extra backup. Manual and safety backups do not count.
    if (!last) {
        for (const BackupListItem& item : items) {
            if (item.kind == BackupKind::Automatic && item.validationStatus == BackupValidationStatus::Valid &&
                (!last || item.createdAt > *last))
                last = item.createdAt;
        }
    }
    // A last backup dated after now comes from a clock that was wrong; waiting for that
    // date would stop automatic backups without a word.
    const bool due = !last || *last > now || isDue(preferences.frequency, last, now, QCalendar(), m.timeZone);
    if (!due)
        return std::nullopt;
    return createBackup(BackupKind::Automatic, now);
}

// An archive stays if any rule wants it: the latest few, the newest of a day or of a month within
// its window, or the newest of a calendar year, which has no age limit. With now at 10 March
// 12:00, latestCount 1, dailyDays 2 and monthlyMonths 0, archives of 10 March 12:00 and 08:00 and
// 9 March 12:00 lose only the 08:00 one, whose day and year are already taken.
void LocalBackupService::pruneAutomaticBackups(Date now)
{
    const BackupRetentionPolicy policy = m.preferenceStore->loadBackupPreferences().retentionPolicy;
    QList<BackupListItem> candidates;
    for (const BackupListItem& item : listBackups()) {
        if (item.kind == BackupKind::Automatic && item.validationStatus == BackupValidationStatus::Valid)
            candidates.append(item);
    }
    // The rules below depend on newest first: the first archive met in a day, month or year is the
    // one kept for it.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const BackupListItem& a, const BackupListItem& b) { return a.createdAt > b.createdAt; });

    QSet<QUuid> kept;
    // A negative count becomes 0 and one above the number of archives becomes that number: 10 with
    // three candidates keeps three.
    const qint64 latest = std::clamp<qint64>(policy.latestCount, 0, candidates.size());
    for (qint64 i = 0; i < latest; ++i)
        kept.insert(candidates[i].id);

    const double day = 24.0 * 60 * 60;
    const double dailyWindow = double(policy.dailyDays) * day;
    // Counting 31 days a month makes the window at least as long as the calendar months: 2 gives
    // 62 days, or 5,356,800 seconds.
    const double monthlyWindow = double(policy.monthlyMonths) * 31 * day;
    QSet<QString> days;
    QSet<QString> months;
    QSet<QString> years;
    for (const BackupListItem& candidate : candidates) {
        const double age = now.secondsSince1970() - candidate.createdAt.secondsSince1970();
        // Days are cut in the configured time zone, the same one the due check uses. Rounding down
        // keeps an instant before 1970 from moving into the next millisecond, as plain conversion
        // to an integer would.
        const QDate date = QDateTime::fromMSecsSinceEpoch(
                               qint64(std::floor(candidate.createdAt.secondsSince1970() * 1000)), m.timeZone)
                               .date();
        const QString year = QString::number(date.year());
        const QString month = year + QLatin1Char('-') + QString::number(date.month());
        // The dashes keep unpadded numbers apart: 2024-1-11 and 2024-11-1 would otherwise read the
        // same.
        const QString dayKey = month + QLatin1Char('-') + QString::number(date.day());
        // An archive dated after now has a negative age and so falls inside both windows.
        if (age <= dailyWindow && !days.contains(dayKey)) {
            days.insert(dayKey);
            kept.insert(candidate.id);
        }
        if (age <= monthlyWindow && !months.contains(month)) {
            months.insert(month);
            kept.insert(candidate.id);
        }
        if (!years.contains(year)) {
            years.insert(year);
            kept.insert(candidate.id);
        }
    }
    for (const BackupListItem& candidate : candidates) {
        // A folder that cannot be removed is passed over and becomes a candidate again at the next
        // pruning.
        if (!kept.contains(candidate.id))
            discard(path(candidate.url));
    }
}

// Reports a failed removal, unlike discard. Restoring relies on that: with an old log still beside
// it, the new database must not be put in place.
void LocalBackupService::removeIfPresent(const QString& path) const
{
    if (m.fileManager->attributes(path).kind != BackupFileKind::Missing)
        m.fileManager->removeItem(path);
}

// Removes a whole tree and swallows every error. It runs inside catch blocks and noexcept methods,
// where a second exception would hide the first failure or end the process.
void LocalBackupService::discard(const QString& path) const noexcept
{
    try {
        if (m.fileManager->attributes(path).kind != BackupFileKind::Missing)
            m.fileManager->removeTree(path);
    } catch (...) {
    }
}

} // namespace tovarine
