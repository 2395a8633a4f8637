#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace tovarine::test {

/// Points the desktop's application folders at `root`'s own ("data" and
/// "home-data") and writes `entry` there as the desktop file `fileName`; its path,
/// empty when it could not be written. GIO reads the folders once, at its first
/// lookup, so this runs before anything asks.
inline QString installDesktopEntry(const QString& root, const QString& fileName, const QByteArray& entry)
{
    const QString applications = root + QStringLiteral("/data/applications");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home-data")));
    const QString path = applications + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!QDir().mkpath(applications) || !file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size())
        return {};
    return path;
}

} // namespace tovarine::test
