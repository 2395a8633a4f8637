#include "browser/FileManagerClipSaveWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

namespace {

constexpr qint64 kCopyChunkBytes = 1 << 20;

[[noreturn]] void fail(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

/// The source, not the destination, is what failed.
[[noreturn]] void failSource(int error, const char* what)
{
    throw ClipSaveSourceError(error, std::generic_category(), what);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void throwIfCancelled(const std::atomic<bool>& cancelled)
{
    if (cancelled.load())
        fail(ECANCELED, "save cancelled");
}

/// A hidden name beside `destination`, for a file or folder until it is complete.
QString temporaryBeside(const QString& destination)
{
    return QFileInfo(destination)
        .absoluteDir()
        .filePath(QStringLiteral(".tovarine-save-") + QUuid::createUuid().toString(QUuid::Id128) +
                  QStringLiteral(".partial"));
}

/// A file descriptor closed on every way out.
struct Descriptor {
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(Descriptor&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int fd;
};

/// A new file that nothing else has: never an existing file, never through a link.
int createNewFile(const ClipSaveFileCalls& calls, const QString& path)
{
    const int fd = calls.open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        fail(errno, "create file");
    return fd;
}

// Unbuffered, so every failing write is seen where it happens: a buffered write fails
// only in a later flush, and a full disk would pass unnoticed.
void writeAll(const ClipSaveFileCalls& calls, int fd, const char* bytes, qint64 size,
              const std::atomic<bool>& cancelled)
{
    while (size > 0) {
        throwIfCancelled(cancelled);
        const long written = calls.write(fd, bytes, size_t(std::min(size, kCopyChunkBytes)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, "write file");
        }
        bytes += written;
        size -= written;
    }
}

/// Syncs and closes `file`; a sync or close that fails fails the save.
void syncAndClose(const ClipSaveFileCalls& calls, Descriptor& file)
{
    if (calls.fsync(file.fd) != 0)
        fail(errno, "sync file");
    const int fd = std::exchange(file.fd, -1);
    if (calls.close(fd) != 0)
        fail(errno, "close file");
}

/// Opens a source without waiting: O_NONBLOCK lets the open of a FIFO return at once
/// (on a regular file or folder it changes nothing). Links are followed only when asked.
Descriptor openSource(const ClipSaveFileCalls& calls, const QString& path, bool followLinks, struct stat& status)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    Descriptor source{calls.open(native(path).constData(), flags, 0)};
    if (source.fd < 0)
        failSource(errno, "open source");
    if (::fstat(source.fd, &status) != 0)
        failSource(errno, "read source");
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        failSource(EINVAL, "source is neither a file nor a folder");
    return source;
}

void copyFile(const ClipSaveFileCalls& calls, const Descriptor& in, const struct stat& status,
              const QString& destination, const std::atomic<bool>& cancelled)
{
    if (!S_ISREG(status.st_mode))
        failSource(EINVAL, "source is not a file");
    Descriptor out{createNewFile(calls, destination)};
    QByteArray chunk(kCopyChunkBytes, Qt::Uninitialized);
    for (;;) {
        throwIfCancelled(cancelled);
        const long got = calls.read(in.fd, chunk.data(), size_t(chunk.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failSource(errno, "read source");
        }
        if (got == 0)
            break;
        writeAll(calls, out.fd, chunk.constData(), got, cancelled);
    }
    ::fchmod(out.fd, status.st_mode & 0777);
    syncAndClose(calls, out);
}

void copyFolder(const ClipSaveFileCalls& calls, const QString& source, const QString& destination,
                const std::atomic<bool>& cancelled)
{
    if (::mkdir(native(destination).constData(), 0777) != 0)
        fail(errno, "create folder");
    QDirIterator entries(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    const QDir from(source);
    while (entries.hasNext()) {
        throwIfCancelled(cancelled);
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        const QString target = QDir(destination).filePath(from.relativeFilePath(entry.filePath()));
        if (entry.isSymLink()) {
            // Kept as a link: following it could leave the folder or loop.
            if (::symlink(native(entry.symLinkTarget()).constData(), native(target).constData()) != 0)
                fail(errno, "copy link");
        } else if (entry.isDir()) {
            if (::mkdir(native(target).constData(), 0777) != 0)
                fail(errno, "create folder");
        } else if (entry.isFile()) {
            // Checked again on the open file: it may have changed since it was listed.
            struct stat status {};
            const Descriptor in = openSource(calls, entry.filePath(), false, status);
            copyFile(calls, in, status, target, cancelled);
        }
    }
}

void removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

/// Moves `from` to `to` unless something is at `to`; false then.
bool moveIfFree(const QString& from, const QString& to, bool isFolder)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        fail(errno, "move copy");
    // File systems without the no-replace move: a file is linked, which fails on a
    // taken name; a folder first claims its name with an empty folder it then replaces.
    if (!isFolder) {
        if (::link(native(from).constData(), native(to).constData()) != 0) {
            if (errno == EEXIST)
                return false;
            fail(errno, "link copy");
        }
        QFile::remove(from);
        return true;
    }
    if (::mkdir(native(to).constData(), 0700) != 0) {
        if (errno == EEXIST)
            return false;
        fail(errno, "claim name");
    }
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        const int error = errno;
        ::rmdir(native(to).constData());
        fail(error, "move copy");
    }
    return true;
}

} // namespace

ClipSaveFileCalls ClipSaveFileCalls::system()
{
    return {
        [](const char* path, int flags, unsigned mode) { return ::open(path, flags, mode_t(mode)); },
        [](int fd, void* bytes, std::size_t size) { return long(::read(fd, bytes, size)); },
        [](int fd, const void* bytes, std::size_t size) { return long(::write(fd, bytes, size)); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
    };
}

FileManagerClipSaveWriter::FileManagerClipSaveWriter(ClipSaveFileCalls calls)
    : m_calls(std::move(calls))
{
}

void FileManagerClipSaveWriter::writeData(const QByteArray& data, const QString& path)
{
    // A link chosen as the file stays a link: the file it leads to is what is replaced.
    QFileInfo target(path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString finalPath = target.absoluteFilePath();
    struct stat existing;
    const bool replaces = ::stat(native(finalPath).constData(), &existing) == 0;
    if (replaces && S_ISDIR(existing.st_mode))
        fail(EISDIR, "open file");

    // The old file stays whole until the new one is complete and synced.
    const QString temporary = temporaryBeside(finalPath);
    try {
        Descriptor file{createNewFile(m_calls, temporary)};
        if (replaces)
            ::fchmod(file.fd, existing.st_mode & 07777);
        writeAll(m_calls, file.fd, data.constData(), data.size(), m_cancelled);
        syncAndClose(m_calls, file);
        throwIfCancelled(m_cancelled);
        if (::rename(native(temporary).constData(), native(finalPath).constData()) != 0)
            fail(errno, "replace file");
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

bool FileManagerClipSaveWriter::exists(const QString& path)
{
    struct stat status;
    if (::lstat(native(path).constData(), &status) == 0)
        return true;
    // Only a name certainly free counts as free: anything unreadable counts as taken.
    return errno != ENOENT && errno != ENOTDIR;
}

bool FileManagerClipSaveWriter::copyItem(const QString& source, const QString& destination)
{
    // The clip's own name may be a link to its file: that file is what is copied.
    struct stat status {};
    std::optional<Descriptor> in{openSource(m_calls, source, true, status)};
    const bool isFolder = S_ISDIR(status.st_mode);
    if (isFolder)
        in.reset();
    const QString temporary = temporaryBeside(destination);
    try {
        if (isFolder)
            copyFolder(m_calls, source, temporary, m_cancelled);
        else
            copyFile(m_calls, *in, status, temporary, m_cancelled);
        const bool moved = moveIfFree(temporary, destination, isFolder);
        if (!moved)
            removeItem(temporary);
        return moved;
    } catch (...) {
        removeItem(temporary);
        throw;
    }
}

void FileManagerClipSaveWriter::cancel()
{
    m_cancelled = true;
}

} // namespace tovarine
