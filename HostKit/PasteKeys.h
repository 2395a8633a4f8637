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

/// Whether a window is a terminal's: its process's executable or its own name
/// (`comm`), its window's class, or its application's desktop entry (`terminalEntry`:
/// listed among terminal emulators) says so. A process that is seen to serve no
/// pseudo-terminal is none, whatever it is called; one that maps a terminal widget
/// and serves one may be an editor with a terminal panel, and is none unless a name
/// or its entry says so. `pid` 0: only the class and the entry tell. Reads /proc; any thread.
bool isTerminalWindow(qint64 pid, const QString& windowClass = {}, bool terminalEntry = false);

/// How a window pastes: a terminal's as its program does, told by its names, then,
/// for a terminal only its entry names, by the terminal widget it maps (a terminal
/// whose key is not known gets `Unknown`); any other window at Ctrl+V, a window of a
/// process that cannot be read (another user's, another host's, a sandbox's) as well.
PasteKeystroke pasteKeystrokeOfProcess(qint64 pid, const QString& windowClass = {}, bool terminalEntry = false);

/// Whether the window's application asks each new owner of the clipboard for its
/// formats at once, and drops a paste key that reaches it before the answer: a paste
/// into it waits for that question. Told by its executable, else its class.
bool asksEachNewClipboardOwner(qint64 pid, const QString& windowClass = {});

/// The paste key of the terminal program named `executable` (a file name, no folder,
/// or a process's `comm`, cut to 15 bytes).
PasteKeystroke terminalPasteKeystroke(const QString& executable);

/// The paste key of a terminal whose window's class is `windowClass`.
PasteKeystroke terminalPasteKeystrokeOfWindowClass(const QString& windowClass);

} // namespace tovarine::hostkit
