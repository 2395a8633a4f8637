#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovarine::hostkit {
class ApplicationWorkspace;
}

// Another application's window for tests labelled x11: the helper program runs in
// a process of its own on the test display.
namespace tovarine::test {

/// How a text field pastes at its paste key.
struct FieldPasting {
    /// Reads the clipboard that long after each paste key, as a busy application does.
    std::optional<int> afterMs;
    /// Reads through an X connection of its own rather than its window's, as an
    /// application pasting through a helper does.
    bool throughOwnConnection = false;
    /// Reads through a child process it starts for each paste, as an application
    /// pasting through a command it runs.
    bool throughChild = false;
    /// Holds its first paste until `releaseHeldPasteOnceHeld()` lets it go, as an
    /// application starting cold.
    bool holdsFirst = false;
    /// Reads the first paste that long after its key instead, as an application slow once.
    std::optional<int> firstAfterMs;
    /// Holds a pseudo-terminal's master side, as a terminal no list of terminals names.
    bool servesTerminal = false;
    /// Loads VTE's terminal widget, as an editor with a terminal panel does.
    bool mapsTerminalWidget = false;
    /// Starts, before its window shows, a child process of its own that reads the
    /// clipboard again and again, a pause of that many ms after each read.
    std::optional<int> childPollsEveryMs;
    /// Starts, before its window shows, a shell loop of its own that starts a command
    /// for each read of the clipboard, one after another.
    bool shellLoopPolls = false;
};

/// Whose widgets a helper's text field is made of.
enum class FieldToolkit {
    /// A Qt line edit, pasting as `FieldPasting` says.
    Qt,
    /// A GTK 3 text view, an editor of a process without Qt; it pastes as GTK does.
    Gtk,
    /// A GTK 3 one-line entry, likewise.
    GtkEntry,
    /// xterm as shipped, in a UTF-8 locale, with a shell reading a line through its line
    /// editor; its text is the last line entered (Return).
    Terminal,
    /// The same in xfce4-terminal, a VTE terminal.
    VteTerminal,
    /// The same in qterminal, a Qt terminal.
    QtTerminal,
    /// The same xterm in the C locale, which is not UTF-8.
    NonUtf8Terminal,
    /// The same in GNOME Terminal: a server of its own on the session bus shows the window.
    GnomeTerminal,
    /// The same in Konsole.
    Konsole,
    /// The same in MATE Terminal, another VTE terminal.
    MateTerminal,
    /// The same in st.
    St,
    /// The same in urxvt, which pastes the primary selection.
    Urxvt,
    /// The same in LXTerminal.
    LxTerminal,
    /// The same in Terminator, a Python program showing VTE.
    Terminator,
    /// The same in kitty, drawn through OpenGL.
    Kitty,
    /// The same in Tilix.
    Tilix,
    /// The same in Alacritty, drawn through OpenGL.
    Alacritty,
};

/// Whether `toolkit` is one of the terminals, whose text is the last line entered.
bool isTerminal(FieldToolkit toolkit);

class WindowHelper final {
public:
    /// Starts the helper and waits, turning the event loop, until its window is
    /// exposed; `windowId()` is 0 when it never was. With `textField` the window is
    /// a text field holding that text, pasting as `pasting` says.
    WindowHelper(const QString& windowClass, const QString& title,
                 const std::optional<QString>& textField = std::nullopt, const FieldPasting& pasting = {});
    /// A text field of `toolkit` holding `text` (a terminal's is empty). A terminal is
    /// started with `inheritedFiles` open files from descriptor 3 up, as a program started
    /// from one holding many files gets them.
    WindowHelper(FieldToolkit toolkit, const QString& windowClass, const QString& title, const QString& text,
                 int inheritedFiles = 0);
    ~WindowHelper();
    WindowHelper(const WindowHelper&) = delete;
    WindowHelper& operator=(const WindowHelper&) = delete;

    quintptr windowId() const { return m_windowId; }
    qint64 processId() const { return m_process.processId(); }
    /// The text field's text as the helper last reported it; reads what has
    /// arrived without waiting.
    QString text();
    /// Blocks this thread, handling none of its events, until the field's text is
    /// `expected`; false when it was not within `timeoutMs`.
    bool awaitTextBlocking(const QString& expected, int timeoutMs);
    /// Runs `act` once, at a turn of the event loop, when the helper reports holding
    /// its first paste.
    void whenPasteHeld(std::function<void()> act);
    /// From now on a held paste goes ahead as soon as the helper reports holding it,
    /// at a turn of the event loop.
    void releaseHeldPasteOnceHeld();
    /// A terminal's `iutf8` mode set as told, as `stty` sets it; false where it could not be.
    bool setTerminalUtf8(bool utf8) const;
    /// Ends the process at once (SIGKILL) and waits for it.
    void kill();
    /// Activates the window as a click would and waits, turning the event loop,
    /// until `workspace` names it frontmost; false when it never became so.
    bool bringToFront(hostkit::ApplicationWorkspace& workspace) const;

private:
    void start(const QString& program, const QStringList& arguments);
    void startTerminal(FieldToolkit terminal, const QString& windowClass, const QString& title, int inheritedFiles);

    QProcess m_process;
    /// What asks a terminal's server for the window, where a server shows it.
    QProcess m_launcher;
    QString m_windowClass;
    quintptr m_windowId = 0;
    QString m_text;
    /// Where a terminal's shell writes its window and the lines entered.
    std::unique_ptr<QTemporaryDir> m_terminalFolder;
    /// The terminal's line, as its shell names it.
    QByteArray m_terminalLine;
    bool m_holdsPaste = false;
    bool m_releaseWhenHeld = false;
    std::function<void()> m_whenHeld;
};

/// Whether the workspace's frontmost application is the one of `window`, asked once:
/// the answer may change between two asks.
bool isFrontmost(hostkit::ApplicationWorkspace& workspace, quintptr window);

/// Escape pressed and released through XTest on Qt's own display connection, as a
/// typed one arrives; the key poster knows no code for it (no stored shortcut has
/// Escape). False without an X display.
bool postEscapeThroughXTest();

/// The activation notices a workspace gives while this lives. A window manager
/// activates a new window on its own, so the notice of a switch may come at any
/// time after it: code that follows the notices (a key monitor emptying what it
/// collected) has seen the switch once `waitUntilLast` names the window.
class ActivationNotices final {
public:
    explicit ActivationNotices(hostkit::ApplicationWorkspace& workspace);
    ~ActivationNotices();
    ActivationNotices(const ActivationNotices&) = delete;
    ActivationNotices& operator=(const ActivationNotices&) = delete;

    /// Turns the event loop until the last notice names `window`; false when it
    /// never did.
    bool waitUntilLast(quintptr window);

private:
    hostkit::ApplicationWorkspace& m_workspace;
    quint64 m_token = 0;
    quintptr m_last = 0;
};

/// The client windows of the test display's window manager, bottom to top.
QList<quintptr> clientStackingOrder();

/// The window the window manager names active (`_NET_ACTIVE_WINDOW`); 0 for none.
quintptr activeWindow();

/// Asks the window manager to activate `window` on the user's behalf, as a pager or a
/// click on it does, which no focus-stealing rule turns down; false without a display.
bool activateForTheUser(quintptr window);

/// Waits, turning this process's event loop, until the window manager has handled a
/// request the test sends now: everything sent to it before, by any client (this
/// process's requests queued until now included), has been handled by then. False
/// when no answer came within `timeoutMs`.
bool windowManagerCaughtUp(int timeoutMs = 10'000);

/// Gives the keyboard to no window, as a window manager does for a moment on its way
/// from one window to the next; false without a display.
bool focusNowhere();

/// Holds the test display's window manager stopped (SIGSTOP) while it lives, as a
/// busy machine leaves it behind: what is sent to it waits until it goes on.
/// Stops nothing where the test script named no window manager's process.
class WindowManagerPause final {
public:
    WindowManagerPause();
    ~WindowManagerPause();
    WindowManagerPause(const WindowManagerPause&) = delete;
    WindowManagerPause& operator=(const WindowManagerPause&) = delete;

    bool isPaused() const { return m_process != 0; }

private:
    qint64 m_process = 0;
};

/// The client windows of the process `processId` (by `_NET_WM_PID`) that the window
/// manager manages, bottom to top: a window is listed once the manager took it on.
QList<quintptr> clientWindowsOf(qint64 processId);

/// The window owning the selection `name` (such as "_NET_SYSTEM_TRAY_S0"); 0 for none.
quintptr selectionOwner(const char* name);

/// The process (by `_NET_WM_PID`) of the innermost window at `point` (screen
/// coordinates) that names one, such as an icon a tray has docked; 0 for none.
qint64 processAt(QPoint point);

/// Moves the test display's core pointer to `point` (screen coordinates) and clicks
/// the left button there through XTest, as a user's click arrives; false without a display.
bool clickThroughXTest(QPoint point);

/// Clicks the left button through XTest at `local` in `widget`, placed where the X server
/// has its window now: this process may not yet have heard where the window manager put it.
/// The press waits until that point lies on the window itself; false if it never does.
bool clickOnWidget(const QWidget& widget, QPoint local);

/// Whether `lower` is below `upper` in the window manager's stacking order.
bool isStackedBelow(quintptr lower, quintptr upper);

/// The atom names in `window`'s `_NET_WM_STATE`, as the window manager keeps them.
QStringList windowStateNames(quintptr window);
/// `window`'s title (`_NET_WM_NAME`); empty when it has none.
QString windowTitle(quintptr window);
/// Sets `window`'s `_NET_WM_PID` to `processId`, as a window of a sandbox or of another
/// machine names a process this machine's numbers do not; false without a display.
bool claimProcess(quintptr window, quint32 processId);
/// `window`'s `_NET_WM_DESKTOP`; none when it has none.
std::optional<quint32> windowDesktop(quintptr window);

/// Whether the process `processId` shows a popup (a menu): an override-redirect
/// top-level window of its own, mapped.
bool hasOpenPopup(qint64 processId);

/// A tray at the screen's top right edge (trayer), for as long as this object lives.
class Tray final {
public:
    Tray();
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// Whether it came up: it owns the tray selection and the window manager took its window on.
    bool ready();

private:
    QProcess m_process;
};

} // namespace tovarine::test
