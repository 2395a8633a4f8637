#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <QString>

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

/// Points the XDG data, config and runtime folders into the folder `home` (each made
/// private to the user) and selects the file key store, so nothing of the user's is
/// read or written. Child processes inherit the environment.
inline void usePrivateHome(const QString& home)
{
    const struct {
        const char* folder;
        const char* variable;
    } places[] = {{"data", "XDG_DATA_HOME"}, {"config", "XDG_CONFIG_HOME"}, {"runtime", "XDG_RUNTIME_DIR"}};
    for (const auto& place : places) {
        const QString path = QDir(home).filePath(QString::fromLatin1(place.folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(place.variable, QFile::encodeName(path));
    }
    qputenv("TOVARINE_KEY_STORE", "file");
}

/// Drops the offscreen platform's notes on what it cannot do to a window (raise it,
/// pass on its size hints), printed at every show; every other message goes on as before.
inline void silenceOffscreenPlatformNotes()
{
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.startsWith(QLatin1String("This plugin does not support ")))
                previous(type, context, message);
        });
}

} // namespace tovarine::bench
