/*
 * Starts helper programs and real terminals that show a window, follows the text they receive, and
 * asks or drives the X server and window manager around them. Plain helpers print their window id
 * and then their text on standard output, while terminals run a shell script that reports through
 * files in a temporary folder. Most of the free functions open an X connection of their own for
 * one call, so they see the desktop as another client would and leave the toolkit's connection
 * alone. Requests are flushed or synced before that connection closes. Waits are bounded, and many
 * keep the event loop running.
 */
#include "support/WindowHelper.h"

#include "HostKit/ApplicationWorkspace.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QStyleHints>
#include <QtMath>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <memory>

namespace tovarine::test {

// Turns the options into the helper's command line. The pasting options matter only together with
// a text field; without one they are ignored.
WindowHelper::WindowHelper(const QString& windowClass, const QString& title, const std::optional<QString>& textField,
                           const FieldPasting& pasting)
    : m_windowClass(windowClass)
    , m_text(textField.value_or(QString()))
{
    QStringList arguments{windowClass, title};
    if (textField) {
        arguments << QStringLiteral("--text-field") << *textField;
        if (pasting.afterMs)
            arguments << QStringLiteral("--paste-after") << QString::number(*pasting.afterMs);
        if (pasting.firstAfterMs)
            arguments << QStringLiteral("--first-paste-after") << QString::number(*pasting.firstAfterMs);
        if (pasting.throughOwnConnection)
            arguments << QStringLiteral("--paste-through-own-connection");
        if (pasting.throughChild)
            arguments << QStringLiteral("--paste-through-child") << QStringLiteral(TOVARINE_X11_HELPER);
        if (pasting.holdsFirst)
            arguments << QStringLiteral("--hold-first-paste");
        if (pasting.servesTerminal)
            arguments << QStringLiteral("--serves-terminal");
        if (pasting.mapsTerminalWidget)
            arguments << QStringLiteral("--maps-terminal-widget");
        if (pasting.childPollsEveryMs)
            arguments << QStringLiteral("--child-polls") << QString::number(*pasting.childPollsEveryMs)
                      << QStringLiteral(TOVARINE_X11_HELPER);
        if (pasting.shellLoopPolls)
            arguments << QStringLiteral("--shell-loop-polls") << QStringLiteral(TOVARINE_X11_HELPER);
    }
    start(QStringLiteral(TOVARINE_WINDOW_HELPER), arguments);
}

// Picks the program by toolkit. A toolkit that is neither a terminal nor one of the two GTK kinds
// gets the same helper as the other constructor. Terminals take no initial text, and
// inheritedFiles has an effect on them alone.
WindowHelper::WindowHelper(FieldToolkit toolkit, const QString& windowClass, const QString& title, const QString& text,
                           int inheritedFiles)
    : m_windowClass(windowClass)
    , m_text(text)
{
    if (isTerminal(toolkit))
        startTerminal(toolkit, windowClass, title, inheritedFiles);
    else if (toolkit == FieldToolkit::Gtk)
        start(QStringLiteral(TOVARINE_GTK_EDITOR_HELPER), {windowClass, title, text});
    else if (toolkit == FieldToolkit::GtkEntry)
        start(QStringLiteral(TOVARINE_GTK_EDITOR_HELPER), {windowClass, title, text, QStringLiteral("--entry")});
    else
        start(QStringLiteral(TOVARINE_WINDOW_HELPER), {windowClass, title, QStringLiteral("--text-field"), text});
}

// Expects the window id, in decimal, as the first line of output. If the program ends or stays
// silent for 30 s, m_windowId is left as it was, so callers have to check it.
void WindowHelper::start(const QString& program, const QStringList& arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    (void)QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                          30000);
    if (m_process.canReadLine())
        m_windowId = m_process.readLine().trimmed().toULongLong();
}

// Works in stages: write the shell script, prepare the environment, launch the terminal, learn its
// tty, wait for the line editor, then find the window. A stage that fails ends the setup without
// setting m_windowId.
void WindowHelper::startTerminal(FieldToolkit terminal, const QString& windowClass, const QString& title,
                                 int inheritedFiles)
{
    m_terminalFolder = std::make_unique<QTemporaryDir>();
    // Bash's own line editor; each line entered is written out whole.
    const QString script = m_terminalFolder->filePath(QStringLiteral("shell.sh"));
    QFile shell(script);
    // The tty's name goes to a side file that is then renamed, so the wait for "window" further
    // down cannot find a file that is still empty. The loop appends each entered line to "lines",
    // which text() reads.
    if (!shell.open(QIODevice::WriteOnly) ||
        shell.write("printf '%s\\n' \"$(tty)\" > \"$1/window.new\" && mv \"$1/window.new\" \"$1/window\"\n"
                    "while IFS= read -e -r line; do printf '%s\\n' \"$line\" >> \"$1/lines\"; done\n") < 0)
        return;
    // Closed before the launch, so the buffered script is on disk when bash opens it.
    shell.close();
    const QStringList command{QStringLiteral("bash"), QStringLiteral("--norc"), QStringLiteral("--noprofile"), script,
                              m_terminalFolder->path()};
    // Each terminal as shipped: its settings start from nothing, in a folder of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_terminalFolder->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_terminalFolder->filePath(QStringLiteral("cache")));
    // LC_ALL and LC_CTYPE override LANG, so they have to go for the LANG set next to decide the
    // character encoding.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"),
                       terminal == FieldToolkit::NonUtf8Terminal ? QStringLiteral("C") : QStringLiteral("C.UTF-8"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto startProgram = [this, inheritedFiles](const QString& program, const QStringList& arguments) {
        // Without extra files the program is started directly; otherwise perl opens them and then
        // execs the program. Because exec keeps the process, processId() is the terminal's in both
        // cases, which the window search below relies on.
        if (inheritedFiles <= 0) {
            m_process.start(program, arguments);
            return;
        }
        // Perl keeps the files it opens across exec once told to, and opens each at the lowest free descriptor.
        m_process.start(QStringLiteral("perl"),
                        QStringList{QStringLiteral("-e"),
                                    QStringLiteral("$^F = 1 << 30; my @held; for (1 .. shift) { open(my $file, '<', "
                                                   "'/dev/null') or die; push @held, $file } exec { $ARGV[0] } @ARGV "
                                                   "or die"),
                                    QString::number(inheritedFiles), program} +
                            arguments);
    };
    if (terminal == FieldToolkit::GnomeTerminal) {
        // Its server, started here rather than by the bus, shows the window; the
        // launcher asks it once it owns its name.
        static int started = 0;
        // The process id and the counter keep the names of parallel and repeated terminals apart,
        // as in "org.tovarine.TestTerminal.p4242n1". The letters are needed because a part of a
        // D-Bus name may not start with a digit.
        const QString application =
            QStringLiteral("org.tovarine.TestTerminal.p%1n%2").arg(QCoreApplication::applicationPid()).arg(++started);
        startProgram(QStringLiteral("/usr/libexec/gnome-terminal-server"), {QStringLiteral("--app-id"), application});
        m_launcher.setProcessEnvironment(environment);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The argument after the script becomes $0, here the application id, and the rest becomes
        // "$@", the command to run in the terminal. If the name does not appear on the bus within
        // 30 s, gnome-terminal is not started.
        m_launcher.start(QStringLiteral("sh"),
                         QStringList{QStringLiteral("-c"),
                                     QStringLiteral("gdbus wait --session --timeout 30 \"$0\" && exec gnome-terminal "
                                                    "--app-id \"$0\" -- \"$@\""),
                                     application} +
                             command);
    } else if (terminal == FieldToolkit::Konsole) {
        // No title is passed here, so the window is later recognised by its process, not by what
        // it is called.
        startProgram(QStringLiteral("konsole"), QStringList{QStringLiteral("-e")} + command);
    } else if (terminal == FieldToolkit::MateTerminal) {
        startProgram(
            QStringLiteral("mate-terminal"),
            QStringList{QStringLiteral("--disable-factory"), QStringLiteral("--title=") + title, QStringLiteral("-x")} +
                command);
    } else if (terminal == FieldToolkit::St) {
        startProgram(QStringLiteral("stterm"),
                     QStringList{QStringLiteral("-t"), title, QStringLiteral("-e")} + command);
    } else if (terminal == FieldToolkit::Urxvt) {
        startProgram(QStringLiteral("urxvt"),
                     QStringList{QStringLiteral("-title"), title, QStringLiteral("-e")} + command);
    } else if (terminal == FieldToolkit::LxTerminal) {
        // Its own process, not a window of another test's LXTerminal.
        startProgram(
            QStringLiteral("lxterminal"),
            QStringList{QStringLiteral("--no-remote"), QStringLiteral("--title=") + title, QStringLiteral("-e")} +
                command);
    } else if (terminal == FieldToolkit::Terminator) {
        // Off the session bus, where another test's Terminator would take the window.
        startProgram(
            QStringLiteral("terminator"),
            QStringList{QStringLiteral("--no-dbus"), QStringLiteral("--title=") + title, QStringLiteral("-x")} +
                command);
    } else if (terminal == FieldToolkit::Kitty) {
        startProgram(QStringLiteral("kitty"), QStringList{QStringLiteral("--title"), title} + command);
    } else if (terminal == FieldToolkit::Tilix) {
        // A process of its own rather than a window of the session's Tilix.
        startProgram(QStringLiteral("tilix"), QStringList{QStringLiteral("--new-process"),
                                                          QStringLiteral("--title=") + title, QStringLiteral("-x")} +
                                                  command);
    } else if (terminal == FieldToolkit::Alacritty) {
        startProgram(QStringLiteral("alacritty"),
                     QStringList{QStringLiteral("--title"), title, QStringLiteral("-e")} + command);
    } else if (terminal == FieldToolkit::VteTerminal) {
        // Its own process, not a window of another test's terminal server.
        startProgram(
            QStringLiteral("xfce4-terminal"),
            QStringList{QStringLiteral("--disable-server"), QStringLiteral("--title=") + title, QStringLiteral("-x")} +
                command);
    } else if (terminal == FieldToolkit::QtTerminal) {
        startProgram(QStringLiteral("qterminal"), QStringList{QStringLiteral("-e")} + command);
    } else {
        // Of the terminals here, xterm is the one that is given the window class, so that others
        // keep their own; bringToFront allows for that.
        startProgram(QStringLiteral("xterm"), QStringList{QStringLiteral("-class"), windowClass,
                                                          QStringLiteral("-title"), title, QStringLiteral("-e")} +
                                                  command);
    }
    // The file appears once the script runs inside the terminal, which shows that terminal and
    // shell are both up. The wait also ends early if the terminal's process dies.
    QFile window(m_terminalFolder->filePath(QStringLiteral("window")));
    (void)QTest::qWaitFor([&] { return window.exists() || m_process.state() == QProcess::NotRunning; }, 30000);
    if (!window.open(QIODevice::ReadOnly))
        return;
    const QByteArray tty = window.readAll().trimmed();
    // Kept so that setTerminalUtf8 can open the same terminal line later.
    m_terminalLine = tty;
    // Ready once the line editor has the terminal: before, the system would edit the line.
    const int line = ::open(tty.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return;
    const bool editing = QTest::qWaitFor(
        [&] {
            termios modes{};
            // Bash's line editor switches canonical mode off while it reads a line, so a cleared
            // ICANON means that it is waiting for input.
            return tcgetattr(line, &modes) == 0 && !(modes.c_lflag & ICANON);
        },
        30000);
    ::close(line);
    // Not every terminal tells its shell its window: the terminal's process shows one.
    QList<quintptr> windows;
    // The lambda stores the list it tests, so the windows found by the last check are there after
    // the wait.
    if (editing)
        (void)QTest::qWaitFor([&] { return !(windows = clientWindowsOf(m_process.processId())).isEmpty(); }, 30000);
    if (!windows.isEmpty())
        m_windowId = windows.constFirst();
}

WindowHelper::~WindowHelper()
{
    kill();
}

// Reads whatever has arrived since the last call and returns the latest known text. It also drives
// the held-paste handling, so that moves forward only when something calls this.
QString WindowHelper::text()
{
    if (m_terminalFolder) {
        QFile lines(m_terminalFolder->filePath(QStringLiteral("lines")));
        if (lines.open(QIODevice::ReadOnly)) {
            // "a\nb\n" splits into "a", "b" and "", and the element before the last is "b". For
            // "a\nb" it is "a", as "b" is not finished yet. With no newline at all there is one
            // element and the earlier text stays.
            const QList<QByteArray> entered = lines.readAll().split('\n');
            // The last element follows the last newline: a line still being written.
            if (entered.size() > 1)
                m_text = QString::fromUtf8(entered[entered.size() - 2]);
        }
        return m_text;
    }
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        // The helper's lines are either the bare word "held" or a JSON array whose first element
        // is the text. JSON escapes line breaks, so a text of several lines still arrives as one.
        if (line == "held")
            m_holdsPaste = true;
        else
            m_text = QJsonDocument::fromJson(line).array().at(0).toString();
    }
    // The action is taken out before it runs, so it happens once even if it calls text() itself.
    // It runs ahead of the release below, while the paste is still held.
    if (m_holdsPaste && m_whenHeld)
        std::exchange(m_whenHeld, nullptr)();
    if (m_holdsPaste && m_releaseWhenHeld) {
        // Cleared so that a later paste has to be reported as held again. m_releaseWhenHeld stays
        // set, so later ones are released as well.
        m_holdsPaste = false;
        m_process.write("r");
    }
    return m_text;
}

// Blocks on the helper's output without running this thread's event loop, unlike the qWaitFor
// waits elsewhere. Gives up when the time is over or no more output can come, for instance because
// the helper has ended.
bool WindowHelper::awaitTextBlocking(const QString& expected, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (text() != expected) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

void WindowHelper::whenPasteHeld(std::function<void()> act)
{
    m_whenHeld = std::move(act);
    // Output that arrives later is read as it comes in; the direct call below covers a "held" that
    // is already waiting, for which no new signal would be sent.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { text(); });
    text();
}

// Works like whenPasteHeld, but with a standing order: text() answers a held paste by writing "r"
// to the helper. If the paste is already held, it is released within this call.
void WindowHelper::releaseHeldPasteOnceHeld()
{
    m_releaseWhenHeld = true;
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { text(); });
    text();
}

// Switches the terminal line's own UTF-8 flag, which tells the kernel how many bytes one erased
// character takes. Returns false for a helper that is not a terminal or whose tty never became
// known.
bool WindowHelper::setTerminalUtf8(bool utf8) const
{
    const int line =
        m_terminalLine.isEmpty() ? -1 : ::open(m_terminalLine.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return false;
    termios modes{};
    bool set = tcgetattr(line, &modes) == 0;
    modes.c_iflag = utf8 ? modes.c_iflag | IUTF8 : modes.c_iflag & ~tcflag_t(IUTF8);
    // The changed modes are written back only if they were read successfully; otherwise the zeroed
    // structure would wipe the line's settings.
    set = set && tcsetattr(line, TCSANOW, &modes) == 0;
    ::close(line);
    return set;
}

// Activates the application entry that has both this class and this window id, since other tests
// may show windows of the same class. The result reflects what the workspace reports within 10 s,
// not whether the request was made.
bool WindowHelper::bringToFront(hostkit::ApplicationWorkspace& workspace) const
{
    bool asked = false;
    for (const hostkit::RunningApplicationPtr& application : workspace.runningApplications(m_windowClass)) {
        if (application->windowId() == m_windowId) {
            application->activate();
            asked = true;
        }
    }
    // A terminal that names its own class: asked as a click would.
    if (!asked && m_terminalFolder)
        activateForTheUser(m_windowId);
    return QTest::qWaitFor([&] { return isFrontmost(workspace, m_windowId); }, 10000);
}

bool isFrontmost(hostkit::ApplicationWorkspace& workspace, quintptr window)
{
    const hostkit::RunningApplicationPtr frontmost = workspace.frontmostApplication();
    return frontmost && frontmost->windowId() == window;
}

// The observer captures this, so the destructor has to remove it before the object goes. A notice
// without an active application is stored as window 0.
ActivationNotices::ActivationNotices(hostkit::ApplicationWorkspace& workspace)
    : m_workspace(workspace)
    , m_token(workspace.addActivationObserver(
          [this](const hostkit::RunningApplicationPtr& active) { m_last = active ? active->windowId() : 0; }))
{
}

ActivationNotices::~ActivationNotices()
{
    m_workspace.removeActivationObserver(m_token);
}

// Compares the latest notice only: a window that was activated and then lost its place to another
// before the check does not count.
bool ActivationNotices::waitUntilLast(quintptr window)
{
    return QTest::qWaitFor([&] { return m_last == window; }, 10000);
}

// Uses the application's own X connection and returns false if there is no QGuiApplication or it
// does not run on X11. XTest events go through the server like real keys, so the key reaches
// whichever window has the focus.
bool postEscapeThroughXTest()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    // The release is part of the post: without it the server would regard Escape as still held
    // down.
    const bool posted =
        XTestFakeKeyEvent(display, escape, True, CurrentTime) && XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XFlush(display);
    return posted;
}

// The launcher goes first, so that it cannot go on waiting for, or asking, a server that is being
// killed. Waiting after each kill reaps the process. Calling this again, as the destructor does,
// finds nothing running and returns.
void WindowHelper::kill()
{
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.kill();
        m_launcher.waitForFinished(30000);
    }
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

// Reads the list the window manager keeps on the root window, ordered from bottom to top. An empty
// list can also mean that there is no display or no window manager that sets the property.
QList<quintptr> clientStackingOrder()
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    QList<quintptr> order;
    if (!display)
        return order;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom stacking = XInternAtom(display.get(), "_NET_CLIENT_LIST_STACKING", False);
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), stacking, 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Xlib delivers 32-bit property items as unsigned long, which is 8 bytes on 64-bit Linux;
        // reading them as 32-bit integers would give wrong ids.
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            order.append(windows[i]);
    }
    if (data)
        XFree(data);
    return order;
}

// Returns 0 if the display cannot be opened or the property is missing, and also when the window
// manager itself reports that no window is active.
quintptr activeWindow()
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    quintptr window = 0;
    const Atom active = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32 && count == 1)
        window = *reinterpret_cast<const unsigned long*>(data);
    if (data)
        XFree(data);
    return window;
}

// Asks the window manager for activation instead of setting the focus itself. True means that the
// message was sent; whether the window comes to the front has to be checked separately.
bool activateForTheUser(quintptr window)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source indication 2: a pager, that is the user.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root window with these two masks, so the message must be sent
    // with them to be delivered.
    const Status sent = XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Makes sure the server has processed the request before the connection closes.
    XSync(display.get(), False);
    return sent != 0;
}

// With the focus set to None the server discards key presses until some client sets a focus again.
bool focusNowhere()
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    XSetInputFocus(display.get(), None, RevertToNone, CurrentTime);
    XSync(display.get(), False);
    return true;
}

// Stops the window manager for the lifetime of the object, so a test can act while requests to it
// pile up. Without a usable process id in the environment it does nothing.
WindowManagerPause::WindowManagerPause()
{
    bool known = false;
    const qint64 process = qEnvironmentVariableIntValue("TOVARINE_TEST_WM_PID", &known);
    // The check for > 0 matters because kill() treats 0 and negative numbers as process groups.
    // m_process is set only after a successful stop, so the destructor resumes just what was
    // stopped here.
    if (known && process > 0 && ::kill(pid_t(process), SIGSTOP) == 0)
        m_process = process;
}

WindowManagerPause::~WindowManagerPause()
{
    if (m_process != 0)
        ::kill(pid_t(m_process), SIGCONT);
}

// Uses a request with a visible reply as a marker: once the reply is there, the window manager has
// also handled what reached it earlier. Returns false if no reply comes in time, as with a window
// manager that does not support the request.
bool windowManagerCaughtUp(int timeoutMs)
{
    // Whatever this process has queued goes out first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    // The window manager answers a frame-extents request on an unmapped window of
    // ours by setting that property, in turn with everything else it was sent.
    const Window root = DefaultRootWindow(display.get());
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // The marker is never mapped, so it does not show on screen or in the client list. Its event
    // mask is set at creation, before the request goes out, so the answer cannot slip past.
    const Window marker = XCreateWindow(display.get(), root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                        CWEventMask, &attributes);
    const Atom extents = XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = marker;
    request.xclient.message_type = XInternAtom(display.get(), "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display.get());
    bool answered = false;
    QDeadlineTimer deadline(timeoutMs);
    while (!answered && !deadline.hasExpired()) {
        XEvent event{};
        // Other properties may change on the marker too, so the queue is searched until the frame
        // extents turn up.
        while (!answered && XCheckTypedWindowEvent(display.get(), marker, PropertyNotify, &event))
            answered = event.xproperty.atom == extents;
        if (!answered)
            QTest::qWait(5);
    }
    XDestroyWindow(display.get(), marker);
    XSync(display.get(), False);
    return answered;
}

// Takes root window coordinates in device pixels. The pointer is moved first because a button
// event has no position of its own and lands wherever the pointer is.
bool clickThroughXTest(QPoint point)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    const bool clicked = XTestFakeMotionEvent(display.get(), -1, point.x(), point.y(), CurrentTime) &&
                         XTestFakeButtonEvent(display.get(), Button1, True, CurrentTime) &&
                         XTestFakeButtonEvent(display.get(), Button1, False, CurrentTime);
    XSync(display.get(), False);
    return clicked;
}

namespace {

/// The mapped windows that hold `point` (screen coordinates), from the root's child down
/// to the innermost.
QList<Window> windowsAt(Display* display, QPoint point)
{
    const Window root = DefaultRootWindow(display);
    QList<Window> windows;
    Window window = root;
    // Each round steps from a window to its child under the point and ends at one without such a
    // child. The cap of 32 levels keeps the loop finite even if windows are rearranged meanwhile.
    for (int depth = 0; depth < 32; ++depth) {
        Window child = 0;
        int x = 0;
        int y = 0;
        if (!XTranslateCoordinates(display, root, window, point.x(), point.y(), &x, &y, &child) || child == 0)
            break;
        window = child;
        windows.append(window);
    }
    return windows;
}

/// Sees the toolkit handle a mouse move to `point` (screen coordinates, device pixels).
class MoveWatcher final : public QObject {
public:
    MoveWatcher(QPoint point, qreal ratio)
        : m_point(point)
        , m_ratio(ratio)
    {
        // Filtering on the application catches the move whichever window or widget receives it.
        qApp->installEventFilter(this);
    }
    ~MoveWatcher() override { qApp->removeEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            // Qt reports logical positions, so they are scaled back before comparing. At a ratio
            // of 1.5, a logical x of 200.67 becomes about 301. The tolerance of one pixel absorbs
            // the rounding on the way.
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition() * m_ratio;
            if (qAbs(at.x() - m_point.x()) < 1 && qAbs(at.y() - m_point.y()) < 1)
                m_seen = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPoint m_point;
    qreal m_ratio;
    bool m_seen = false;
};

/// The toolkit takes a press within the double-click distance of its last press, and
/// within the interval, as that click's second: the widget gets a double click, not a
/// press. The last press may be another test's at this very spot a moment ago. A move
/// further away than that distance, once the toolkit has handled it, makes the next
/// press a press of its own. The move stays on `target` so the toolkit hears of it.
bool toolkitTookAMoveAside(Display* display, const QWidget& top, Window target, QPoint point)
{
    const qreal ratio = top.devicePixelRatioF();
    // The distance is in logical pixels, so it is scaled and rounded up. With a distance of 5 and
    // a ratio of 1.25, (5 + 1) * 1.25 = 7.5 gives 8 device pixels.
    const int away = qCeil((QGuiApplication::styleHints()->mouseDoubleClickDistance() + 1) * ratio);
    Window root = 0;
    Window child = 0;
    int pointerX = 0;
    int pointerY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &pointerX, &pointerY, &windowX, &windowY, &mask);
    // Tries left, right, below and above, and uses the first spot that lies on the target window.
    // Near a window's left edge, for example, the step to the left is skipped.
    for (const QPoint step : {QPoint(-away, 0), QPoint(away, 0), QPoint(0, away), QPoint(0, -away)}) {
        const QPoint aside = point + step;
        // A move to where the pointer already is sends the toolkit nothing.
        if (aside == QPoint(pointerX, pointerY) || !windowsAt(display, aside).contains(target))
            continue;
        // Installed before the move is sent, so the move cannot be handled unseen.
        const MoveWatcher watcher(aside, ratio);
        XTestFakeMotionEvent(display, -1, aside.x(), aside.y(), CurrentTime);
        XFlush(display);
        // Waited for, not only sent first: the toolkit folds a move into the next one.
        if (QTest::qWaitFor([&watcher] { return watcher.seen(); }, 10'000))
            return true;
        qWarning("clickOnWidget: the toolkit never handled the move to (%d, %d)", aside.x(), aside.y());
        return false;
    }
    // A window too small to move aside in: the click goes as it is.
    return true;
}

} // namespace

// Sends a real click through the X server to a point given in the widget's own coordinates. True
// means that the events were sent; the widget handles them when the event loop next runs.
bool clickOnWidget(const QWidget& widget, QPoint local)
{
    const QWidget* top = widget.window();
    // From widget to window coordinates, then to device pixels: local (10, 20) in a widget at (30,
    // 40) with a ratio of 2 gives (80, 120).
    const QPoint inTop = widget.mapTo(top, local) * top->devicePixelRatioF();
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    const Window target = Window(top->winId());
    // The window manager may still be moving the window (one placed again once framed):
    // the press goes only once the point lies on the window itself, not on a frame or
    // a window laid over it.
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        int x = 0;
        int y = 0;
        Window child = 0;
        // Translated again in each round, since the window may have moved since the last one.
        if (!XTranslateCoordinates(display.get(), target, DefaultRootWindow(display.get()), inTop.x(), inTop.y(), &x,
                                   &y, &child))
            return false;
        if (windowsAt(display.get(), QPoint(x, y)).contains(target)) {
            if (!toolkitTookAMoveAside(display.get(), *top, target, QPoint(x, y)))
                return false;
            // The click moves the pointer back from the spot aside to the point itself before
            // pressing.
            return clickThroughXTest(QPoint(x, y));
        }
        if (deadline.hasExpired()) {
            qWarning("clickOnWidget: (%d, %d) lies on no part of window 0x%lx", x, y, target);
            return false;
        }
        QTest::qWait(5);
    }
}

// A window missing from the list has index -1, so the answer is false if either is unknown, not
// only if the order is the other way round.
bool isStackedBelow(quintptr lower, quintptr upper)
{
    const QList<quintptr> order = clientStackingOrder();
    const qsizetype lowerAt = order.indexOf(lower);
    const qsizetype upperAt = order.indexOf(upper);
    return lowerAt >= 0 && upperAt >= 0 && lowerAt < upperAt;
}

namespace {

/// The 32-bit items of `window`'s property `name`.
QList<unsigned long> cardinalProperty(Display* display, quintptr window, const char* name, Atom type)
{
    QList<unsigned long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 items. If the property is missing or has another type than asked for, no
    // items are returned and the list stays empty.
    if (XGetWindowProperty(display, Window(window), XInternAtom(display, name, False), 0, 64, False, type, &actualType,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

// The state property holds atoms, so each is looked up by name, giving for instance
// "_NET_WM_STATE_ABOVE". No state set and no display both give an empty list.
QStringList windowStateNames(quintptr window)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    QStringList names;
    if (!display)
        return names;
    for (const unsigned long atom : cardinalProperty(display.get(), window, "_NET_WM_STATE", XA_ATOM)) {
        if (char* name = XGetAtomName(display.get(), Atom(atom))) {
            names.append(QString::fromLatin1(name));
            XFree(name);
        }
    }
    return names;
}

QString windowTitle(quintptr window)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display || !window)
        return {};
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length counts units of 4 bytes, so 256 reads up to 1024 bytes of title. With format 8,
    // count is the number of bytes, which is what fromUtf8 needs.
    if (XGetWindowProperty(display.get(), Window(window), XInternAtom(display.get(), "_NET_WM_NAME", False), 0, 256,
                           False, XInternAtom(display.get(), "UTF8_STRING", False), &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return title;
}

// Overwrites the process id that a window states about itself, the same property by which
// clientWindowsOf, processAt and hasOpenPopup assign windows to processes.
bool claimProcess(quintptr window, quint32 processId)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display || !window)
        return false;
    // Widened on purpose: for format 32 Xlib reads an unsigned long from this address, and a
    // quint32 would be too short on 64-bit systems.
    const unsigned long value = processId;
    XChangeProperty(display.get(), Window(window), XInternAtom(display.get(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display.get(), False);
    return true;
}

std::optional<quint32> windowDesktop(quintptr window)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return std::nullopt;
    const QList<unsigned long> values = cardinalProperty(display.get(), window, "_NET_WM_DESKTOP", XA_CARDINAL);
    if (values.isEmpty())
        return std::nullopt;
    // The value for "on all desktops" is 0xFFFFFFFF, which fits quint32 and is passed on as such.
    return quint32(values.first());
}

// Looks through the root window's children because popups are override-redirect: the window
// manager does not manage them, so they are missing from its client list. Only a viewable one that
// states the given process id counts.
bool hasOpenPopup(qint64 processId)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display.get(), children[i], &attributes) || !attributes.override_redirect ||
            attributes.map_state != IsViewable)
            continue;
        const QList<unsigned long> pid = cardinalProperty(display.get(), children[i], "_NET_WM_PID", XA_CARDINAL);
        found = !pid.isEmpty() && qint64(pid.first()) == processId;
    }
    if (children)
        XFree(children);
    return found;
}

// The non-terminals are listed by name, so a new FieldToolkit value counts as a terminal until it
// is added here.
bool isTerminal(FieldToolkit toolkit)
{
    switch (toolkit) {
    case FieldToolkit::Qt:
    case FieldToolkit::Gtk:
    case FieldToolkit::GtkEntry:
        return false;
    default:
        return true;
    }
}

// Keeps the stacking order from bottom to top, so the first entry is the lowest window. Windows
// that do not state a process id are left out.
QList<quintptr> clientWindowsOf(qint64 processId)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    QList<quintptr> windows;
    if (!display)
        return windows;
    for (const quintptr window : clientStackingOrder()) {
        const QList<unsigned long> pid = cardinalProperty(display.get(), window, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.isEmpty() && qint64(pid.first()) == processId)
            windows.append(window);
    }
    return windows;
}

// Returns 0 both when nobody owns the selection and when the display cannot be opened.
quintptr selectionOwner(const char* name)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    return display ? XGetSelectionOwner(display.get(), XInternAtom(display.get(), name, False)) : 0;
}

// The list runs from the outermost window inwards and each id found replaces the one before, so
// the innermost wins. A frame without an id around a client that states 4242 gives 4242; if none
// states one, the result is 0.
qint64 processAt(QPoint point)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return 0;
    qint64 process = 0;
    for (const Window window : windowsAt(display.get(), point)) {
        const QList<unsigned long> pid = cardinalProperty(display.get(), window, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.isEmpty())
            process = qint64(pid.first());
    }
    return process;
}

Tray::Tray()
{
    m_process.start(QStandardPaths::findExecutable(QStringLiteral("trayer")),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                     QStringLiteral("--widthtype"), QStringLiteral("request")});
}

// Asks the tray to quit first, so it can give up its selection and windows in order, and kills it
// only if it is still running after 5 s.
Tray::~Tray()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool Tray::ready()
{
    const auto up = [this] {
        // Both parts are needed: the selection alone could belong to another tray, and a window
        // alone does not show that this one accepts icons yet. S0 stands for screen 0.
        return selectionOwner("_NET_SYSTEM_TRAY_S0") != 0 && !clientWindowsOf(m_process.processId()).isEmpty();
    };
    return m_process.waitForStarted() && QTest::qWaitFor(up, 30'000);
}

} // namespace tovarine::test
