#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <QTemporaryDir>

// What a benchmark process needs of its own surroundings.
namespace tovarine::bench {

/// The process's resident memory (VmRSS) in kilobytes; 0 when unreadable.
inline qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

/// Points the XDG data, config and runtime folders into `home` (each private to the
/// user) and selects the file key store, so nothing of the user's is read or written.
/// Child processes inherit the environment.
inline void usePrivateHome(const QTemporaryDir& home)
{
    const struct {
        const char* folder;
        const char* variable;
    } places[] = {{"data", "XDG_DATA_HOME"}, {"config", "XDG_CONFIG_HOME"}, {"runtime", "XDG_RUNTIME_DIR"}};
    for (const auto& place : places) {
        const QString path = home.filePath(QString::fromLatin1(place.folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(place.variable, QFile::encodeName(path));
    }
    qputenv("TOVARINE_KEY_STORE", "file");
}

/// Drops the offscreen platform's note that it cannot raise a window, printed at every
/// show of the studio; every other message goes on as before.
inline void silenceOffscreenRaiseNotes()
{
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message != QLatin1String("This plugin does not support raise()"))
                previous(type, context, message);
        });
}

} // namespace tovarine::bench
