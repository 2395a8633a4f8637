#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// The pseudo-terminals a process serves: those it holds the master side of, as a
// terminal's window does. Read from /proc; any thread.
namespace tovarine::hostkit {

/// Which of the process's open files are pseudo-terminal masters, lowest first,
/// whatever their descriptors: empty when it holds none or has ended, none when its
/// open files cannot be read (another user's process).
std::optional<std::vector<int>> pseudoTerminalMasters(qint64 pid);

/// The numbers (N of /dev/pts/N) of the pseudo-terminals the process serves, lowest
/// first, -1 for a master whose number cannot be read: empty when it serves none or has
/// ended, none when its open files cannot be read. A terminal is found by the sessions
/// its children lead, as it starts its shells, whatever number of files it holds; only
/// where no child leads one are its open files looked through.
std::optional<std::vector<int>> servedTerminalNumbers(qint64 pid);

/// How the programs reading a process's terminals edit their lines.
struct ServedTerminals {
    /// A program edits its line itself (the terminal is not in canonical mode).
    bool edited = false;
    /// The system edits the line (canonical mode).
    bool system = false;
    /// One terminal's modes could not be read.
    bool unknown = false;
    /// One terminal does not take UTF-8 (`iutf8` off): the system erases a byte per
    /// Backspace, and the terminal most likely types and shows another encoding.
    bool notUtf8 = false;
};

/// None when the process serves no terminal or its open files cannot be read.
std::optional<ServedTerminals> terminalsServedBy(qint64 pid);

/// The same for the `numbers` `servedTerminalNumbers` found, read once for both.
ServedTerminals terminalsServedBy(qint64 pid, const std::vector<int>& numbers);

} // namespace tovarine::hostkit
