#include "HostKit/PasteKeys.h"

#include "HostKit/linux/PseudoTerminals.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tovarine::hostkit {

PasteKeystroke terminalPasteKeystroke(const QString& executable)
{
    // Each measured as Debian ships it, with no settings of the user's.
    struct Known {
        const char* executable;
        PasteKeystroke keystroke;
    };
    static constexpr Known kKnown[] = {
        {"xterm", PasteKeystroke::ShiftInsertFromPrimarySelection},
        {"xfce4-terminal", PasteKeystroke::ControlShiftV},
        {"qterminal", PasteKeystroke::ControlShiftV},
    };
    for (const Known& known : kKnown) {
        if (executable == QLatin1String(known.executable))
            return known.keystroke;
    }
    return PasteKeystroke::Unknown;
}

PasteKeystroke pasteKeystrokeOfProcess(qint64 pid)
{
    if (pid <= 0 || pseudoTerminalMasters(pid).empty())
        return PasteKeystroke::ControlV;
    // The executable's own name: a window's class is the caller's to choose (xterm -class).
    QString executable;
    char target[4096];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    if (const ssize_t length = ::readlink(link.constData(), target, sizeof target); length > 0) {
        // A binary replaced since it started (an upgrade) is named with a mark after it.
        QString path = QString::fromLocal8Bit(target, length);
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        executable = QFileInfo(path).fileName();
    }
    if (executable.isEmpty()) {
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (name.open(QIODevice::ReadOnly))
            executable = QString::fromLocal8Bit(name.read(64).trimmed());
    }
    return terminalPasteKeystroke(executable);
}

} // namespace tovarine::hostkit
