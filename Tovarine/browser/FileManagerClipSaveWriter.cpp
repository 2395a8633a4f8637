#include "browser/FileManagerClipSaveWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <system_error>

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

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(EIO, "open source");
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(EIO, "create copy");
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(kCopyChunkBytes);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            fail(EIO, "read source");
        if (out.write(chunk) != chunk.size())
            fail(EIO, "write copy");
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        fail(EIO, "flush copy");
    out.setPermissions(in.permissions());
}

void copyFolder(const QString& source, const QString& destination)
{
    if (::mkdir(native(destination).constData(), 0777) != 0)
        fail(errno, "create folder");
    QDirIterator entries(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    const QDir from(source);
    while (entries.hasNext()) {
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
            copyFile(entry.filePath(), target);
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

void FileManagerClipSaveWriter::writeData(const QByteArray& data, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(EIO, "open file");
    if (file.write(data) != data.size())
        fail(EIO, "write file");
    if (!file.commit())
        fail(EIO, "commit file");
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
    const QFileInfo from(source);
    if (!from.exists())
        fail(ENOENT, "source");
    const QString temporary = QFileInfo(destination)
                                  .absoluteDir()
                                  .filePath(QStringLiteral(".tovarine-save-") +
                                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".partial"));
    const bool isFolder = from.isDir();
    try {
        if (isFolder)
            copyFolder(source, temporary);
        else
            copyFile(source, temporary);
        const bool moved = moveIfFree(temporary, destination, isFolder);
        if (!moved)
            removeItem(temporary);
        return moved;
    } catch (...) {
        removeItem(temporary);
        throw;
    }
}

} // namespace tovarine
