#include "HostKit/PasteKeys.h"

#include "HostKit/linux/PseudoTerminals.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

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
// (`xterm -class`), so the process's own names speak first.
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
/// whichever terminal program shows them.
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

namespace {

/// The paste key the process's names or its window's class tell; `Unknown` where none
/// names a terminal.
PasteKeystroke keystrokeOfNames(qint64 pid, const QString& windowClass)
{
    if (pid > 0) {
        if (const PasteKeystroke byExecutable = terminalPasteKeystroke(executableOf(pid));
            byExecutable != PasteKeystroke::Unknown)
            return byExecutable;
        // Readable where the executable is not: root's terminal on the user's display.
        if (const PasteKeystroke byName = terminalPasteKeystroke(commandNameOf(pid)); byName != PasteKeystroke::Unknown)
            return byName;
    }
    return terminalPasteKeystrokeOfWindowClass(windowClass);
}

/// Whether the process is seen to serve no pseudo-terminal (a terminal's window always
/// does); a process this machine does not have says nothing.
bool servesNoTerminal(qint64 pid)
{
    if (pid <= 0)
        return false;
    const std::optional<std::vector<int>> terminals = servedTerminalNumbers(pid);
    return terminals && terminals->empty() &&
           ::access(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), F_OK) == 0;
}

} // namespace

bool isTerminalWindow(qint64 pid, const QString& windowClass, bool terminalEntry)
{
    if (servesNoTerminal(pid))
        return false;
    return terminalEntry || keystrokeOfNames(pid, windowClass) != PasteKeystroke::Unknown;
}

PasteKeystroke pasteKeystrokeOfProcess(qint64 pid, const QString& windowClass, bool terminalEntry)
{
    // A mapped terminal widget says that a process shows a terminal, not that this window
    // is one: an editor with a terminal panel maps one and serves its shell.
    if (servesNoTerminal(pid))
        return PasteKeystroke::ControlV;
    if (const PasteKeystroke byNames = keystrokeOfNames(pid, windowClass); byNames != PasteKeystroke::Unknown)
        return byNames;
    if (!terminalEntry)
        return PasteKeystroke::ControlV;
    // A terminal by its entry alone: its widget's key where the widget tells, else none.
    return pid > 0 ? keystrokeOfMappedTerminal(pid) : PasteKeystroke::Unknown;
}

bool asksEachNewClipboardOwner(qint64 pid, const QString& windowClass)
{
    // Measured as Debian ships them: each asks within a few ms of every change of owner,
    // to show whether it can paste; the other terminals and editors ask only at a paste.
    static const char* const kExecutables[] = {"gnome-terminal-server", "gnome-terminal-", "mate-terminal"};
    static const char* const kWindowClasses[] = {"Gnome-terminal", "Mate-terminal"};
    if (pid > 0) {
        for (const QString& name : {executableOf(pid), commandNameOf(pid)}) {
            if (!name.isEmpty() && std::any_of(std::begin(kExecutables), std::end(kExecutables),
                                               [&name](const char* known) { return name == QLatin1String(known); }))
                return true;
        }
    }
    return std::any_of(std::begin(kWindowClasses), std::end(kWindowClasses), [&windowClass](const char* known) {
        return windowClass.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    });
}

} // namespace tovarine::hostkit
