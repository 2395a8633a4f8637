#include "HostKit/PasteKeys.h"

#include "HostKit/linux/PseudoTerminals.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tovarine::hostkit {
namespace {

// A process's memory map is read no further than this.
constexpr qint64 kMaximumMapBytes = 16 * 1024 * 1024;

struct Known {
    const char* name;
    PasteKeystroke keystroke;
};

// Each measured as Debian ships it, with no settings of the user's.
constexpr Known kKnownExecutables[] = {
    {"xterm", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"urxvt", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"urxvtd", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"rxvt-unicode", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"xfce4-terminal", PasteKeystroke::ControlShiftV},
    {"qterminal", PasteKeystroke::ControlShiftV},
    {"gnome-terminal-server", PasteKeystroke::ControlShiftV},
    // Its `comm`, cut to 15 bytes.
    {"gnome-terminal-", PasteKeystroke::ControlShiftV},
    {"mate-terminal", PasteKeystroke::ControlShiftV},
    {"lxterminal", PasteKeystroke::ControlShiftV},
    {"tilix", PasteKeystroke::ControlShiftV},
    {"terminator", PasteKeystroke::ControlShiftV},
    {"konsole", PasteKeystroke::ControlShiftV},
    {"kitty", PasteKeystroke::ControlShiftV},
    {"alacritty", PasteKeystroke::ControlShiftV},
    {"st", PasteKeystroke::ControlShiftV},
    {"stterm", PasteKeystroke::ControlShiftV},
};

// The classes their windows get as shipped; a class is the starter's to choose
// (`xterm -class`), so it only speaks where the process itself cannot be read.
constexpr Known kKnownWindowClasses[] = {
    {"XTerm", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"URxvt", PasteKeystroke::ShiftInsertFromPrimarySelection},
    {"Xfce4-terminal", PasteKeystroke::ControlShiftV},
    {"qterminal", PasteKeystroke::ControlShiftV},
    {"Gnome-terminal", PasteKeystroke::ControlShiftV},
    {"Mate-terminal", PasteKeystroke::ControlShiftV},
    {"Lxterminal", PasteKeystroke::ControlShiftV},
    {"Tilix", PasteKeystroke::ControlShiftV},
    {"Terminator", PasteKeystroke::ControlShiftV},
    {"konsole", PasteKeystroke::ControlShiftV},
    {"kitty", PasteKeystroke::ControlShiftV},
    {"Alacritty", PasteKeystroke::ControlShiftV},
    {"st-256color", PasteKeystroke::ControlShiftV},
    {"stterm-256color", PasteKeystroke::ControlShiftV},
};

template <size_t N> PasteKeystroke lookUp(const Known (&known)[N], const QString& name, Qt::CaseSensitivity sensitivity)
{
    for (const Known& entry : known) {
        if (name.compare(QLatin1String(entry.name), sensitivity) == 0)
            return entry.keystroke;
    }
    return PasteKeystroke::Unknown;
}

/// The file name of the process's executable; empty where it cannot be read.
QString executableOf(qint64 pid)
{
    char target[4096];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0)
        return {};
    // A binary replaced since it started (an upgrade) is named with a mark after it.
    QString path = QString::fromLocal8Bit(target, length);
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return QFileInfo(path).fileName();
}

QString commandNameOf(qint64 pid)
{
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!name.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(name.read(64).trimmed());
}

/// The terminal widget the process maps: VTE's and Konsole's paste at Ctrl+Shift+V,
/// whichever program shows them (Terminator is python3).
PasteKeystroke keystrokeOfMappedTerminal(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return PasteKeystroke::Unknown;
    while (maps.pos() < kMaximumMapBytes) {
        const QByteArray line = maps.readLine(4096).trimmed();
        if (line.isEmpty() && maps.atEnd())
            break;
        const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
        if (name.startsWith("libvte-2.91") || name.startsWith("libkonsoleprivate.so") ||
            name.startsWith("konsolepart.so"))
            return PasteKeystroke::ControlShiftV;
    }
    return PasteKeystroke::Unknown;
}

} // namespace

PasteKeystroke terminalPasteKeystroke(const QString& executable)
{
    return lookUp(kKnownExecutables, executable, Qt::CaseSensitive);
}

PasteKeystroke terminalPasteKeystrokeOfWindowClass(const QString& windowClass)
{
    return lookUp(kKnownWindowClasses, windowClass, Qt::CaseInsensitive);
}

PasteKeystroke pasteKeystrokeOfProcess(qint64 pid, const QString& windowClass)
{
    if (pid <= 0)
        return PasteKeystroke::ControlV;
    const std::optional<std::vector<int>> terminals = servedTerminalNumbers(pid);
    if (terminals && terminals->empty())
        return PasteKeystroke::ControlV;
    // A terminal, or a process that cannot be read (root's terminal as a menu starts it):
    // each name it shows, the most telling first.
    if (const PasteKeystroke byExecutable = terminalPasteKeystroke(executableOf(pid));
        byExecutable != PasteKeystroke::Unknown)
        return byExecutable;
    if (const PasteKeystroke byLibrary = keystrokeOfMappedTerminal(pid); byLibrary != PasteKeystroke::Unknown)
        return byLibrary;
    if (const PasteKeystroke byName = terminalPasteKeystroke(commandNameOf(pid)); byName != PasteKeystroke::Unknown)
        return byName;
    return terminalPasteKeystrokeOfWindowClass(windowClass);
}

} // namespace tovarine::hostkit
