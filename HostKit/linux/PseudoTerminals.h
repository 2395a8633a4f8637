#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// The pseudo-terminals a process serves: those it holds the master side of, as a
// terminal's window does. Read from /proc; any thread.
namespace tovarine::hostkit {

/// Which of the process's open files are pseudo-terminal masters, lowest first, among
/// its lowest `kMaximumPseudoTerminalFiles` descriptors; empty when it holds none or
/// cannot be read.
std::vector<int> pseudoTerminalMasters(qint64 pid);

/// Descriptors looked at, lowest first: a terminal opens its master early.
constexpr int kMaximumPseudoTerminalFiles = 4096;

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

/// None when the process serves no terminal.
std::optional<ServedTerminals> terminalsServedBy(qint64 pid);

} // namespace tovarine::hostkit
