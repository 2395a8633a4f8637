#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace tovarine::test {

/// The permission bits of `path` itself (a symlink is not followed), or -1 when it is missing.
inline int fileMode(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace tovarine::test
