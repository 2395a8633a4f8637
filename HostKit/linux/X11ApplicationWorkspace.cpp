#include "HostKit/ApplicationWorkspace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/DesktopEntries.h"
#include "HostKit/linux/X11Handles.h"

#include <X11/Xatom.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>
#include <utility>

namespace tovarine::hostkit {

namespace {

using x11::X11ErrorTrap;

// Bounds of what one property read may bring in (in 32-bit units).
constexpr long kMaxTextLongs = 1024;
constexpr long kMaxClientLongs = 4096;

/// One connection of our own, shared by the workspace and every handle it gave out.
struct X11Session {
    x11::DisplayPtr display;
    Window root = 0;
    Atom activeWindow = 0;
    Atom clientList = 0;
    Atom wmPid = 0;
    Atom wmName = 0;
    Atom utf8String = 0;
    Atom clientLeader = 0;
    Atom clipboard = 0;
    /// What a window claims as its application's id, in the order they are believed.
    Atom applicationIdClaims[2] = {};
    /// The bits of a resource id that a client numbers its own resources with; the
    /// rest names the client, the same for every window it made.
    unsigned long resourceIdMask = 0;
    QString ownIdentifier;
    QByteArray hostName;
    DesktopEntries entries;

    /// Set by the workspace: reads events that replies pulled into Xlib's queue.
    std::function<void()> drainLater;

    /// Replies read for our own requests can pull events into Xlib's queue without
    /// the socket waking anyone: every public call ends by looking at that queue.
    struct QueueCheck {
        const X11Session& session;
        ~QueueCheck()
        {
            if (XQLength(session.display.get()) > 0 && session.drainLater)
                session.drainLater();
        }
    };

    Window currentActiveWindow() const
    {
        return x11::firstCardinal(x11::readProperty(display.get(), root, activeWindow, XA_WINDOW, 1));
    }

    /// The managed top-level windows, in the window manager's order.
    QList<Window> clientWindows() const
    {
        const x11::Property clients = x11::readProperty(display.get(), root, clientList, XA_WINDOW, kMaxClientLongs);
        QList<Window> windows;
        if (clients.isEmpty() || clients.format != 32)
            return windows;
        const auto* ids = reinterpret_cast<const unsigned long*>(clients.data.get());
        windows = QList<Window>(ids, ids + clients.count);
        return windows;
    }
};

QString textOf(const x11::Property& property, Atom utf8String)
{
    if (property.isEmpty() || property.format != 8)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(property.data.get());
    const auto length = static_cast<qsizetype>(property.count);
    if (property.type == utf8String)
        return QString::fromUtf8(bytes, length);
    if (property.type == XA_STRING)
        return QString::fromLatin1(bytes, length);
    return QString::fromLocal8Bit(bytes, length);
}

/// What a window says about itself, read once: a window's class and process do not change.
struct WindowFacts {
    qint64 processIdentifier = 0;
    bool isLocal = false;
    QString windowClass;
    QString windowName;
};

class X11RunningApplication final : public RunningApplication {
public:
    X11RunningApplication(std::shared_ptr<X11Session> session, Window window, WindowFacts facts,
                          std::optional<QString> identifier, std::optional<QString> name)
        : m_session(std::move(session))
        , m_window(window)
        , m_facts(std::move(facts))
        , m_identifier(std::move(identifier))
        , m_name(std::move(name))
    {
    }

    std::optional<QString> identifier() const override { return m_identifier; }
    std::optional<QString> localizedName() const override { return m_name; }
    QString windowClass() const override { return m_facts.windowClass; }
    QString windowName() const override { return m_facts.windowName; }
    qint64 processIdentifier() const override { return m_facts.processIdentifier; }
    quintptr windowId() const override { return m_window; }

    bool isTerminated() const override
    {
        const X11Session::QueueCheck check{*m_session};
        if (!windowExists())
            return true;
        // A process number means something only on the machine that named it.
        if (m_facts.isLocal && m_facts.processIdentifier > 0 &&
            ::kill(static_cast<pid_t>(m_facts.processIdentifier), 0) != 0 && errno == ESRCH)
            return true;
        return false;
    }

    bool isActive() const override
    {
        const X11Session::QueueCheck check{*m_session};
        // The window manager may name a destroyed window for a moment.
        return m_session->currentActiveWindow() == m_window && windowExists();
    }

    bool activate() override
    {
        const X11Session::QueueCheck check{*m_session};
        if (!windowExists())
            return false;
        Display* display = m_session->display.get();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_session->activeWindow;
        event.xclient.format = 32;
        // Source indication 2: asked for on the user's behalf, which window
        // managers honour without their focus-stealing checks.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        const Status sent =
            XSendEvent(display, m_session->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
        return sent != 0;
    }

private:
    bool windowExists() const
    {
        Display* display = m_session->display.get();
        X11ErrorTrap trap(display);
        XWindowAttributes attributes{};
        const Status status = XGetWindowAttributes(display, m_window, &attributes);
        return !trap.failed() && status != 0;
    }

    const std::shared_ptr<X11Session> m_session;
    const Window m_window;
    const WindowFacts m_facts;
    const std::optional<QString> m_identifier;
    const std::optional<QString> m_name;
};

class X11ApplicationWorkspace final : public ApplicationWorkspace {
public:
    explicit X11ApplicationWorkspace(std::shared_ptr<X11Session> session)
        : m_session(std::move(session))
        , m_notifier(ConnectionNumber(m_session->display.get()), QSocketNotifier::Read)
    {
        Display* display = m_session->display.get();
        XSelectInput(display, m_session->root, PropertyChangeMask);
        noteActiveWindow(m_session->currentActiveWindow());
        XFlush(display);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_context, [this] { onEvents(); });
        m_session->drainLater = [this] {
            if (!std::exchange(m_drainPosted, true))
                QMetaObject::invokeMethod(
                    &m_context, [this] { onEvents(); }, Qt::QueuedConnection);
        };
    }

    ~X11ApplicationWorkspace() override { m_session->drainLater = nullptr; }

    RunningApplicationPtr frontmostApplication() override
    {
        const X11Session::QueueCheck check{*m_session};
        const Window window = m_session->currentActiveWindow();
        return window == 0 ? nullptr : applicationFor(window);
    }

    QList<RunningApplicationPtr> runningApplications(const QString& identifier) override
    {
        const X11Session::QueueCheck check{*m_session};
        QList<RunningApplicationPtr> found;
        for (const Window window : m_session->clientWindows()) {
            RunningApplicationPtr application = applicationFor(window);
            if (application && application->identifier() == identifier)
                found.append(std::move(application));
        }
        return found;
    }

private:
    RunningApplicationPtr applicationFor(Window window)
    {
        Display* display = m_session->display.get();
        WindowFacts facts;
        {
            X11ErrorTrap trap(display);
            facts.processIdentifier = static_cast<qint64>(
                x11::firstCardinal(x11::readProperty(display, window, m_session->wmPid, XA_CARDINAL, 1)));
            const x11::Property machine =
                x11::readProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, kMaxTextLongs);
            facts.isLocal = !machine.isEmpty() && textOf(machine, 0).toLatin1() == m_session->hostName;
            const QString wmClass =
                textOf(x11::readProperty(display, window, XA_WM_CLASS, XA_STRING, kMaxTextLongs), 0);
            // "instance\0class\0"
            const QStringList parts = wmClass.split(QChar(0));
            facts.windowClass = parts.size() > 1 ? parts.at(1) : QString();
            facts.windowName =
                textOf(x11::readProperty(display, window, m_session->wmName, m_session->utf8String, kMaxTextLongs),
                       m_session->utf8String);
            if (facts.windowName.isEmpty())
                facts.windowName =
                    textOf(x11::readProperty(display, window, XA_WM_NAME, 0, kMaxTextLongs), m_session->utf8String);
            if (trap.failed())
                return nullptr;
        }

        std::optional<QString> identifier;
        std::optional<QString> name;
        if (facts.isLocal && facts.processIdentifier == QCoreApplication::applicationPid()) {
            identifier = m_session->ownIdentifier;
            name = QGuiApplication::applicationDisplayName();
        } else if (const auto claimed = claimedEntry(window)) {
            identifier = claimed->id;
            name = claimed->name;
        } else if (!facts.windowClass.isEmpty()) {
            if (const auto entry = m_session->entries.entryForWindowClass(facts.windowClass)) {
                identifier = entry->id;
                name = entry->name;
            } else {
                identifier = facts.windowClass;
                name = facts.windowClass;
            }
        } else if (!facts.windowName.isEmpty()) {
            name = facts.windowName;
        }
        return std::make_shared<X11RunningApplication>(m_session, window, std::move(facts), std::move(identifier),
                                                       std::move(name));
    }

    QByteArray machineOf(Window window) const
    {
        return textOf(
                   x11::readProperty(m_session->display.get(), window, XA_WM_CLIENT_MACHINE, XA_STRING, kMaxTextLongs),
                   0)
            .toLatin1();
    }

    /// The installed entry a window names as its application, first claim first.
    std::optional<DesktopEntries::Entry> claimedEntry(Window window)
    {
        for (const Atom claim : m_session->applicationIdClaims) {
            QString id;
            {
                X11ErrorTrap trap(m_session->display.get());
                id = textOf(x11::readProperty(m_session->display.get(), window, claim, 0, kMaxTextLongs),
                            m_session->utf8String);
                if (trap.failed())
                    return std::nullopt;
            }
            if (const auto entry = m_session->entries.entryForApplicationId(id))
                return entry;
        }
        return std::nullopt;
    }

    RunningApplicationPtr clipboardOwnerApplication() override
    {
        const X11Session::QueueCheck check{*m_session};
        Display* display = m_session->display.get();
        const Window owner = XGetSelectionOwner(display, m_session->clipboard);
        if (owner == None)
            return nullptr;

        // The owner is mostly a hidden window of its own; what it names of its
        // application leads to one of that application's top-level windows.
        Window leader = 0;
        qint64 process = 0;
        QByteArray machine;
        {
            X11ErrorTrap trap(display);
            leader = x11::firstCardinal(x11::readProperty(display, owner, m_session->clientLeader, XA_WINDOW, 1));
            // What the owner leaves out, its leader may say.
            for (const Window named : {owner, leader}) {
                if (named == 0)
                    continue;
                if (process == 0)
                    process =
                        qint64(x11::firstCardinal(x11::readProperty(display, named, m_session->wmPid, XA_CARDINAL, 1)));
                if (machine.isEmpty())
                    machine = machineOf(named);
            }
            if (trap.failed())
                return nullptr;
        }

        const QList<Window> clients = m_session->clientWindows();
        if (clients.contains(owner))
            return applicationFor(owner);
        const unsigned long clientBits = ~m_session->resourceIdMask;
        QList<Window> byLeader;
        QList<Window> byProcess;
        QList<Window> byClient;
        for (const Window window : clients) {
            X11ErrorTrap trap(display);
            if (leader != 0 &&
                x11::firstCardinal(x11::readProperty(display, window, m_session->clientLeader, XA_WINDOW, 1)) == leader)
                byLeader.append(window);
            if (process != 0 &&
                qint64(x11::firstCardinal(x11::readProperty(display, window, m_session->wmPid, XA_CARDINAL, 1))) ==
                    process &&
                (machine.isEmpty() || machineOf(window) == machine))
                byProcess.append(window);
            // Toolkits such as Qt name nothing on their owner window; the windows one
            // X client made share the upper bits of their ids.
            if (m_session->resourceIdMask != 0 && (window & clientBits) == (owner & clientBits))
                byClient.append(window);
            if (trap.failed()) {
                byLeader.removeAll(window);
                byProcess.removeAll(window);
                byClient.removeAll(window);
            }
        }
        const Window active = m_session->currentActiveWindow();
        for (const QList<Window>* found : {&byLeader, &byProcess, &byClient}) {
            if (found->isEmpty())
                continue;
            // The copy most likely came from the application's window in front.
            return applicationFor(found->contains(active) ? active : found->constFirst());
        }
        return nullptr;
    }

    void onEvents()
    {
        m_drainPosted = false;
        const X11Session::QueueCheck check{*m_session};
        Display* display = m_session->display.get();
        bool activeChanged = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == m_session->root &&
                event.xproperty.atom == m_session->activeWindow)
                activeChanged = true;
            // The property may go on naming a destroyed window, and the server hands
            // its id to the next client's window: that one's activation is news.
            if (event.type == DestroyNotify && event.xdestroywindow.window == m_lastActiveWindow)
                m_lastActiveWindow = 0;
        }
        if (!activeChanged)
            return;
        const Window active = m_session->currentActiveWindow();
        // Window managers rewrite the property with the same value; one notice per change.
        if (active == m_lastActiveWindow)
            return;
        noteActiveWindow(active);
        if (active == 0)
            return;
        if (RunningApplicationPtr application = applicationFor(active))
            notifyActivation(application);
    }

    /// Remembers `window` as the last active one and asks to hear of its
    /// destruction; a window already gone is remembered as none.
    void noteActiveWindow(Window window)
    {
        m_lastActiveWindow = window;
        if (window == 0)
            return;
        X11ErrorTrap trap(m_session->display.get());
        XSelectInput(m_session->display.get(), window, StructureNotifyMask);
        if (trap.failed())
            m_lastActiveWindow = 0;
    }

    const std::shared_ptr<X11Session> m_session;
    /// Ends the connections below with the workspace.
    QObject m_context;
    QSocketNotifier m_notifier;
    Window m_lastActiveWindow = 0;
    bool m_drainPosted = false;
};

/// Where no X display serves this process: nothing is ever frontmost.
class NullApplicationWorkspace final : public ApplicationWorkspace {
public:
    RunningApplicationPtr frontmostApplication() override { return nullptr; }
    RunningApplicationPtr clipboardOwnerApplication() override { return nullptr; }
    QList<RunningApplicationPtr> runningApplications(const QString&) override { return {}; }
};

} // namespace

std::unique_ptr<ApplicationWorkspace> createApplicationWorkspace(const QString& ownIdentifier)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NullApplicationWorkspace>();
    auto session = std::make_shared<X11Session>();
    session->display = x11::openDisplay(x11::qtDisplayName());
    if (!session->display)
        return std::make_unique<NullApplicationWorkspace>();
    Display* display = session->display.get();
    session->root = DefaultRootWindow(display);
    session->activeWindow = x11::atom(display, "_NET_ACTIVE_WINDOW");
    session->clientList = x11::atom(display, "_NET_CLIENT_LIST");
    session->wmPid = x11::atom(display, "_NET_WM_PID");
    session->wmName = x11::atom(display, "_NET_WM_NAME");
    session->utf8String = x11::atom(display, "UTF8_STRING");
    session->clientLeader = x11::atom(display, "WM_CLIENT_LEADER");
    session->clipboard = x11::atom(display, "CLIPBOARD");
    session->applicationIdClaims[0] = x11::atom(display, "_GTK_APPLICATION_ID");
    session->applicationIdClaims[1] = x11::atom(display, "_KDE_NET_WM_DESKTOP_FILE");
    // The mask is the server's, the same for every client: Qt's connection tells it.
    if (const auto* x11Application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        x11Application && x11Application->connection())
        session->resourceIdMask = xcb_get_setup(x11Application->connection())->resource_id_mask;
    session->ownIdentifier = ownIdentifier;
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        session->hostName = QByteArray(host);
    return std::make_unique<X11ApplicationWorkspace>(std::move(session));
}

} // namespace tovarine::hostkit
