#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

// What a benchmark process needs of its own surroundings.
namespace tovarine::bench {

/// A kilobyte figure of /proc/self/status, such as "VmRSS:"; 0 when unreadable.
inline qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype length = qsizetype(std::strlen(field));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

/// The process's resident memory (VmRSS) in kilobytes; 0 when unreadable.
inline qint64 residentKilobytes()
{
    return statusKilobytes("VmRSS:");
}

/// Lowers the process's peak resident memory (VmHWM) to what is resident now, so the
/// next peak read is that of the work done in between. False when the kernel refused.
inline bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

/// The process's peak resident memory (VmHWM) in kilobytes; 0 when unreadable.
inline qint64 peakResidentKilobytes()
{
    return statusKilobytes("VmHWM:");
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

/// A role this program takes when run again as a child: `--child=<name>` and a home folder.
using ChildRole = std::pair<const char*, int (*)(int, char**)>;

/// When `argv` names one of `roles`, enters its surroundings with `enter` (given the home
/// folder) and runs it with no further arguments; its exit status, or none when this run
/// is the parent.
inline std::optional<int> runAsChild(int argc, char** argv, std::initializer_list<ChildRole> roles,
                                     void (*enter)(const char* home))
{
    for (const auto& [role, run] : roles) {
        if (argc > 1 && std::strcmp(argv[1], role) == 0) {
            if (argc != 3) {
                std::fprintf(stderr, "%s takes the private home folder\n", role);
                return 2;
            }
            enter(argv[2]);
            int childArgc = 1;
            return run(childArgc, argv);
        }
    }
    return std::nullopt;
}

/// Where a benchmark's windows draw: the X display in DISPLAY with its window manager
/// (Xvfb and openbox, as scripts/run-tests.sh starts them), or none with `--offscreen`,
/// which is taken out of the arguments left for the benchmark library. Sets the platform
/// for this process and the children it starts; returns the name to report, or none
/// (having said why) when there is no display.
inline std::optional<const char*> chooseDisplay(int& argc, char** argv, const char* program)
{
    const auto offscreen = std::find_if(argv + 1, argv + argc,
                                        [](const char* argument) { return std::strcmp(argument, "--offscreen") == 0; });
    if (offscreen != argv + argc) {
        std::rotate(offscreen, offscreen + 1, argv + argc);
        --argc;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return "offscreen, no display server";
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "%s needs an X display with a window manager in DISPLAY (Xvfb and openbox, as "
                     "scripts/run-tests.sh starts them); --offscreen runs without one\n",
                     program);
        return std::nullopt;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return "X display";
}

} // namespace tovarine::bench
