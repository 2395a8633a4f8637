#include "HostKit/ApplicationWorkspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/DesktopEntries.h"
#include "HostKit/linux/X11Handles.h"

#include <X11/Xatom.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <csignal>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovarine::hostkit {

namespace {

using x11::X11ErrorTrap;

// Bounds of what one property read may bring in (in 32-bit units).
constexpr long kMaxTextLongs = 1024;
constexpr long kMaxClientLongs = 4096;
constexpr long kMaxSupportedLongs = 1024;

/// One connection of our own, shared by the workspace and every handle it gave out.
struct X11Session {
    x11::DisplayPtr display;
    Window root = 0;
    Atom activeWindow = 0;
    Atom supported = 0;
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
};

struct ConnectionClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionClose>;
using PropertyReply = x11::XcbPtr<xcb_get_property_reply_t>;

/// Whether the server names the process of each local client (X-Resource 1.2).
bool namesProcesses(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return false;
    const x11::XcbPtr<xcb_res_query_version_reply_t> version{
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr)};
    return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

/// One property read: sent with others, its reply collected after.
struct PropertyRequest {
    xcb_get_property_cookie_t cookie;
    xcb_atom_t type;
};

PropertyRequest askProperty(xcb_connection_t* connection, Window window, Atom property, Atom type, uint32_t longs)
{
    return {xcb_get_property(connection, 0, xcb_window_t(window), xcb_atom_t(property), xcb_atom_t(type), 0, longs),
            xcb_atom_t(type)};
}

/// The reply; empty when the property is missing or of another type than asked,
/// and `failed` set when the window is gone.
PropertyReply collect(xcb_connection_t* connection, const PropertyRequest& request, bool* failed)
{
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(connection, request.cookie, &error));
    if (error) {
        std::free(error);
        if (failed)
            *failed = true;
        return nullptr;
    }
    if (!reply || reply->type == XCB_ATOM_NONE ||
        (request.type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != request.type))
        return nullptr;
    return reply;
}

/// The 32-bit items of a property.
QList<Window> windowsOf(const PropertyReply& reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    QList<Window> windows;
    windows.reserve(count);
    for (int index = 0; index < count; ++index)
        windows.append(Window(ids[index]));
    return windows;
}

Window firstOf(const PropertyReply& reply)
{
    const QList<Window> values = windowsOf(reply);
    return values.isEmpty() ? 0 : values.constFirst();
}

QString textOf(const PropertyReply& reply, Atom utf8String)
{
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const auto length = static_cast<qsizetype>(xcb_get_property_value_length(reply.get()));
    if (reply->type == utf8String)
        return QString::fromUtf8(bytes, length);
    if (reply->type == XA_STRING)
        return QString::fromLatin1(bytes, length);
    return QString::fromLocal8Bit(bytes, length);
}

/// What a window says about itself, read once: a window's class and process do not change.
struct WindowFacts {
    qint64 processIdentifier = 0;
    bool isLocal = false;
    bool terminalEntry = false;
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
    bool hasTerminalEntry() const override { return m_facts.terminalEntry; }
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

/// What a window says of its application, as read from the server.
struct WindowRecord {
    Window leader = 0;
    /// As the window names it (`_NET_WM_PID`): a number of the machine or the namespace it ran in.
    qint64 processIdentifier = 0;
    /// The local client's process as the server knows it; 0 for a remote client.
    qint64 serverProcess = 0;
    QByteArray machine;
    QString windowClass;
    QString windowName;
    /// The values of the session's application id claims, in their order.
    QString claims[2];
};

class X11ApplicationWorkspace final : public ApplicationWorkspace {
public:
    X11ApplicationWorkspace(std::shared_ptr<X11Session> session, ConnectionPtr reads)
        : m_session(std::move(session))
        , m_reads(std::move(reads))
        , m_notifier(ConnectionNumber(m_session->display.get()), QSocketNotifier::Read)
        , m_readsNotifier(xcb_get_file_descriptor(m_reads.get()), QSocketNotifier::Read)
    {
        Display* display = m_session->display.get();
        XSelectInput(display, m_session->root, PropertyChangeMask);
        noteActiveWindow(m_session->currentActiveWindow());
        XFlush(display);
        m_recordAtoms = {Atom(XA_WM_CLIENT_MACHINE),
                         Atom(XA_WM_CLASS),
                         Atom(XA_WM_NAME),
                         m_session->clientLeader,
                         m_session->wmPid,
                         m_session->wmName,
                         m_session->applicationIdClaims[0],
                         m_session->applicationIdClaims[1]};
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_context, [this] { onEvents(); });
        // Notices of recorded windows are taken as they come, not only at the next lookup.
        QObject::connect(&m_readsNotifier, &QSocketNotifier::activated, &m_context, [this] { takeRecordNotices(); });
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
        const Window window = syncedActiveWindow();
        return window == 0 ? nullptr : applicationFor(window);
    }

    bool namesActiveWindow() override
    {
        const X11Session::QueueCheck check{*m_session};
        return syncedRootItems(m_session->supported, XA_ATOM, kMaxSupportedLongs)
            .contains(Window(m_session->activeWindow));
    }

    QList<RunningApplicationPtr> runningApplications(const QString& identifier) override
    {
        const X11Session::QueueCheck check{*m_session};
        const QList<Window> clients = syncedRootItems(m_session->clientList, XA_WINDOW, kMaxClientLongs);
        const QHash<Window, WindowRecord> records = recordsOf(clients);
        QList<RunningApplicationPtr> found;
        for (const Window window : clients) {
            RunningApplicationPtr application = applicationFor(window, records);
            if (application && application->identifier() == identifier)
                found.append(std::move(application));
        }
        return found;
    }

    RunningApplicationPtr clipboardOwnerApplication() override
    {
        const X11Session::QueueCheck check{*m_session};
        return ownerApplication(nullptr);
    }

    RunningApplicationPtr copyingApplication() override
    {
        const X11Session::QueueCheck check{*m_session};
        // The owner's lookup reads the active window too: the fallback asks nothing more.
        Window active = 0;
        if (RunningApplicationPtr owner = ownerApplication(&active))
            return owner;
        return active == 0 ? nullptr : applicationFor(active);
    }

private:
    /// The clipboard owner's application; `activeWindow`, when given, is set to the
    /// active window read on the way (with the notices taken, see `recordsOf`).
    RunningApplicationPtr ownerApplication(Window* activeWindow)
    {
        xcb_connection_t* connection = m_reads.get();
        // Everything that does not depend on the owner goes in one round trip.
        const xcb_get_selection_owner_cookie_t ownerCookie =
            xcb_get_selection_owner(connection, xcb_atom_t(m_session->clipboard));
        const PropertyRequest clientList =
            askProperty(connection, m_session->root, m_session->clientList, XA_WINDOW, kMaxClientLongs);
        const PropertyRequest activeWindowRequest =
            askProperty(connection, m_session->root, m_session->activeWindow, XA_WINDOW, 1);
        Window owner = None;
        if (const x11::XcbPtr<xcb_get_selection_owner_reply_t> reply{
                xcb_get_selection_owner_reply(connection, ownerCookie, nullptr)})
            owner = reply->owner;
        const QList<Window> clients = windowsOf(collect(connection, clientList, nullptr));
        const Window active = firstOf(collect(connection, activeWindowRequest, nullptr));
        takeRecordNotices();
        if (activeWindow)
            *activeWindow = active;
        if (owner == None)
            return nullptr;

        // The owner is mostly a hidden window of its own; what it names of its
        // application leads to one of that application's top-level windows.
        const std::optional<WindowRecord> ownerRecord = recordOf(owner);
        if (!ownerRecord)
            return nullptr;
        if (clients.contains(owner))
            return applicationFor(owner);
        const Window leader = ownerRecord->leader;
        qint64 process = ownerRecord->processIdentifier;
        QByteArray machine = ownerRecord->machine;
        // What the owner leaves out, its leader may say.
        if (leader != 0 && leader != owner && (process == 0 || machine.isEmpty())) {
            if (const std::optional<WindowRecord> leaderRecord = recordOf(leader)) {
                if (process == 0)
                    process = leaderRecord->processIdentifier;
                if (machine.isEmpty())
                    machine = leaderRecord->machine;
            }
        }

        const QHash<Window, WindowRecord> records = recordsOf(clients);
        const unsigned long clientBits = ~m_session->resourceIdMask;
        QList<Window> byLeader;
        QList<Window> byProcess;
        QList<Window> byClient;
        for (const Window window : clients) {
            const auto record = records.constFind(window);
            // A window gone since the list was read is no candidate.
            if (record == records.cend())
                continue;
            if (leader != 0 && record->leader == leader)
                byLeader.append(window);
            if (process != 0 && record->processIdentifier == process &&
                (machine.isEmpty() || record->machine == machine))
                byProcess.append(window);
            // Toolkits such as Qt name nothing on their owner window; the windows one
            // X client made share the upper bits of their ids.
            if (m_session->resourceIdMask != 0 && (window & clientBits) == (owner & clientBits))
                byClient.append(window);
        }
        for (const QList<Window>* found : {&byLeader, &byProcess, &byClient}) {
            if (found->isEmpty())
                continue;
            // The copy most likely came from the application's window in front.
            const Window chosen = found->contains(active) ? active : found->constFirst();
            return applicationFor(chosen, records);
        }
        return nullptr;
    }

    /// The active window, read as `syncedRootItems` reads.
    Window syncedActiveWindow()
    {
        const QList<Window> windows = syncedRootItems(m_session->activeWindow, XA_WINDOW, 1);
        return windows.isEmpty() ? 0 : windows.constFirst();
    }

    /// The 32-bit items of a root property, read on the connection that reads records,
    /// whose notices up to that read are then taken: what is recorded is true as of this call.
    QList<Window> syncedRootItems(Atom property, Atom type, uint32_t longs)
    {
        xcb_connection_t* connection = m_reads.get();
        const PropertyRequest request = askProperty(connection, m_session->root, property, type, longs);
        QList<Window> items = windowsOf(collect(connection, request, nullptr));
        takeRecordNotices();
        return items;
    }

    /// Forgets what changed of the recorded windows, from the notices queued so far.
    void takeRecordNotices()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_reads.get())) {
            const x11::XcbPtr<xcb_generic_event_t> owned(event);
            switch (event->response_type & 0x7f) {
            case XCB_DESTROY_NOTIFY:
                m_records.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (m_recordAtoms.contains(notice->atom))
                    m_records.remove(notice->window);
                break;
            }
            default:
                break;
            }
        }
    }

    /// What `windows` say of their application: recorded ones from memory, the rest
    /// asked together in one round trip and recorded until they change. A window
    /// that is gone has no record. Call after a read that took the notices.
    QHash<Window, WindowRecord> recordsOf(const QList<Window>& windows)
    {
        struct Asked {
            Window window;
            PropertyRequest requests[8];
            std::optional<xcb_res_query_client_ids_cookie_t> process;
        };
        xcb_connection_t* connection = m_reads.get();
        QHash<Window, WindowRecord> found;
        std::vector<Asked> asked;
        for (const Window window : windows) {
            if (window == 0 || found.contains(window))
                continue;
            if (const auto known = m_records.constFind(window); known != m_records.cend()) {
                found.insert(window, *known);
                continue;
            }
            if (std::any_of(asked.cbegin(), asked.cend(), [window](const Asked& a) { return a.window == window; }))
                continue;
            // Notices first: a change after the reads below is then heard of.
            const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, xcb_window_t(window), XCB_CW_EVENT_MASK, &events);
            const Atom utf8 = m_session->utf8String;
            asked.push_back({window,
                             {askProperty(connection, window, m_session->clientLeader, XA_WINDOW, 1),
                              askProperty(connection, window, m_session->wmPid, XA_CARDINAL, 1),
                              askProperty(connection, window, XA_WM_CLIENT_MACHINE, XA_STRING, kMaxTextLongs),
                              askProperty(connection, window, XA_WM_CLASS, XA_STRING, kMaxTextLongs),
                              askProperty(connection, window, m_session->wmName, utf8, kMaxTextLongs),
                              askProperty(connection, window, XA_WM_NAME, 0, kMaxTextLongs),
                              askProperty(connection, window, m_session->applicationIdClaims[0], 0, kMaxTextLongs),
                              askProperty(connection, window, m_session->applicationIdClaims[1], 0, kMaxTextLongs)},
                             askProcess(connection, window)});
        }
        if (asked.empty())
            return found;
        // A bound on what is kept: windows come and go for as long as the session runs.
        if (m_records.size() + qsizetype(asked.size()) > kMaxRecords)
            m_records.clear();
        const Atom utf8 = m_session->utf8String;
        for (const Asked& each : asked) {
            bool failed = false;
            PropertyReply replies[8];
            for (std::size_t index = 0; index < 8; ++index)
                replies[index] = collect(connection, each.requests[index], &failed);
            const qint64 serverProcess = each.process ? collectProcess(connection, *each.process) : 0;
            if (failed)
                continue;
            WindowRecord record;
            record.leader = firstOf(replies[0]);
            record.processIdentifier = qint64(firstOf(replies[1]));
            record.serverProcess = serverProcess;
            record.machine = textOf(replies[2], 0).toLatin1();
            // "instance\0class\0"
            const QStringList parts = textOf(replies[3], 0).split(QChar(0));
            record.windowClass = parts.size() > 1 ? parts.at(1) : QString();
            record.windowName = textOf(replies[4], utf8);
            if (record.windowName.isEmpty())
                record.windowName = textOf(replies[5], utf8);
            record.claims[0] = textOf(replies[6], utf8);
            record.claims[1] = textOf(replies[7], utf8);
            m_records.insert(each.window, record);
            found.insert(each.window, std::move(record));
        }
        return found;
    }

    /// Asks the server which local process made `window`; none where it does not say.
    std::optional<xcb_res_query_client_ids_cookie_t> askProcess(xcb_connection_t* connection, Window window) const
    {
        if (!m_namesProcesses)
            return std::nullopt;
        xcb_res_client_id_spec_t spec{xcb_window_t(window), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        return xcb_res_query_client_ids(connection, 1, &spec);
    }

    static qint64 collectProcess(xcb_connection_t* connection, xcb_res_query_client_ids_cookie_t cookie)
    {
        const x11::XcbPtr<xcb_res_query_client_ids_reply_t> reply{
            xcb_res_query_client_ids_reply(connection, cookie, nullptr)};
        if (!reply)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) == 1)
                return qint64(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    std::optional<WindowRecord> recordOf(Window window)
    {
        const QHash<Window, WindowRecord> records = recordsOf({window});
        if (const auto record = records.constFind(window); record != records.cend())
            return *record;
        return std::nullopt;
    }

    /// Call after a read that took the notices (see `recordsOf`).
    RunningApplicationPtr applicationFor(Window window) { return applicationFor(window, recordsOf({window})); }

    RunningApplicationPtr applicationFor(Window window, const QHash<Window, WindowRecord>& records)
    {
        const auto record = records.constFind(window);
        if (record == records.cend())
            return nullptr;
        WindowFacts facts;
        // The server names the process of a local client whatever namespace it runs in; a
        // window's own number may be of a sandbox's namespace or of another machine. A
        // window of another machine (over ssh, whose local client the server names) has none here.
        facts.isLocal = record->machine.isEmpty() ? record->serverProcess > 0 : record->machine == m_session->hostName;
        if (facts.isLocal)
            facts.processIdentifier = record->serverProcess > 0 ? record->serverProcess : record->processIdentifier;
        facts.windowClass = record->windowClass;
        facts.windowName = record->windowName;

        std::optional<QString> identifier;
        std::optional<QString> name;
        // This process's own windows name it as well: a window another connection of it
        // made (a test's) is named by the class rules.
        const qint64 ownProcess = QCoreApplication::applicationPid();
        if (facts.isLocal && facts.processIdentifier == ownProcess && record->processIdentifier == ownProcess) {
            identifier = m_session->ownIdentifier;
            name = QGuiApplication::applicationDisplayName();
        } else if (const auto claimed = claimedEntry(*record)) {
            identifier = claimed->id;
            name = claimed->name;
            facts.terminalEntry = claimed->terminalEmulator;
        } else if (!facts.windowClass.isEmpty()) {
            if (const auto entry = m_session->entries.entryForWindowClass(facts.windowClass)) {
                identifier = entry->id;
                name = entry->name;
                facts.terminalEntry = entry->terminalEmulator;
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

    /// The installed entry a window names as its application, first claim first.
    std::optional<DesktopEntries::Entry> claimedEntry(const WindowRecord& record)
    {
        for (const QString& id : record.claims) {
            if (const auto entry = m_session->entries.entryForApplicationId(id))
                return entry;
        }
        return std::nullopt;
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
        const Window active = syncedActiveWindow();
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

    static constexpr qsizetype kMaxRecords = 4096;

    const std::shared_ptr<X11Session> m_session;
    /// A connection of our own for reading windows: its replies and the notices of
    /// recorded windows come in one ordered stream, so no record outlives a change.
    const ConnectionPtr m_reads;
    /// Whether the server names its clients' processes (X-Resource 1.2).
    const bool m_namesProcesses = namesProcesses(m_reads.get());
    /// Ends the connections below with the workspace.
    QObject m_context;
    QSocketNotifier m_notifier;
    QSocketNotifier m_readsNotifier;
    QHash<Window, WindowRecord> m_records;
    QList<Atom> m_recordAtoms;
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
    session->supported = x11::atom(display, "_NET_SUPPORTED");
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
    int screen = 0;
    const QByteArray displayName = QFile::encodeName(x11::qtDisplayName());
    ConnectionPtr reads(xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen));
    if (xcb_connection_has_error(reads.get()))
        return std::make_unique<NullApplicationWorkspace>();
    session->ownIdentifier = ownIdentifier;
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        session->hostName = QByteArray(host);
    return std::make_unique<X11ApplicationWorkspace>(std::move(session), std::move(reads));
}

} // namespace tovarine::hostkit
