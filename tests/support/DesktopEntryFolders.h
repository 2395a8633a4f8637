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

/// A terminal that only its desktop entry names, under this class: no list knows its paste key.
inline constexpr char kUnknownTerminalClass[] = "TovarineUnknownTerminal";

/// Points the user's own data folder at `root` and writes the entry of `kUnknownTerminalClass`
/// there; false when it could not be written. The system's folders stay, for the programs a
/// test starts. GIO reads the folders once, at its first lookup: call this first thing in `main`.
inline bool installUnknownTerminalEntry(const QString& root)
{
    const QString applications = root + QStringLiteral("/applications");
    QFile file(applications + QLatin1Char('/') + QString::fromLatin1(kUnknownTerminalClass).toLower() +
               QStringLiteral(".desktop"));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=true\nName=Unknown Terminal\n"
                             "Categories=System;TerminalEmulator;\n";
    if (!QDir().mkpath(applications) || !file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size())
        return false;
    qputenv("XDG_DATA_HOME", QFile::encodeName(root));
    return true;
}

} // namespace tovarine::test
