#include "support/KeyboardLayouts.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"
#include "support/X11Typist.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/GlobalKeyMonitor.h"
#include "HostKit/KeyPoster.h"
#include "HostKit/KeyboardHold.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <xcb/xcb.h>

using namespace tovarine;
using hostkit::KeyDown;

namespace {

constexpr int kTimeoutMs = 15000;
// Stored key codes.
constexpr quint16 kX = 7, kY = 16, kBackSpace = 51;

bool typeKey(hostkit::KeyPoster& poster, quint16 key)
{
    return poster.postKey(key, true, 0) && poster.postKey(key, false, 0);
}

/// Which locks are on at the start.
enum Locks { NoLock = 0, CapsLock = 1, NumLock = 2 };

/// Sets Caps Lock and Num Lock as `locks` says and the first layout; false without a display.
bool setLocks(int locks)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    unsigned int numLock = 0;
    const KeyCode numLockKey = XKeysymToKeycode(display, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int index = 0; index < 8 * map->max_keypermod; ++index) {
            if (numLockKey != 0 && map->modifiermap[index] == numLockKey)
                numLock = 1u << (index / map->max_keypermod);
        }
        XFreeModifiermap(map);
    }
    const unsigned int values = ((locks & CapsLock) ? unsigned(LockMask) : 0u) | ((locks & NumLock) ? numLock : 0u);
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask | numLock, values);
    XkbLockGroup(display, XkbUseCoreKbd, 0);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

/// Presses or lets go Control past this process's hold, as a paste's posted keys go.
bool postControl(bool press)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XCloseDisplay(display);
    bool sent = false;
    return control != 0 && hostkit::x11::postPastHold({{control, press}}, &sent) && sent;
}

/// Whether the keyboard's focus is in `window` or a window inside it.
bool hasKeyboard(quintptr window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    while (focus != None && focus != PointerRoot && focus != window) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0)
            break;
        if (children)
            XFree(children);
        focus = focus == root ? None : parent;
    }
    XCloseDisplay(display);
    return focus != None && focus == window;
}

/// Another application's window on a connection of its own that pastes as a plain X
/// client does: it asks for the clipboard and takes the keys it is given meanwhile,
/// noting in which order the keys and the clip come.
class PasteReceiver final {
public:
    PasteReceiver()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 300, 200, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | FocusChangeMask);
        XStoreName(m_display, m_window, "Paste receiver");
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~PasteReceiver()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    PasteReceiver(const PasteReceiver&) = delete;
    PasteReceiver& operator=(const PasteReceiver&) = delete;

    Window window() const { return m_window; }
    /// "key" for each key pressed in the window, "clip" for the clip, "no clip" for a refusal.
    const QStringList& came() const { return m_came; }
    void forget()
    {
        m_came.clear();
        m_seen.clear();
    }

    /// Types `keysym` as the user's keyboard does; true once the server took it.
    bool type(KeySym keysym)
    {
        const KeyCode key = XKeysymToKeycode(m_display, keysym);
        return key != 0 && XTestFakeKeyEvent(m_display, key, True, CurrentTime) != 0 &&
               XTestFakeKeyEvent(m_display, key, False, CurrentTime) != 0 && XSync(m_display, False) != 0;
    }

    void askForClipboard()
    {
        XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False),
                          XInternAtom(m_display, "UTF8_STRING", False), XInternAtom(m_display, "TOVARINE_PASTE", False),
                          m_window, CurrentTime);
        XFlush(m_display);
    }

    /// Reads what comes until an event of `type` came (or had come); false when none
    /// came within the test's timeout. Blocks this thread.
    bool await(int type)
    {
        const QDeadlineTimer deadline(kTimeoutMs);
        while (!m_seen.contains(type)) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                m_seen.append(event.type);
                if (event.type == KeyPress)
                    m_came.append(QStringLiteral("key"));
                else if (event.type == SelectionNotify)
                    m_came.append(event.xselection.property == None ? QStringLiteral("no clip")
                                                                    : QStringLiteral("clip"));
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            if (!m_seen.contains(type) &&
                (deadline.hasExpired() || poll(&connection, 1, int(deadline.remainingTime())) <= 0))
                return false;
        }
        return true;
    }

private:
    Display* m_display = nullptr;
    Window m_window = None;
    QList<int> m_seen;
    QStringList m_came;
};

/// Which of the hold's X calls a row holds the main thread after.
enum class StalledCall { Nothing, KeyboardGrab, ServerGrab };

/// Armed by a row: the `g_stallAt`th call of `g_stalledCall` (from 1), by any connection
/// but the probe's, is reached; on the main thread that thread then sleeps 5 s inside
/// it, elsewhere the row's main thread does so as soon as the hold gives it back.
std::atomic<StalledCall> g_stalledCall = StalledCall::Nothing;
std::atomic<int> g_stallAt = 0;
std::atomic<Display*> g_probeDisplay = nullptr;
std::atomic<bool> g_stallReached = false;
std::atomic<bool> g_stallDue = false;
constexpr std::chrono::seconds kStall(5);

void afterXCall(StalledCall call, Display* display)
{
    if (g_stalledCall != call || display == g_probeDisplay || --g_stallAt != 0)
        return;
    // The request reaches the server before the stall, as a call that waited for its answer does.
    XFlush(display);
    g_stallReached = true;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        std::this_thread::sleep_for(kStall);
    else
        g_stallDue = true;
}

/// The main thread's stall, where the armed call ran on another thread.
void stallIfDue()
{
    if (g_stallDue.exchange(false))
        std::this_thread::sleep_for(kStall);
}

/// Another client that, once the armed call was reached, asks the server one thing after
/// another and takes the keyboard for a moment until it gets it.
class ServerProbe final {
public:
    using Clock = std::chrono::steady_clock;

    ServerProbe()
        : m_display(XOpenDisplay(nullptr))
    {
        g_probeDisplay = m_display;
        if (m_display)
            m_thread = std::thread([this] { run(); });
    }
    ~ServerProbe()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        g_probeDisplay = nullptr;
        if (m_display)
            XCloseDisplay(m_display);
    }
    ServerProbe(const ServerProbe&) = delete;
    ServerProbe& operator=(const ServerProbe&) = delete;

    bool running() const { return m_display != nullptr; }
    /// From the armed call on: the longest the server took to answer, and when the keyboard was free.
    std::chrono::milliseconds longestAnswer() const { return std::chrono::milliseconds(m_longestAnswerMs); }
    std::optional<std::chrono::milliseconds> keyboardFreeAfter() const
    {
        const qint64 after = m_keyboardFreeAfterMs;
        return after < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(after));
    }

private:
    void run()
    {
        const Window root = DefaultRootWindow(m_display);
        std::optional<Clock::time_point> reachedAt;
        while (!m_stop) {
            const bool reached = g_stallReached;
            if (reached && !reachedAt)
                reachedAt = Clock::now();
            const Clock::time_point asked = Clock::now();
            XSync(m_display, False);
            const auto answered = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            if (reached)
                m_longestAnswerMs = std::max<qint64>(m_longestAnswerMs, answered.count());
            if (reached && m_keyboardFreeAfterMs < 0 &&
                XGrabKeyboard(m_display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
                XUngrabKeyboard(m_display, CurrentTime);
                XSync(m_display, False);
                m_keyboardFreeAfterMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *reachedAt).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Display* m_display;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_longestAnswerMs = 0;
    std::atomic<qint64> m_keyboardFreeAfterMs = -1;
    std::thread m_thread;
};

/// Armed by a row: runs on the main thread right after the toolkit put its answer to a
/// paste into `g_answeredWindow` in its connection, before the toolkit sends it on.
Window g_answeredWindow = None;
std::function<void()> g_afterAnswer;

} // namespace

// The hold's grabs pass here.
extern "C" int XGrabKeyboard(Display* display, Window window, Bool ownerEvents, int pointerMode, int keyboardMode,
                             Time time)
{
    using Grab = int (*)(Display*, Window, Bool, int, int, Time);
    static const auto grab = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "XGrabKeyboard"));
    const int status = grab(display, window, ownerEvents, pointerMode, keyboardMode, time);
    afterXCall(StalledCall::KeyboardGrab, display);
    return status;
}

extern "C" int XGrabServer(Display* display)
{
    using Grab = int (*)(Display*);
    static const auto grab = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "XGrabServer"));
    const int status = grab(display);
    afterXCall(StalledCall::ServerGrab, display);
    return status;
}

// Every event the toolkit sends passes here.
extern "C" xcb_void_cookie_t xcb_send_event(xcb_connection_t* connection, uint8_t propagate, xcb_window_t destination,
                                            uint32_t mask, const char* event)
{
    using Send = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, uint32_t, const char*);
    static const auto send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_event"));
    const xcb_void_cookie_t cookie = send(connection, propagate, destination, mask, event);
    const QCoreApplication* application = QCoreApplication::instance();
    if ((event[0] & 0x7f) == XCB_SELECTION_NOTIFY && destination == g_answeredWindow && g_afterAnswer && application &&
        QThread::currentThread() == application->thread())
        std::exchange(g_afterAnswer, {})();
    return cookie;
}

// Typed into the window, whether the release or, on a machine slow enough, the limit ended the hold.
bool typedWhereTyped(hostkit::HeldKeys outcome)
{
    return outcome == hostkit::HeldKeys::Typed || outcome == hostkit::HeldKeys::TypedAtLimit;
}

// The keyboard held while this process types into another application's field: the
// keys another client types meanwhile wait and land after ours, each as typed.
class TestKeyboardHold final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
    }

    void cleanupTestCase() { m_workspace.reset(); }

    void heldKeysLandAfterThePostedOnes_data()
    {
        QTest::addColumn<QStringList>("typedMeanwhile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letters") << QStringList{"a", "b"} << QStringLiteral("xyab");
        // Shift is let go before the hold ends: the key keeps the Shift it was typed with.
        QTest::newRow("shifted") << QStringList{"shift+c", "d"} << QStringLiteral("xyCd");
    }

    void heldKeysLandAfterThePostedOnes()
    {
        QFETCH(QStringList, typedMeanwhile);
        QFETCH(QString, expected);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        const std::unique_ptr<hostkit::KeyPoster> ours = hostkit::createKeyPoster();

        hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
        std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
        QVERIFY(hold);
        QVERIFY(hold->keysBeforeHold().isEmpty());
        // The server has taken these when the helper ends; ours follow them.
        QVERIFY(test::typeAsAnotherClient(typedMeanwhile));
        QVERIFY(typeKey(*ours, kX));
        QVERIFY(typeKey(*ours, kY));
        hold.reset();
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), expected, kTimeoutMs);

        // Released: keys reach the field straight away again.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), expected + QStringLiteral("z"), kTimeoutMs);
    }

    void heldKeysComeBackAsTheyWereTyped_data()
    {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<int>("locks");
        QTest::addColumn<bool>("postsControl");
        QTest::addColumn<QStringList>("typedMeanwhile");
        QTest::addColumn<QStringList>("typedOn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Caps Lock pressed between letters")
            << QString() << int(NoLock) << false << QStringList{"a", "b", "Caps_Lock", "c", "d"} << QStringList()
            << QStringLiteral("abCDA ");
        QTest::newRow("Caps Lock let go between letters")
            << QString() << int(CapsLock) << false << QStringList{"a", "b", "Caps_Lock", "c", "d"} << QStringList()
            << QStringLiteral("ABcda ");
        // A keypad digit typed before Num Lock goes off stays a digit.
        QTest::newRow("Num Lock let go between keypad keys")
            << QString() << int(NumLock) << false << QStringList{"KP_1", "Num_Lock", "KP_1", "x"} << QStringList()
            << QString();
        QTest::newRow("Num Lock pressed between keypad keys")
            << QString() << int(NoLock) << false << QStringList{"KP_1", "Num_Lock", "KP_1", "x"} << QStringList()
            << QString();
        QTest::newRow("layout switched between letters")
            << QStringLiteral("us,de") << int(NoLock) << false << QStringList{"y", "ISO_Next_Group", "y"}
            << QStringList() << QStringLiteral("yza ");
        // The paste's Control is no key of the user's; the Shift they still hold when the
        // hold ends stays down for the keys they type on.
        QTest::newRow("Control posted, Shift held past the end")
            << QString() << int(NoLock) << true << QStringList{"down+Shift_L", "a", "b"}
            << QStringList{"c", "up+Shift_L"} << QStringLiteral("ABCa ");
    }

    // A lock or layout key typed during the hold changes the keyboard at once, and
    // modifiers go down and up around the held keys: each held key comes back as it
    // was typed, as the server types the same keys without a hold, and the keyboard is
    // the user's again after it.
    void heldKeysComeBackAsTheyWereTyped()
    {
        QFETCH(QString, layouts);
        QFETCH(int, locks);
        QFETCH(bool, postsControl);
        QFETCH(QStringList, typedMeanwhile);
        QFETCH(QStringList, typedOn);
        QFETCH(QString, expected);
        const test::Layouts keyboard(layouts);
        QVERIFY(layouts.isEmpty() || keyboard.set());
        const QStringList after = typedOn + QStringList{"a", "space"};
        QString unheld;
        {
            QVERIFY(setLocks(locks));
            test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"),
                                     QString());
            QVERIFY(field.bringToFront(*m_workspace));
            QVERIFY(test::typeAsAnotherClient(typedMeanwhile + after));
            QTRY_VERIFY_WITH_TIMEOUT(field.text().endsWith(QLatin1Char(' ')), kTimeoutMs);
            unheld = field.text();
        }
        if (!expected.isEmpty())
            QCOMPARE(unheld, expected);

        QVERIFY(setLocks(locks));
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
        std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
        QVERIFY(hold);
        QVERIFY(!postsControl || postControl(true));
        QVERIFY(test::typeAsAnotherClient(typedMeanwhile));
        QVERIFY(!postsControl || postControl(false));
        QVERIFY(typedWhereTyped(hold->release()));
        hold.reset();
        QVERIFY(test::typeAsAnotherClient(after));
        QTRY_VERIFY_WITH_TIMEOUT(field.text().endsWith(QLatin1Char(' ')), kTimeoutMs);
        QCOMPARE(field.text(), unheld);
        QVERIFY(setLocks(NoLock));
    }

    // Taken while a key monitor hands over a key, the hold knows the keys that reached
    // the field after that key: deleted, they come back ahead of the held ones.
    void keysBetweenTheHandledKeyAndTheHoldAreTold()
    {
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        const std::unique_ptr<hostkit::KeyPoster> ours = hostkit::createKeyPoster();

        QList<KeyDown> before;
        bool held = false;
        bool handled = false;
        auto watch = hostkit::createGlobalKeyMonitor([&](const KeyDown& key) {
            if (handled || key.characters != QStringLiteral("a"))
                return;
            handled = true;
            // Typed on while "a" was on its way here.
            QVERIFY(test::typeAsAnotherClient({"b", "shift+c"}));
            hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
            std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
            QVERIFY(hold);
            held = true;
            before = hold->keysBeforeHold();
            QVERIFY(test::typeAsAnotherClient({"d"}));
            hold->retypeKeysBeforeHold();
            QVERIFY(typeKey(*ours, kBackSpace));
            QVERIFY(typeKey(*ours, kBackSpace));
            QVERIFY(typeKey(*ours, kX));
        });
        QVERIFY(watch);

        QVERIFY(test::typeAsAnotherClient({"a"}));
        QTRY_VERIFY_WITH_TIMEOUT(held, kTimeoutMs);
        const QList<KeyDown> expected{{KeyDown::otherKey, 0, QStringLiteral("b")},
                                      {KeyDown::otherKey, hostkit::ShiftKey, QStringLiteral("C")}};
        QCOMPARE(before, expected);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("axbCd"), kTimeoutMs);
    }

    // The limit ends the hold between two of our BackSpaces while the main thread is kept
    // away: the key it held goes in, the second BackSpace goes nowhere (it would take that
    // key), and of the keys before the hold only the one the first BackSpace took comes back.
    void ourKeysAfterTheLimitAreRefused()
    {
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        const std::unique_ptr<hostkit::KeyPoster> ours = hostkit::createKeyPoster();

        bool handled = false;
        bool done = false;
        auto watch = hostkit::createGlobalKeyMonitor([&](const KeyDown& key) {
            if (handled || key.characters != QStringLiteral("a"))
                return;
            handled = true;
            QVERIFY(test::typeAsAnotherClient({"b", "c"}));
            hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
            std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
            QVERIFY(hold);
            QCOMPARE(hold->keysBeforeHold().size(), 2);
            hold->retypeKeysBeforeHold();
            QVERIFY(ours->postKeystroke(kBackSpace, 0));
            QVERIFY(test::typeAsAnotherClient({"d"}));
            // No event of this thread is handled until the limit typed what the hold kept.
            QVERIFY(field.awaitTextBlocking(QStringLiteral("abcd"), kTimeoutMs));
            QVERIFY(!hold->refusedPosts());
            QVERIFY(!ours->postKeystroke(kBackSpace, 0));
            QVERIFY(hold->refusedPosts());
            QCOMPARE(hold->release(), hostkit::HeldKeys::TypedAtLimit);
            done = true;
        });
        QVERIFY(watch);

        QVERIFY(test::typeAsAnotherClient({"a"}));
        QTRY_VERIFY_WITH_TIMEOUT(done, 2 * kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("abcdz"), kTimeoutMs);
    }

    void heldKeysGoOnlyWhereTheyWereTyped_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("typedBefore");
        QTest::addColumn<QStringList>("typedAfter");
        QTest::addColumn<hostkit::HeldKeys>("outcome");
        const QStringList before{"l", "s", "Return"};
        QTest::newRow("window closed") << true << before << QStringList() << hostkit::HeldKeys::DroppedWindowClosed;
        QTest::newRow("other window in front")
            << false << before << QStringList() << hostkit::HeldKeys::DroppedWindowLeftFront;
        QTest::newRow("window closed, keys typed on after")
            << true << before << QStringList{"a", "shift+b", "c"} << hostkit::HeldKeys::DroppedWindowClosed;
        QTest::newRow("other window in front, keys typed on after")
            << false << before << QStringList{"a", "shift+b", "c"} << hostkit::HeldKeys::DroppedWindowLeftFront;
        QTest::newRow("window closed, keys typed after only")
            << true << QStringList() << QStringList{"a", "b"} << hostkit::HeldKeys::Typed;
    }

    // The window typed in goes while the keys wait: they are not typed into the window
    // that has the keyboard when the hold ends, and the hold says why. The keys typed
    // after it went were typed into the window that had the keyboard then: they reach it.
    void heldKeysGoOnlyWhereTheyWereTyped()
    {
        QFETCH(bool, closes);
        QFETCH(QStringList, typedBefore);
        QFETCH(QStringList, typedAfter);
        QFETCH(hostkit::HeldKeys, outcome);
        test::WindowHelper other(QStringLiteral("TovarineOtherWindow"), QStringLiteral("Other"), QString());
        std::optional<test::WindowHelper> field;
        std::unique_ptr<hostkit::KeyboardHold> hold;
        // A window manager the machine keeps past the hold's limit tells nothing: the hold
        // may have ended first, with the window still in front. Once more then.
        for (int attempt = 1;; ++attempt) {
            QVERIFY2(attempt <= 5, "the window never left the front within the hold");
            field.emplace(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
            QVERIFY(field->bringToFront(*m_workspace));
            hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
            hold.reset();
            hold = hostkit::holdKeyboard(&failure);
            QVERIFY(hold);
            QVERIFY(typedBefore.isEmpty() || test::typeAsAnotherClient(typedBefore));
            if (closes)
                field->kill();
            else
                QVERIFY(test::activateForTheUser(other.windowId()));
            QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), other.windowId(), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(other.windowId()), kTimeoutMs);
            if (hold->timeLeft() > std::chrono::milliseconds(0))
                break;
        }
        // Should the limit end the hold from here on, these go to the other window all the same.
        QVERIFY(typedAfter.isEmpty() || test::typeAsAnotherClient(typedAfter));
        QCOMPARE(hold->release(), outcome);
        hold.reset();

        // Typed after the end, this key comes after any held one that went there.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_VERIFY_WITH_TIMEOUT(other.text().endsWith(QLatin1Char('z')), kTimeoutMs);
        QString expected;
        for (const QString& key : std::as_const(typedAfter))
            expected += key.startsWith(QStringLiteral("shift+")) ? key.mid(6).toUpper() : key;
        QCOMPARE(other.text(), expected + QStringLiteral("z"));
    }

    void aStalledMainThreadHoldsNeitherTheServerNorTheKeyboard_data()
    {
        QTest::addColumn<StalledCall>("call");
        QTest::addColumn<int>("at");
        QTest::newRow("after the hold's grab of the keyboard") << StalledCall::KeyboardGrab << 1;
        QTest::newRow("after the server's grab for a posted key") << StalledCall::ServerGrab << 1;
        QTest::newRow("after the keyboard's grab again behind a posted key") << StalledCall::KeyboardGrab << 2;
        QTest::newRow("after the server's grab for the release") << StalledCall::ServerGrab << 2;
    }

    // The main thread held 5 s right after any of the hold's grabs: another client gets
    // answers from the server at once, and the keyboard at the hold's limit at the latest.
    void aStalledMainThreadHoldsNeitherTheServerNorTheKeyboard()
    {
        QFETCH(StalledCall, call);
        QFETCH(int, at);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        const auto disarm = qScopeGuard([] {
            g_stalledCall = StalledCall::Nothing;
            g_stallReached = false;
            g_stallDue = false;
        });
        ServerProbe probe;
        QVERIFY(probe.running());
        g_stallAt = at;
        g_stalledCall = call;

        hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
        std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
        QVERIFY(hold);
        stallIfDue();
        // Ended by its limit meanwhile, the hold posts nothing; either is fine here.
        Display* display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const KeyCode x = XKeysymToKeycode(display, XK_x);
        XCloseDisplay(display);
        bool sent = false;
        hostkit::x11::postPastHold({{x, true}, {x, false}}, &sent);
        stallIfDue();
        hold->release();
        stallIfDue();
        QVERIFY(g_stallReached);

        QTRY_VERIFY_WITH_TIMEOUT(probe.keyboardFreeAfter(), kTimeoutMs);
        QVERIFY2(probe.longestAnswer() < std::chrono::milliseconds(1500),
                 QByteArray::number(qint64(probe.longestAnswer().count())));
        QVERIFY2(*probe.keyboardFreeAfter() < std::chrono::milliseconds(hostkit::KeyboardHold::holdLimitMs + 500),
                 QByteArray::number(qint64(probe.keyboardFreeAfter()->count())));
    }

    // Another client types on without pause while holds begin and end: the keys held go
    // to the window before those typed after the keyboard is let go, and every key
    // reaches the window once, in the order typed.
    void keysTypedOnWhileHoldsEndReachTheWindowOnceEachInOrder()
    {
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        test::X11Typist typist;
        for (int round = 1; round <= 10; ++round) {
            hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
            std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
            QVERIFY(hold);
            // The hold ends a few keys in, while the other client types on.
            const qsizetype held = typist.count();
            typist.type(200);
            while (typist.count() < held + 3 && !typist.failed())
                std::this_thread::yield();
            QVERIFY(typedWhereTyped(hold->release()));
            hold.reset();
            QVERIFY(typist.finish());
            // Short of keys when some were lost: told below.
            if (!QTest::qWaitFor([&] { return field.text().size() >= typist.count(); }, kTimeoutMs))
                break;
        }
        const QString difference = typist.differenceFrom(field.text());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void aHoldEndsByItselfAtItsLimit_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<hostkit::HeldKeys>("outcome");
        // Let go before their owner was done, the keys may precede what it typed after: told.
        QTest::newRow("keys typed meanwhile") << QStringList{"a", "b"} << hostkit::HeldKeys::TypedAtLimit;
        QTest::newRow("nothing typed") << QStringList() << hostkit::HeldKeys::Typed;
    }

    // A hold whose owner never lets it go (the main thread stuck) ends by itself within
    // its limit, and the keys it held reach the window.
    void aHoldEndsByItselfAtItsLimit()
    {
        QFETCH(QStringList, typed);
        QFETCH(hostkit::HeldKeys, outcome);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));

        hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
        QElapsedTimer sinceHold;
        sinceHold.start();
        std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
        QVERIFY(hold);
        // No event of this thread is handled from here until the hold ended.
        if (typed.isEmpty()) {
            const QDeadlineTimer until(kTimeoutMs);
            while (hold->timeLeft() > std::chrono::milliseconds(0) && !until.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            QVERIFY(test::typeAsAnotherClient(typed));
            QVERIFY(field.awaitTextBlocking(typed.join(QString()), kTimeoutMs));
        }
        // Generous: the limit, and the field's time to show the keys on a busy machine.
        QCOMPARE_LT(sinceHold.elapsed(), hostkit::KeyboardHold::holdLimitMs + 2000);
        QCOMPARE(hold->release(), outcome);
    }

    // The limit comes while the main thread, stalled, has the answer to another
    // application's paste still in the toolkit's connection: that application gets
    // the clip before the key held meanwhile, as the clip was served first.
    void aClipServedBeforeTheLimitComesBeforeTheHeldKeys()
    {
        PasteReceiver receiver;
        QVERIFY(receiver.window() != None);
        QVERIFY(test::activateForTheUser(receiver.window()));
        QVERIFY(receiver.await(FocusIn));
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), quintptr(receiver.window()), kTimeoutMs);
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));

        // A machine that keeps the main thread past the limit before the answer tells
        // nothing: once more then.
        for (int attempt = 1;; ++attempt) {
            QVERIFY2(attempt <= 3, "the limit came before the answer every time");
            receiver.forget();
            hostkit::KeyboardHoldFailure failure = hostkit::KeyboardHoldFailure::Unavailable;
            const std::unique_ptr<hostkit::KeyboardHold> hold = hostkit::holdKeyboard(&failure);
            QVERIFY(hold);
            QVERIFY(receiver.type(XK_a));
            bool answered = false;
            bool heldOn = false;
            bool keyCame = false;
            g_answeredWindow = receiver.window();
            // The main thread stays until the limit's end of the hold typed the key.
            g_afterAnswer = [&] {
                answered = true;
                heldOn = hold->timeLeft() > std::chrono::milliseconds(0);
                keyCame = receiver.await(KeyPress);
            };
            receiver.askForClipboard();
            const bool served = QTest::qWaitFor([&] { return answered; }, kTimeoutMs);
            g_afterAnswer = {};
            QVERIFY(served);
            QVERIFY(keyCame);
            QVERIFY(receiver.await(SelectionNotify));
            QCOMPARE(hold->release(), hostkit::HeldKeys::TypedAtLimit);
            if (heldOn)
                break;
        }
        QCOMPARE(receiver.came(), (QStringList{QStringLiteral("clip"), QStringLiteral("key")}));
    }
};

QTEST_MAIN(TestKeyboardHold)
#include "TestKeyboardHold.moc"
