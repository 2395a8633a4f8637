#pragma once

#include <QString>
#include <QtGlobal>

// The keystroke a window pastes the clipboard at. Most applications paste at
// Ctrl+V; a terminal takes Ctrl+V as "insert the next key literally" and pastes at a
// key of its own, which only the terminal program tells.
namespace tovarine::hostkit {

enum class PasteKeystroke {
    ControlV,
    /// The VTE and Qt terminals, Konsole, kitty, Alacritty and st as shipped.
    ControlShiftV,
    /// xterm and urxvt as shipped: they have no clipboard key and paste the primary selection here.
    ShiftInsertFromPrimarySelection,
    /// A terminal whose paste key is not known: no key may go to it.
    Unknown,
};

/// How the windows of process `pid` paste: a process serving pseudo-terminals pastes
/// as its program does, told by its executable's name, the libraries it maps, its
/// own name (`comm`), then `windowClass`; any other process at Ctrl+V. A process
/// whose open files cannot be read (another user's) may be a terminal: it pastes as
/// the program its names tell, else it is a terminal whose key is not known. Reads
/// /proc; any thread.
PasteKeystroke pasteKeystrokeOfProcess(qint64 pid, const QString& windowClass = {});

/// The paste key of the terminal program named `executable` (a file name, no folder,
/// or a process's `comm`, cut to 15 bytes).
PasteKeystroke terminalPasteKeystroke(const QString& executable);

/// The paste key of a terminal whose window's class is `windowClass`.
PasteKeystroke terminalPasteKeystrokeOfWindowClass(const QString& windowClass);

} // namespace tovarine::hostkit
