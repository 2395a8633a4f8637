#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovarine {

/// What `lstat` finds at a path: a symbolic link is `Other`, never what it points to.
enum class BackupFileKind { Missing, File, Directory, Other };

/// The facts of one item, read without following a symbolic link.
struct BackupFileAttributes {
    BackupFileKind kind = BackupFileKind::Missing;
    qint64 size = 0;
    /// The blocks the file occupies, in bytes.
    std::optional<qint64> allocatedSize;
    /// Changes whenever the item is replaced or its entries change.
    qint64 inode = 0;
    qint64 changedNanoseconds = 0;
    qint64 modifiedNanoseconds = 0;

    friend bool operator==(const BackupFileAttributes&, const BackupFileAttributes&) = default;
};

/// The file-system calls backups make, each one step that tests can refuse. Nothing
/// follows a symbolic link in the last path component; folders are made 0700 and files
/// 0600. Every failure throws `PlatformError` (domain "POSIX", the errno) naming the
/// operation, never the path.
class BackupFileOperations {
public:
    virtual ~BackupFileOperations() = default;

    /// Never throws: an item that cannot be read is `Missing`.
    virtual BackupFileAttributes attributes(const QString& path) const = 0;
    /// Like `attributes`, but a failure other than a missing item throws.
    virtual BackupFileAttributes requireAttributes(const QString& path) const = 0;
    /// Whether this user may list and enter the folder.
    virtual bool isReadableDirectory(const QString& path) const = 0;
    /// Makes the folder and its missing parents 0700; an existing folder is fine, anything
    /// else at the path fails.
    virtual void createDirectory(const QString& path) const = 0;
    /// The names in the folder, "." and ".." left out, in the order the file system lists them.
    virtual QStringList entries(const QString& folder) const = 0;
    /// Removes one file, link or empty folder.
    virtual void removeItem(const QString& path) const = 0;
    /// Removes a folder with everything in it; links inside are removed, not followed.
    virtual void removeTree(const QString& path) const = 0;
    /// `rename(2)`: replaces a file at `to` in one step.
    virtual void rename(const QString& from, const QString& to) const = 0;
    /// A second name for the file at `from`; `to` must not exist.
    virtual void link(const QString& from, const QString& to) const = 0;
    /// Copies a regular file's bytes into a new 0600 file at `to`, which must not exist;
    /// nothing is left at `to` on failure.
    virtual void copyFile(const QString& from, const QString& to) const = 0;
    /// At most `limit` bytes of a regular file; a larger file fails with EFBIG.
    virtual QByteArray readFile(const QString& path, qint64 limit) const = 0;
    /// Whether a written file is synced to disk before it takes its name.
    enum class Durability { Synced, Unsynced };
    /// Writes a 0600 file through a temporary file renamed into place; `Unsynced` only for
    /// a file that need not outlive a power cut (a probe removed at once).
    virtual void writeFileAtomically(const QString& path, const QByteArray& bytes, Durability durability) const = 0;
    /// `fsync(2)` of a file or a folder (a folder's entries), so what it holds survives a power cut.
    virtual void sync(const QString& path) const = 0;
};

/// The calls above on the local file system.
class PosixBackupFileOperations final : public BackupFileOperations {
public:
    BackupFileAttributes attributes(const QString& path) const override;
    BackupFileAttributes requireAttributes(const QString& path) const override;
    bool isReadableDirectory(const QString& path) const override;
    void createDirectory(const QString& path) const override;
    QStringList entries(const QString& folder) const override;
    void removeItem(const QString& path) const override;
    void removeTree(const QString& path) const override;
    void rename(const QString& from, const QString& to) const override;
    void link(const QString& from, const QString& to) const override;
    void copyFile(const QString& from, const QString& to) const override;
    QByteArray readFile(const QString& path, qint64 limit) const override;
    void writeFileAtomically(const QString& path, const QByteArray& bytes, Durability durability) const override;
    void sync(const QString& path) const override;
};

} // namespace tovarine
