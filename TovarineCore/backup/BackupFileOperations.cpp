/*
 * Carries out backup file work with POSIX calls on paths in the native encoding. Failures become a
 * PlatformError holding the errno value, except in attributes() and isReadableDirectory(), which
 * report them through their result. Opening a file or folder refuses a link as the last path
 * component. Copies and atomic writes delete their own unfinished file before they throw.
 */
#include "backup/BackupFileOperations.h"

#include "foundation/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

namespace {

// Takes the code as an argument because cleanup between the failed call and the throw can
// overwrite errno.
[[noreturn]] void fail(const char* operation, int code)
{
    throw PlatformError(QStringLiteral("POSIX"), code,
                        QLatin1String(operation) + QStringLiteral(" failed: ") +
                            QString::fromLocal8Bit(std::strerror(code)));
}

// The result is a temporary, so constData() on it is valid only within the same full expression;
// copyFile keeps the bytes in a variable because it needs them again.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Owns one descriptor and closes it when a throw or return leaves the scope. A negative value is
// allowed and means nothing to close. Copying is disabled, since two owners would close the same
// number twice.
class Descriptor final {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    /// Closes now, reporting a failed close (a delayed write error).
    bool close()
    {
        // The member is cleared first, so the destructor cannot close the number again after it
        // may have been reused, even if this close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

BackupFileAttributes attributesOf(const struct stat& info)
{
    BackupFileAttributes attributes;
    if (S_ISREG(info.st_mode))
        attributes.kind = BackupFileKind::File;
    else if (S_ISDIR(info.st_mode))
        attributes.kind = BackupFileKind::Directory;
    else
        attributes.kind = BackupFileKind::Other;
    attributes.size = qint64(info.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
    // 4096 bytes. A sparse file can have less allocated than its size.
    attributes.allocatedSize = qint64(info.st_blocks) * 512;
    attributes.inode = qint64(info.st_ino);
    // Widening before the multiplication keeps it in 64 bits; 2 s and 5 ns give 2000000005.
    attributes.changedNanoseconds = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    attributes.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return attributes;
}

/// Writes every byte, retrying short writes.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool copyBytes(int from, int to, qint64 size)
{
    // The kernel copies without a trip through user space; other file systems fall back to read and write.
    qint64 left = size;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        // Both an error and a copy of 0 bytes leave the loop without failing; the read and write
        // path takes over.
        if (copied <= 0)
            break;
        left -= copied;
    }
    if (left == 0)
        return true;
    // Puts both files just after the bytes already copied: with size 100 and 40 left, both
    // continue at 60.
    if (::lseek(from, size - left, SEEK_SET) < 0 || ::lseek(to, size - left, SEEK_SET) < 0)
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!writeAll(to, buffer, count))
            return false;
    }
}

// nftw stops at the first nonzero result and returns it, so handing back errno tells removeTree
// why the removal failed.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path) == 0 ? 0 : errno;
}

} // namespace

BackupFileAttributes PosixBackupFileOperations::attributes(const QString& path) const
{
    struct stat info {};
    // Every failure, a denied lookup included, gives the default attributes; requireAttributes
    // does so only when the path does not exist.
    if (::lstat(native(path).constData(), &info) != 0)
        return {};
    return attributesOf(info);
}

BackupFileAttributes PosixBackupFileOperations::requireAttributes(const QString& path) const
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        fail("attributes", errno);
    }
    return attributesOf(info);
}

bool PosixBackupFileOperations::isReadableDirectory(const QString& path) const
{
    // Listing needs read permission and reaching the entries needs search permission. The kind is
    // checked first because access() follows links.
    return attributes(path).kind == BackupFileKind::Directory && ::access(native(path).constData(), R_OK | X_OK) == 0;
}

void PosixBackupFileOperations::createDirectory(const QString& path) const
{
    // Drops a trailing slash, with which path() below would return the folder itself and not its
    // parent.
    const QString clean = QDir::cleanPath(path);
    switch (attributes(clean).kind) {
    case BackupFileKind::Directory:
        return;
    case BackupFileKind::Missing:
        break;
    default:
        fail("create folder", ENOTDIR);
    }
    const QString parent = QFileInfo(clean).path();
    // Parents are made first: for "/a/b/c" with only "/a" present, "b" is created before "c". A
    // path that is its own parent ends the recursion.
    if (parent != clean)
        createDirectory(parent);
    // Another process may create the folder after the check above; that counts as success if a
    // directory is there now.
    if (::mkdir(native(clean).constData(), 0700) != 0 &&
        !(errno == EEXIST && attributes(clean).kind == BackupFileKind::Directory))
        fail("create folder", errno);
}

QStringList PosixBackupFileOperations::entries(const QString& folder) const
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("list folder", errno);
    // On success the stream owns the descriptor and closedir closes it; only the failure branch
    // closes it directly.
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        const int code = errno;
        ::close(fd);
        fail("list folder", code);
    }
    QStringList names;
    // readdir returns null both at the end and on an error, so errno is zeroed before each call to
    // tell them apart. Names come in the file system's order, hidden ones included.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    const int code = errno;
    ::closedir(directory);
    if (code != 0)
        fail("list folder", code);
    return names;
}

void PosixBackupFileOperations::removeItem(const QString& path) const
{
    // Removes a file or an empty folder; a missing path throws.
    if (::remove(native(path).constData()) != 0)
        fail("remove", errno);
}

void PosixBackupFileOperations::removeTree(const QString& path) const
{
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS
    // removes links themselves and leaves their targets alone.
    const int result = ::nftw(native(path).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
    if (result > 0)
        fail("remove folder", result);
    // A tree that is already gone counts as removed.
    if (result < 0 && errno != ENOENT)
        fail("remove folder", errno);
}

void PosixBackupFileOperations::rename(const QString& from, const QString& to) const
{
    // Replaces an existing file at the target in one step, but fails between file systems.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail("rename", errno);
}

void PosixBackupFileOperations::link(const QString& from, const QString& to) const
{
    // Makes a hard link; unlike rename, it fails if the target exists.
    if (::link(native(from).constData(), native(to).constData()) != 0)
        fail("link", errno);
}

void PosixBackupFileOperations::copyFile(const QString& from, const QString& to) const
{
    Descriptor source(::open(native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        fail("copy", errno);
    struct stat info {};
    // Asks the open descriptor, so type and size belong to the file being read even if the path is
    // replaced meanwhile.
    if (::fstat(source.get(), &info) != 0)
        fail("copy", errno);
    if (!S_ISREG(info.st_mode))
        fail("copy", EINVAL);

    const QByteArray target = native(to);
    // O_EXCL makes an existing target fail here untouched, so the unlink below can only follow a
    // file created by this call.
    Descriptor destination(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (destination.get() < 0)
        fail("copy", errno);
    // The close is checked because a write error may surface only there.
    if (!copyBytes(source.get(), destination.get(), qint64(info.st_size)) || !destination.close()) {
        const int code = errno ? errno : EIO;
        ::unlink(target.constData());
        fail("copy", code);
    }
}

QByteArray PosixBackupFileOperations::readFile(const QString& path, qint64 limit) const
{
    Descriptor file(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        fail("read", errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail("read", errno);
    if (!S_ISREG(info.st_mode))
        fail("read", EINVAL);
    // Refuses an oversized file before reading; one of exactly the limit passes.
    if (qint64(info.st_size) > limit)
        fail("read", EFBIG);
    QByteArray bytes;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail("read", errno);
        if (count == 0)
            return bytes;
        // The file may grow after fstat; the limit still holds.
        if (bytes.size() + count > limit)
            fail("read", EFBIG);
        bytes.append(buffer, count);
    }
}

void PosixBackupFileOperations::writeFileAtomically(const QString& path, const QByteArray& bytes,
                                                    Durability durability) const
{
    const QFileInfo info(path);
    // "/b/manifest.json" gives "/b/.manifest.json.XXXXXX", and mkstemp writes the real name into
    // this buffer. Staying in the same folder keeps the rename within one file system.
    QByteArray pattern = native(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates the file 0600 and never follows a link.
    Descriptor file(::mkstemp(pattern.data()));
    if (file.get() < 0)
        fail("write", errno);
    // The order matters: contents are flushed and closed before the rename, so the final name
    // never points to a half-written file. Failure at any step leaves the old file in place.
    if (!writeAll(file.get(), bytes.constData(), bytes.size()) ||
        (durability == Durability::Synced && ::fsync(file.get()) != 0) || !file.close() ||
        ::rename(pattern.constData(), native(path).constData()) != 0) {
        const int code = errno ? errno : EIO;
        ::unlink(pattern.constData());
        fail("write", code);
    }
}

void PosixBackupFileOperations::sync(const QString& path) const
{
    // Read-only access is enough for fsync and also opens folders, whose sync makes new or renamed
    // entries durable.
    Descriptor item(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (item.get() < 0)
        fail("sync", errno);
    if (::fsync(item.get()) != 0)
        fail("sync", errno);
}

} // namespace tovarine
