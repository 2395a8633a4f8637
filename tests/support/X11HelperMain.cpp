// A second X client for tests that need another application on the display.
//
//   TovarineX11Helper own-clipboard [--stop-answering] FORMAT BASE64 [FORMAT BASE64 ...]
//       Owns the clipboard with each format holding its bytes, prints "owned" and
//       serves other clients until killed. With --stop-answering it then stops
//       answering them, as a hung application would.
//   TovarineX11Helper read-clipboard [FORMAT]
//       Prints one JSON line: "formats", the formats on offer, and with FORMAT
//       "data", that format's bytes in Base64.
//   TovarineX11Helper hold-grab KEYSYM MODIFIERS [MODIFIERS ...]
//       Grabs the key on the root window with each modifier set ("ctrl+alt",
//       "ctrl+alt+numlock"; names ctrl, alt, super, shift, lock, numlock), prints
//       "grabbed" and holds the grabs until killed; exits 2 when any is refused.
//   TovarineX11Helper type [--pace MS] KEY [KEY ...]
//       Types each KEY (a keysym name, "shift+" before it for Shift, "down+" or "up+"
//       for a press or a release alone, as of a key held across others) with XTest on a
//       connection of its own, one after another without pause, as a quick typist's
//       keyboard does; prints "typed" once the server took them all. With --pace,
//       each key is pressed MS ms after the server took the one before, and let go
//       half way, as a steady typist's keys come. A keysym no key
//       types ("U1F1FA" for a code point) is first given a spare key code, as a user's
//       layout gives it a key.
//   TovarineX11Helper set-num-lock on|off
//       Locks or unlocks Num Lock on the core keyboard.
//   TovarineX11Helper drag-source X Y FORMAT BASE64 [FORMAT BASE64 ...]
//       Shows a window asked for at X,Y, prints "ready CX CY" (its centre on the
//       screen) once shown, and starts a drag of the formats with their bytes when the
//       pointer is pressed and moved in it; prints "dropped" when a drag ends.
//   TovarineX11Helper poll-clipboard PAUSE_MS
//       Reads the clipboard's UTF8_STRING again and again with plain Xlib, PAUSE_MS
//       after each read, as a clipboard tool polling it does; prints "polling" after
//       the first read. Runs until killed.
//   TovarineX11Helper read-target TARGET
//       Reads one target of the clipboard with plain Xlib, no conversion, and
//       prints one JSON line: "data", the bytes in Base64; exits 2 when refused.
//   TovarineX11Helper app [--class CLASS] [--title TITLE] [--property NAME VALUE ...]
//                         [--owner-names leader|pid|nothing] [--no-window]
//       Another application in plain Xlib, as toolkits build one: a hidden client
//       leader window and, unless --no-window, a mapped top-level window naming
//       it (WM_CLASS "CLASS", _NET_WM_NAME, _NET_WM_PID, WM_CLIENT_MACHINE and each
//       --property as UTF8_STRING). Prints the top-level window's id once mapped
//       (0 without one). Copies from a hidden owner window that names the leader
//       (WM_CLIENT_LEADER, the default), the process (_NET_WM_PID) or nothing.
//       Then reads commands from standard input, one a line, and prints "copied"
//       after each; exits when standard input closes:
//         copy TARGET BASE64 [TARGET BASE64 ...]  owns the clipboard with those targets
//         copy-again TARGET BASE64 [...]          as copy, from the same window at the time the
//                                                 last copy took the clipboard, as an owner that
//                                                 passes a stored event time does
//         offer TARGET SIZE CHUNK INTERVAL_MS ANNOUNCED ANSWERS
//                                                 owns the clipboard with TARGET holding SIZE
//                                                 bytes "x", sent incrementally after announcing
//                                                 ANNOUNCED bytes, CHUNK bytes each INTERVAL_MS;
//                                                 with ANSWERS 0 requests of TARGET go unanswered
//         await-read MS                           answers readers until one was given a target
//                                                 of the current copy other than TARGETS (an
//                                                 offer's once its transfer began), at most MS;
//                                                 prints "unread" instead when none was
//         burst COUNT INTERVAL_MS PREFIX          copies the texts PREFIX0 ... PREFIX<COUNT-1>
//                                                 (UTF8_STRING), one each INTERVAL_MS, each
//                                                 once the one before was read (at most 2 s)

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

namespace {

int fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return 2;
}

int ownClipboard(QStringList arguments)
{
    const bool stopAnswering = arguments.removeAll(QStringLiteral("--stop-answering")) > 0;
    if (arguments.isEmpty() || arguments.size() % 2 != 0)
        return fail("own-clipboard needs FORMAT BASE64 pairs");
    auto* content = new QMimeData;
    for (qsizetype index = 0; index < arguments.size(); index += 2)
        content->setData(arguments.at(index), QByteArray::fromBase64(arguments.at(index + 1).toLatin1()));

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(content, QClipboard::Clipboard);
    if (clipboard->mimeData(QClipboard::Clipboard) != content)
        return fail("could not take the clipboard");
    std::printf("owned\n");
    std::fflush(stdout);
    if (stopAnswering) {
        // The main thread never returns to the event loop, so requests go unanswered.
        QThread::sleep(24 * 60 * 60);
    }
    return QGuiApplication::exec();
}

int readClipboard(const QStringList& arguments)
{
    const QMimeData* content = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QJsonObject result{
        {QStringLiteral("formats"), QJsonArray::fromStringList(content ? content->formats() : QStringList())}};
    if (!arguments.isEmpty()) {
        const QByteArray bytes = content ? content->data(arguments.constFirst()) : QByteArray();
        result.insert(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

bool g_refused = false;

int onXError(Display*, XErrorEvent*)
{
    g_refused = true;
    return 0;
}

unsigned int numLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    for (int modifier = 0; map && numLock != 0 && modifier < 8; ++modifier) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            if (map->modifiermap[modifier * map->max_keypermod + slot] == numLock)
                mask = 1u << modifier;
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

std::optional<unsigned int> modifierMask(Display* display, const QString& names)
{
    unsigned int mask = 0;
    for (const QString& name : names.split(QLatin1Char('+'))) {
        if (name == QLatin1String("ctrl"))
            mask |= ControlMask;
        else if (name == QLatin1String("alt"))
            mask |= Mod1Mask;
        else if (name == QLatin1String("super"))
            mask |= Mod4Mask;
        else if (name == QLatin1String("shift"))
            mask |= ShiftMask;
        else if (name == QLatin1String("lock"))
            mask |= LockMask;
        else if (name == QLatin1String("numlock"))
            mask |= numLockMask(display);
        else
            return std::nullopt;
    }
    return mask;
}

int holdGrab(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return fail("hold-grab needs KEYSYM MODIFIERS");
    // A connection of its own: the grabs last as long as it stays open.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(arguments.at(0).toLatin1().constData()));
    if (key == 0)
        return fail("unknown key");
    XSetErrorHandler(onXError);
    for (const QString& names : arguments.mid(1)) {
        const std::optional<unsigned int> mask = modifierMask(display, names);
        if (!mask)
            return fail("unknown modifier");
        XGrabKey(display, key, *mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    if (g_refused)
        return fail("grab refused");
    std::printf("grabbed\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}

/// Maps each of `keysyms` that no key types to a key code that types nothing, or that
/// an earlier run gave a code point this run does not type; all before the first key
/// is typed, so every client has the new map before a key of it arrives. Keys left
/// out when no code is spare.
QHash<KeySym, KeyCode> spareKeysFor(Display* display, const QList<KeySym>& keysyms)
{
    QHash<KeySym, KeyCode> keys;
    int minimum = 0;
    int maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minimum), maximum - minimum + 1, &perKeycode);
    if (!map)
        return keys;
    // Unicode keysyms past Latin-1 are none of the server's layout: only runs of ours map them.
    const auto isSpare = [&](int code) {
        for (int level = 0; level < perKeycode; ++level) {
            const KeySym mapped = map[(code - minimum) * perKeycode + level];
            if (mapped != NoSymbol && (mapped < 0x1000100 || keysyms.contains(mapped)))
                return false;
        }
        return true;
    };
    int candidate = maximum;
    for (KeySym keysym : keysyms) {
        if (keysym == NoSymbol || XKeysymToKeycode(display, keysym) != 0 || keys.contains(keysym))
            continue;
        while (candidate >= minimum && !isSpare(candidate))
            --candidate;
        if (candidate < minimum)
            break;
        KeySym levels[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, candidate, 2, levels, 1);
        keys.insert(keysym, KeyCode(candidate));
        --candidate;
    }
    XFree(map);
    XSync(display, False);
    return keys;
}

int typeKeys(QStringList arguments)
{
    std::optional<unsigned int> paceMs;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--pace")) {
        bool number = false;
        paceMs = arguments.at(1).toUInt(&number);
        if (!number)
            return fail("bad pace");
        arguments.remove(0, 2);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const auto prefix = [](const QString& argument) {
        for (const QLatin1String name : {QLatin1String("shift+"), QLatin1String("down+"), QLatin1String("up+")}) {
            if (argument.startsWith(name))
                return name;
        }
        return QLatin1String();
    };
    QList<KeySym> keysyms;
    for (const QString& argument : arguments)
        keysyms.append(XStringToKeysym(argument.mid(prefix(argument).size()).toLatin1()));
    const QHash<KeySym, KeyCode> spare = spareKeysFor(display, keysyms);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QLatin1String how = prefix(arguments.at(index));
        const bool shifted = how == QLatin1String("shift+");
        const KeyCode key = spare.value(keysyms.at(index), XKeysymToKeycode(display, keysyms.at(index)));
        if (key == 0 || shift == 0)
            return fail("unknown key");
        if (paceMs)
            QThread::msleep(*paceMs / 2);
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        if (how != QLatin1String("up+"))
            XTestFakeKeyEvent(display, key, True, CurrentTime);
        if (paceMs) {
            XSync(display, False);
            QThread::msleep(*paceMs - *paceMs / 2);
        }
        if (how != QLatin1String("down+"))
            XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        if (paceMs)
            XSync(display, False);
        else
            XFlush(display);
    }
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("typed\n");
    std::fflush(stdout);
    return 0;
}

int setNumLock(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return fail("set-num-lock needs on or off");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const unsigned int mask = numLockMask(display);
    const bool locked = mask != 0 && XkbLockModifiers(display, XkbUseCoreKbd, mask,
                                                      arguments.constFirst() == QLatin1String("on") ? mask : 0);
    XSync(display, False);
    XCloseDisplay(display);
    return locked ? 0 : fail("could not set Num Lock");
}

/// A window that drags its content away when pressed and moved in.
class DragSourceWindow final : public QRasterWindow {
public:
    explicit DragSourceWindow(QList<QPair<QString, QByteArray>> content)
        : m_content(std::move(content))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }

    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressedAt.reset(); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressedAt || (event->position().toPoint() - *m_pressedAt).manhattanLength() <
                                QGuiApplication::styleHints()->startDragDistance())
            return;
        m_pressedAt.reset();
        auto* content = new QMimeData;
        for (const auto& [format, bytes] : m_content)
            content->setData(format, bytes);
        auto* drag = new QDrag(this);
        drag->setMimeData(content);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("dropped\n");
        std::fflush(stdout);
    }

private:
    QList<QPair<QString, QByteArray>> m_content;
    std::optional<QPoint> m_pressedAt;
};

int dragSource(const QStringList& arguments)
{
    if (arguments.size() < 4 || arguments.size() % 2 != 0)
        return fail("drag-source needs X Y and FORMAT BASE64 pairs");
    QList<QPair<QString, QByteArray>> content;
    for (qsizetype index = 2; index < arguments.size(); index += 2)
        content.append({arguments.at(index), QByteArray::fromBase64(arguments.at(index + 1).toLatin1())});
    DragSourceWindow window(std::move(content));
    window.setGeometry(arguments.at(0).toInt(), arguments.at(1).toInt(), 200, 200);
    window.show();
    // Reported once the window manager has placed the window.
    QTimer::singleShot(500, &window, [&window] {
        const QPoint centre = window.mapToGlobal(QPoint(window.width() / 2, window.height() / 2));
        std::printf("ready %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

int readTarget(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return fail("read-target needs TARGET");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = atom(display, "TOVARINE_HELPER_READ");
    XConvertSelection(display, atom(display, "CLIPBOARD"), atom(display, arguments.constFirst().toLatin1().constData()),
                      property, window, CurrentTime);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    if (event.xselection.property == None)
        return fail("refused");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    const QByteArray bytes(reinterpret_cast<const char*>(data), data && format == 8 ? qsizetype(count) : 0);
    if (data)
        XFree(data);
    const QJsonObject result{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    XCloseDisplay(display);
    return 0;
}

int pollClipboard(const QStringList& arguments)
{
    bool valid = arguments.size() == 1;
    const int pauseMs = valid ? arguments.constFirst().toInt(&valid) : 0;
    if (!valid || pauseMs < 0)
        return fail("poll-clipboard needs PAUSE_MS");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = atom(display, "CLIPBOARD");
    const Atom text = atom(display, "UTF8_STRING");
    const Atom property = atom(display, "TOVARINE_HELPER_POLL");
    for (bool first = true;; first = false) {
        XConvertSelection(display, clipboard, text, property, window, CurrentTime);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != SelectionNotify);
        if (event.xselection.property != None)
            XDeleteProperty(display, window, property);
        XFlush(display);
        if (first) {
            std::printf("polling\n");
            std::fflush(stdout);
        }
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
}

/// Another application in plain Xlib: a leader, a top-level window and a clipboard owner window.
class PlainApplication final {
public:
    enum class OwnerNames { Leader, Process, Nothing };

    explicit PlainApplication(Display* display)
        : m_display(display)
        , m_targets(atom(display, "TARGETS"))
        , m_timestamp(atom(display, "TIMESTAMP"))
        , m_clipboard(atom(display, "CLIPBOARD"))
        , m_utf8(atom(display, "UTF8_STRING"))
        , m_incremental(atom(display, "INCR"))
    {
        const Window root = DefaultRootWindow(display);
        m_leader = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(display, m_leader, atom(display, "WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&m_leader), 1);
        nameProcess(m_leader);
        m_owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    }

    void nameProcess(Window window)
    {
        const long pid = static_cast<long>(getpid());
        XChangeProperty(m_display, window, atom(m_display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        char host[HOST_NAME_MAX + 1] = {};
        gethostname(host, sizeof host - 1);
        XChangeProperty(m_display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), int(std::strlen(host)));
    }

    void nameOwner(OwnerNames names)
    {
        if (names == OwnerNames::Leader)
            XChangeProperty(m_display, m_owner, atom(m_display, "WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_leader), 1);
        else if (names == OwnerNames::Process)
            nameProcess(m_owner);
    }

    /// Maps a top-level window and waits until it is shown; its id.
    Window showWindow(const QString& windowClass, const QString& title, const QList<QPair<QString, QString>>& claims)
    {
        Display* display = m_display;
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 160, 0, 0, WhitePixel(display, 0));
        const QByteArray classBytes = windowClass.toLatin1();
        XClassHint hint{const_cast<char*>(classBytes.constData()), const_cast<char*>(classBytes.constData())};
        XSetClassHint(display, window, &hint);
        setText(window, "_NET_WM_NAME", title);
        for (const auto& [name, value] : claims)
            setText(window, name.toLatin1().constData(), value);
        nameProcess(window);
        XChangeProperty(display, window, atom(display, "WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&m_leader), 1);
        XSelectInput(display, window, ExposureMask);
        XMapWindow(display, window);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != Expose);
        return window;
    }

    /// Whether a target of the current copy other than TARGETS was given to a reader.
    bool wasRead() const { return m_read; }

    /// How a target is sent incrementally, and whether it is sent at all.
    struct Offer {
        QByteArray target;
        qint64 size = 0;
        qint64 chunkBytes = 1;
        int intervalMs = 0;
        quint32 announcedBytes = 0;
        bool answers = true;
    };

    void offer(const Offer& offer)
    {
        copy({{offer.target, QByteArray()}});
        m_offer = offer;
        m_offerTarget = atom(m_display, offer.target.constData());
    }

    /// With `atLastTime`, from the same window at the time the last copy took the clipboard.
    void copy(const QList<QPair<QByteArray, QByteArray>>& content, bool atLastTime = false)
    {
        m_read = false;
        m_offer.reset();
        m_transfer.reset();
        m_content.clear();
        for (const auto& [target, bytes] : content)
            m_content.append({atom(m_display, target.constData()), bytes});
        // At a time of the server's, as toolkits copy: the same time can be given again.
        if (!atLastTime || m_copiedAt == CurrentTime)
            m_copiedAt = serverTime();
        XSetSelectionOwner(m_display, m_clipboard, m_owner, m_copiedAt);
        // A round trip: the server has taken the ownership before "copied" is told,
        // so a reader asking the owner next cannot be served first.
        XSync(m_display, False);
    }

    /// Answers every request that has arrived, then waits for more at most
    /// `timeoutMs`; with `inputReady`, also for standard input, telling whether it woke.
    void serve(int timeoutMs, bool* inputReady)
    {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
            else if (event.type == PropertyNotify && m_transfer && event.xproperty.window == m_transfer->requestor &&
                     event.xproperty.atom == m_transfer->property && event.xproperty.state == PropertyDelete)
                m_transfer->taken = true;
        }
        const int untilChunk = sendDueChunk();
        if (untilChunk >= 0)
            timeoutMs = std::min(timeoutMs, untilChunk);
        pollfd fds[] = {{XConnectionNumber(m_display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        poll(fds, inputReady ? 2 : 1, timeoutMs);
        if (inputReady)
            *inputReady = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
    }

private:
    /// The server's time now, from the notice of a change to a property of the owner window.
    Time serverTime()
    {
        const Atom clock = atom(m_display, "TOVARINE_HELPER_CLOCK");
        XSelectInput(m_display, m_owner, PropertyChangeMask);
        XChangeProperty(m_display, m_owner, clock, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        XEvent event;
        XIfEvent(
            m_display, &event,
            [](Display*, XEvent* candidate, XPointer name) {
                return Bool(candidate->type == PropertyNotify &&
                            candidate->xproperty.atom == *reinterpret_cast<const Atom*>(name));
            },
            reinterpret_cast<XPointer>(const_cast<Atom*>(&clock)));
        return event.xproperty.time;
    }

    void setText(Window window, const char* name, const QString& value)
    {
        const QByteArray bytes = value.toUtf8();
        XChangeProperty(m_display, window, atom(m_display, name), m_utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    }

    using Clock = std::chrono::steady_clock;

    /// An incremental transfer under way: the next chunk goes once the last was taken and its time came.
    struct Transfer {
        Window requestor = 0;
        Atom property = 0;
        qint64 sent = 0;
        bool taken = false;
        bool finished = false;
        Clock::time_point due;
    };

    /// Sends the next chunk when it is due; milliseconds until it will be, or -1 when none waits.
    int sendDueChunk()
    {
        if (!m_transfer || !m_transfer->taken)
            return -1;
        const Clock::time_point now = Clock::now();
        if (now < m_transfer->due)
            return int(std::chrono::ceil<std::chrono::milliseconds>(m_transfer->due - now).count());
        const qint64 length =
            m_transfer->finished ? 0 : std::min(m_offer->chunkBytes, m_offer->size - m_transfer->sent);
        const QByteArray chunk(qsizetype(length), 'x');
        XChangeProperty(m_display, m_transfer->requestor, m_transfer->property, m_offerTarget, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(chunk.constData()), int(chunk.size()));
        XFlush(m_display);
        if (length == 0) {
            m_transfer.reset();
            return -1;
        }
        m_transfer->sent += length;
        m_transfer->finished = m_transfer->sent >= m_offer->size;
        m_transfer->taken = false;
        m_transfer->due = now + std::chrono::milliseconds(m_offer->intervalMs);
        return -1;
    }

    /// Begins an incremental transfer of the offer: announces it and waits for the announcement to be taken.
    bool beginTransfer(const XSelectionRequestEvent& request, Atom property)
    {
        if (!m_offer->answers)
            return false;
        XSelectInput(m_display, request.requestor, PropertyChangeMask);
        const long announced = long(m_offer->announcedBytes);
        XChangeProperty(m_display, request.requestor, property, m_incremental, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&announced), 1);
        m_transfer = Transfer{request.requestor, property, 0, false, false, Clock::now()};
        m_read = true;
        return true;
    }

    void answer(const XSelectionRequestEvent& request)
    {
        const Atom property = request.property == None ? request.target : request.property;
        if (m_offer && request.target == m_offerTarget && !m_offer->answers)
            return;
        bool given = false;
        if (request.target == m_targets) {
            std::vector<Atom> targets{m_targets, m_timestamp};
            for (const auto& entry : m_content)
                targets.push_back(entry.first);
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
            given = true;
        } else if (m_offer && request.target == m_offerTarget) {
            given = beginTransfer(request, property);
        } else {
            for (const auto& [target, bytes] : m_content) {
                if (target != request.target)
                    continue;
                XChangeProperty(m_display, request.requestor, property, target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
                given = true;
                m_read = true;
            }
        }
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = given ? property : None;
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    Display* m_display;
    Atom m_targets;
    Atom m_timestamp;
    Atom m_clipboard;
    Atom m_utf8;
    Atom m_incremental;
    std::optional<Offer> m_offer;
    Atom m_offerTarget = 0;
    std::optional<Transfer> m_transfer;
    Window m_leader = 0;
    Window m_owner = 0;
    Time m_copiedAt = CurrentTime;
    QList<QPair<Atom, QByteArray>> m_content;
    bool m_read = false;
};

void printLine(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

int runApplication(QStringList arguments)
{
    QString windowClass = QStringLiteral("TovarineHelperApp");
    QString title = QStringLiteral("Helper application");
    QList<QPair<QString, QString>> claims;
    PlainApplication::OwnerNames ownerNames = PlainApplication::OwnerNames::Leader;
    bool window = true;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--no-window")) {
            window = false;
        } else if (option == QLatin1String("--class") && !arguments.isEmpty()) {
            windowClass = arguments.takeFirst();
        } else if (option == QLatin1String("--title") && !arguments.isEmpty()) {
            title = arguments.takeFirst();
        } else if (option == QLatin1String("--property") && arguments.size() >= 2) {
            const QString name = arguments.takeFirst();
            claims.append({name, arguments.takeFirst()});
        } else if (option == QLatin1String("--owner-names") && !arguments.isEmpty()) {
            const QString names = arguments.takeFirst();
            ownerNames = names == QLatin1String("pid")       ? PlainApplication::OwnerNames::Process
                         : names == QLatin1String("nothing") ? PlainApplication::OwnerNames::Nothing
                                                             : PlainApplication::OwnerNames::Leader;
        } else {
            return fail("app: unknown option");
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    // A reader that gave up a transfer takes its window with it: writes to it fail, harmlessly.
    XSetErrorHandler(onXError);
    PlainApplication application(display);
    application.nameOwner(ownerNames);
    const Window shown = window ? application.showWindow(windowClass, title, claims) : 0;
    printLine(QByteArray::number(qulonglong(shown)));

    std::string pending;
    for (;;) {
        bool inputReady = false;
        application.serve(1000, &inputReady);
        if (!inputReady)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            return 0;
        pending.append(chunk, size_t(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const QStringList words = QString::fromStdString(pending.substr(0, end)).split(QLatin1Char(' '));
            pending.erase(0, end + 1);
            const bool again = words.constFirst() == QLatin1String("copy-again");
            if ((again || words.constFirst() == QLatin1String("copy")) && words.size() % 2 == 1) {
                QList<QPair<QByteArray, QByteArray>> content;
                for (qsizetype index = 1; index < words.size(); index += 2)
                    content.append(
                        {words.at(index).toLatin1(), QByteArray::fromBase64(words.at(index + 1).toLatin1())});
                application.copy(content, again);
            } else if (words.constFirst() == QLatin1String("offer") && words.size() == 7) {
                PlainApplication::Offer offer;
                offer.target = words.at(1).toLatin1();
                offer.size = words.at(2).toLongLong();
                offer.chunkBytes = std::max<qint64>(1, words.at(3).toLongLong());
                offer.intervalMs = words.at(4).toInt();
                offer.announcedBytes = words.at(5).toUInt();
                offer.answers = words.at(6) != QLatin1String("0");
                application.offer(offer);
            } else if (words.constFirst() == QLatin1String("burst") && words.size() == 4) {
                using Clock = std::chrono::steady_clock;
                const int count = words.at(1).toInt();
                const auto interval = std::chrono::milliseconds(words.at(2).toInt());
                Clock::time_point last = Clock::now() - interval;
                for (int index = 0; index < count; ++index) {
                    // A busy machine slows the burst down rather than losing copies:
                    // how fast copies are taken is for the benchmark to say.
                    const Clock::time_point due = last + interval;
                    const Clock::time_point giveUp = last + std::chrono::seconds(2);
                    for (Clock::time_point now = Clock::now();
                         now < due || (index > 0 && !application.wasRead() && now < giveUp); now = Clock::now())
                        application.serve(
                            std::max(1, int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count())), nullptr);
                    last = Clock::now();
                    application.copy({{"UTF8_STRING", (words.at(3) + QString::number(index)).toUtf8()}});
                }
            } else if (words.constFirst() == QLatin1String("await-read") && words.size() == 2) {
                using Clock = std::chrono::steady_clock;
                const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(words.at(1).toInt());
                for (Clock::time_point now = Clock::now(); !application.wasRead() && now < giveUp; now = Clock::now())
                    application.serve(
                        std::max(1, int(std::chrono::ceil<std::chrono::milliseconds>(giveUp - now).count())), nullptr);
                if (!application.wasRead()) {
                    printLine("unread");
                    continue;
                }
            } else {
                return fail("app: unknown command");
            }
            printLine("copied");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = QGuiApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail("usage: own-clipboard ... | read-clipboard [FORMAT] | hold-grab ... | set-num-lock on|off");
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("own-clipboard"))
        return ownClipboard(arguments);
    if (command == QLatin1String("read-clipboard"))
        return readClipboard(arguments);
    if (command == QLatin1String("hold-grab"))
        return holdGrab(arguments);
    if (command == QLatin1String("set-num-lock"))
        return setNumLock(arguments);
    if (command == QLatin1String("type"))
        return typeKeys(arguments);
    if (command == QLatin1String("drag-source"))
        return dragSource(arguments);
    if (command == QLatin1String("read-target"))
        return readTarget(arguments);
    if (command == QLatin1String("poll-clipboard"))
        return pollClipboard(arguments);
    if (command == QLatin1String("app"))
        return runApplication(arguments);
    return fail("unknown command");
}
