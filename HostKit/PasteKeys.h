#pragma once

#include <QString>
#include <QtGlobal>

// The keystroke a window pastes the clipboard at. Most applications paste at
// Ctrl+V; a terminal takes Ctrl+V as "insert the next key literally" and pastes at a
// key of its own, which only the terminal program tells.
namespace tovarine::hostkit {

enum class PasteKeystroke {
    ControlV,
    /// The VTE and Qt terminals as shipped.
    ControlShiftV,
    /// xterm as shipped: it has no clipboard key and pastes the primary selection here.
    ShiftInsertFromPrimarySelection,
    /// A terminal whose paste key is not known: no key may go to it.
    Unknown,
};

/// How the windows of process `pid` paste: a process serving pseudo-terminals pastes
/// as its program (told by its executable's name, `terminalPasteKeystroke`) does,
/// any other at Ctrl+V. Reads /proc; any thread.
PasteKeystroke pasteKeystrokeOfProcess(qint64 pid);

/// The paste key of the terminal program named `executable` (a file name, no folder).
PasteKeystroke terminalPasteKeystroke(const QString& executable);

} // namespace tovarine::hostkit
