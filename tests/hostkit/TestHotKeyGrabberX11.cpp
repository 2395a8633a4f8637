#include "support/BusyCores.h"
#include "support/KeyboardLayouts.h"
#include "support/WindowHelper.h"
#include "support/X11Typist.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <xcb/xcb.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// Armed, the main thread stops 5 s once, inside the hand-over of the held keys.
std::atomic<bool> g_stallHandOver = false;

/// Client messages this process has sent (the hold's word of a press), each done at the server.
std::atomic<int> g_clientMessagesSent = 0;

void stallIfArmed()
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread() && g_stallHandOver.exchange(false))
        std::this_thread::sleep_for(std::chrono::seconds(5));
}

} // namespace

// Every keyboard grab of this process passes here: one the main thread makes while the
// stall is armed (a freeze to read the held keys) is followed by the stall.
extern "C" int XGrabKeyboard(Display* display, Window window, Bool ownerEvents, int pointerMode, int keyboardMode,
                             Time time)
{
    using Grab = int (*)(Display*, Window, Bool, int, int, Time);
    static const auto grab = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "XGrabKeyboard"));
    const int status = grab(display, window, ownerEvents, pointerMode, keyboardMode, time);
    stallIfArmed();
    return status;
}

// Every event this process sends passes here: a client message is counted once the
// server has it, so the test knows the word of a press is on the main thread's way.
extern "C" Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event)
{
    using Send = Status (*)(Display*, Window, Bool, long, XEvent*);
    static const auto send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "XSendEvent"));
    const Status status = send(display, window, propagate, mask, event);
    if (event->type == ClientMessage) {
        XSync(display, False);
        ++g_clientMessagesSent;
    }
    return status;
}

namespace {

constexpr int kTimeoutMs = 10'000;
// Stored key codes.
constexpr quint16 kA = 0;
constexpr quint16 kB = 11;
constexpr quint16 kC = 8;
constexpr quint16 kD = 2;
constexpr quint16 kV = 9;
constexpr quint16 kX = 7;
constexpr quint16 kY = 16;
constexpr quint16 kKeypad1 = 83;

struct Typed {
    quint16 key = 0;
    hostkit::KeyModifiers modifiers = 0;
    /// A lock key, typed by its keysym instead of `key`.
    KeySym lock = NoSymbol;
};
using Typing = QList<Typed>;
constexpr Typed kCapsLock{0, 0, XK_Caps_Lock};
constexpr Typed kNumLock{0, 0, XK_Num_Lock};
/// The key that locks the next layout, where the keyboard has one.
constexpr Typed kNextLayout{0, 0, XK_ISO_Next_Group};

/// What the second client waits for.
enum class Probe {
    /// A key it types reaches the window in front.
    KeyReachesWindow,
    /// It can take the keyboard: no client holds it.
    KeyboardFree,
};

/// Another X client of the test on a thread of its own, so it goes on while this
/// process's main thread is held: it probes until the keyboard serves it, and tells
/// how long after `from` that was.
class SecondClient final {
public:
    using Clock = std::chrono::steady_clock;

    SecondClient(Probe probe, quintptr window, Clock::time_point from)
        : m_thread([this, probe, window, from] {
            m_after = run(probe, Window(window), from);
            m_done = true;
        })
    {
    }
    ~SecondClient()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    SecondClient(const SecondClient&) = delete;
    SecondClient& operator=(const SecondClient&) = delete;

    /// Whether the probe has ended.
    bool done() const { return m_done; }
    /// Waits for the probe; none when the keyboard never served it.
    std::optional<std::chrono::milliseconds> after()
    {
        m_thread.join();
        return m_after;
    }

private:
    static std::optional<std::chrono::milliseconds> run(Probe probe, Window window, Clock::time_point from)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return std::nullopt;
        if (probe == Probe::KeyReachesWindow)
            XSelectInput(display, window, KeyPressMask);
        const KeyCode key = XKeysymToKeycode(display, XK_x);
        XSync(display, False);
        std::optional<std::chrono::milliseconds> result;
        while (!result && Clock::now() - from < std::chrono::milliseconds(kTimeoutMs)) {
            if (probe == Probe::KeyboardFree) {
                if (XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                  CurrentTime) == GrabSuccess) {
                    XUngrabKeyboard(display, CurrentTime);
                    result = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
                }
                XSync(display, False);
                continue;
            }
            XTestFakeKeyEvent(display, key, True, CurrentTime);
            XTestFakeKeyEvent(display, key, False, CurrentTime);
            XSync(display, False);
            // The key either reaches the window soon or was held: typed again then.
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress && event.xkey.window == window && !result)
                    result = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
            }
        }
        XCloseDisplay(display);
        return result;
    }

    std::optional<std::chrono::milliseconds> m_after;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

/// Whether the loaded object holding `code` has its symbols bound at load.
bool boundAtLoad(const void* code)
{
    struct Search {
        const void* code = nullptr;
        std::optional<bool> now;
    } search{code, std::nullopt};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            const auto address = reinterpret_cast<ElfW(Addr)>(search->code);
            const ElfW(Dyn)* dynamic = nullptr;
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                const ElfW(Addr) start = info->dlpi_addr + header.p_vaddr;
                if (header.p_type == PT_LOAD && address >= start && address < start + header.p_memsz)
                    holds = true;
                if (header.p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(start);
            }
            if (!holds)
                return 0;
            bool now = false;
            for (const ElfW(Dyn)* entry = dynamic; entry && entry->d_tag != DT_NULL; ++entry) {
                now = now || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) ||
                      (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW));
            }
            search->now = now;
            return 1;
        },
        &search);
    return search.now.value_or(false);
}

/// Where the main thread stops for 5 s after the shortcut's press.
enum class Stall {
    Nowhere,
    /// In the press's handler, before anything takes the held keys.
    AfterPress,
    /// Inside the hand-over: where it freezes the keyboard to read the held keys, or
    /// where it only asks for them, right after asking.
    InsideHandOver,
};

/// What a key typed at a window of this process does there.
enum class KeyAction { Nothing, RunsALoop, TypesKeys };

/// A field that runs an action of the test's when a key is pressed in it.
class ActingField final : public QLineEdit {
public:
    void onKey(int key, std::function<void()> action)
    {
        m_key = key;
        m_action = std::move(action);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_action && event->key() == m_key)
            m_action();
        QLineEdit::keyPressEvent(event);
    }

private:
    int m_key = 0;
    std::function<void()> m_action;
};

} // namespace

Q_DECLARE_METATYPE(Typing)
Q_DECLARE_METATYPE(KeyAction)
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Stall)

// The shortcut's grab on the test display under openbox, with another client's text
// field in front: what is typed right after the shortcut is held for this process.
class TestHotKeyGrabberX11 final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    std::unique_ptr<hostkit::KeyPoster> m_poster;

    /// The shortcut and then `typing`, posted at once: nothing turns the event loop
    /// in between, so this process sees the shortcut only after all of it was sent.
    bool pressShortcutAndType(const Typing& typing) const
    {
        const hostkit::KeyModifiers shortcut = hostkit::CtrlKey | hostkit::AltKey;
        bool posted = m_poster->postKey(kV, true, shortcut) && m_poster->postKey(kV, false, shortcut);
        for (const Typed& typed : typing) {
            if (typed.lock != NoSymbol)
                posted = posted && typeAtOnce({{typed.lock}});
            else
                posted = posted && m_poster->postKey(typed.key, true, typed.modifiers) &&
                         m_poster->postKey(typed.key, false, typed.modifiers);
        }
        return posted;
    }

    /// Presses each chord's keys in order and lets them go in reverse, every chord sent
    /// to the server at once from a connection of its own.
    static bool typeAtOnce(const QList<QList<KeySym>>& chords)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        for (const QList<KeySym>& chord : chords) {
            for (const KeySym key : chord)
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
            for (auto key = chord.crbegin(); key != chord.crend(); ++key)
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
        }
        XSync(display, False);
        XCloseDisplay(display);
        return true;
    }

    /// A grabber holding the shortcut Ctrl+Alt+V for `handler`; null when it could not.
    static std::unique_ptr<hostkit::HotKeyGrabber> grabShortcut(hostkit::HotKeyGrabber::Handler handler)
    {
        auto grabber = hostkit::createHotKeyGrabber();
        if (!grabber->installHandler(std::move(handler)) || !grabber->grab(kV, hostkit::CtrlKey | hostkit::AltKey))
            return nullptr;
        return grabber;
    }

    /// Types `key` and waits until the helper's field ends with `letter`.
    bool typeInto(WindowHelper& helper, quint16 key, QChar letter) const
    {
        return m_poster->postKey(key, true, {}) && m_poster->postKey(key, false, {}) &&
               QTest::qWaitFor([&] { return helper.text().endsWith(letter); }, kTimeoutMs);
    }

    /// Types `key` and waits until `field` ends with `letter`.
    bool typeIntoField(const QLineEdit& field, quint16 key, QChar letter) const
    {
        return m_poster->postKey(key, true, {}) && m_poster->postKey(key, false, {}) &&
               QTest::qWaitFor([&] { return field.text().endsWith(letter); }, kTimeoutMs);
    }

    /// Whether no client holds the keyboard: another connection could take it.
    static bool keyboardIsFree()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const int status =
            XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess)
            XUngrabKeyboard(display, CurrentTime);
        XCloseDisplay(display);
        return status == GrabSuccess;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        m_poster = hostkit::createKeyPoster();
    }

    void keysTypedRightAfterTheShortcutReachTheWindowThatOpensInOrder_data()
    {
        QTest::addColumn<Typing>("typing");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("layouts");
        const Typing letters{{kA, 0}, {kB, 0}, {kC, 0}};
        QTest::newRow("letters") << letters << QStringLiteral("abc") << false << QString();
        QTest::newRow("letters, every core busy") << letters << QStringLiteral("abc") << true << QString();
        // Each key with the modifiers it was typed with, whatever is down when it arrives.
        QTest::newRow("a shifted letter")
            << Typing{{kA, 0}, {kB, hostkit::ShiftKey}, {kC, 0}} << QStringLiteral("aBc") << true << QString();
        QTest::newRow("Ctrl+A selects what came before")
            << Typing{{kA, 0}, {kB, 0}, {kA, hostkit::CtrlKey}, {kC, 0}} << QStringLiteral("c") << true << QString();
        QTest::newRow("the shortcut's key typed again")
            << Typing{{kV, 0}, {kA, 0}, {kV, 0}} << QStringLiteral("vav") << true << QString();
        // Each key in the locks and layout of its press, though the hold ends in others.
        QTest::newRow("Caps Lock pressed between letters")
            << Typing{{kA, 0}, {kB, 0}, kCapsLock, {kC, 0}, {kD, 0}, kCapsLock} << QStringLiteral("abCD") << true
            << QString();
        QTest::newRow("Num Lock pressed between keypad keys")
            << Typing{{kKeypad1, 0}, kNumLock, {kKeypad1, 0}, kNumLock} << QStringLiteral("1") << true << QString();
        // Y and Z swap places in the second layout.
        QTest::newRow("layout switched between letters") << Typing{{kY, 0}, kNextLayout, {kY, 0}, kNextLayout}
                                                         << QStringLiteral("yz") << true << QStringLiteral("us,de");
    }

    void keysTypedRightAfterTheShortcutReachTheWindowThatOpensInOrder()
    {
        QFETCH(Typing, typing);
        QFETCH(QString, expected);
        QFETCH(bool, busy);
        QFETCH(QString, layouts);
        // Menu locks the next layout, as the key a user chose for it does.
        const Layouts keyboard(layouts, QStringLiteral("grp:menu_toggle"));
        QVERIFY(layouts.isEmpty() || keyboard.set());
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        QLineEdit field;
        field.setWindowTitle(QStringLiteral("Opened by the shortcut"));
        int presses = 0;
        const auto grabber = grabShortcut([&] {
            ++presses;
            field.show();
            field.activateWindow();
        });
        QVERIFY(grabber);
        // The keys go over once the window that opened has the keyboard, as the studio does it.
        const auto handOver = [&] {
            if (grabber->isHoldingKeyboard() && field.hasFocus() &&
                QGuiApplication::focusWindow() == field.windowHandle())
                grabber->releaseKeyboard(true);
        };
        // Ends before the grabber: the field still reports a change of focus as it goes.
        const QObject handOverScope;
        connect(qApp, &QApplication::focusChanged, &handOverScope, handOver);
        connect(qApp, &QGuiApplication::focusWindowChanged, &handOverScope, handOver);

        {
            std::optional<BusyCores> cores;
            if (busy)
                cores.emplace();
            QVERIFY(pressShortcutAndType(typing));
            QTRY_VERIFY_WITH_TIMEOUT(!grabber->isHoldingKeyboard() && field.hasFocus(), kTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(field.text(), expected, kTimeoutMs);
        }
        QCOMPARE(presses, 1);

        // Nothing reached the other client, and it has the keyboard back once it is in front.
        field.hide();
        QVERIFY(other.bringToFront(*m_workspace));
        QVERIFY(typeInto(other, kX, QLatin1Char('x')));
        QCOMPARE(other.text(), QStringLiteral("x"));
        QCOMPARE(field.text(), expected);
    }

    void keysHeldWhenNothingTakesThemAreDroppedAndTheKeyboardIsFree_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("released without delivery") << true;
        QTest::newRow("held until the limit") << false;
    }

    void keysHeldWhenNothingTakesThemAreDroppedAndTheKeyboardIsFree()
    {
        QFETCH(bool, released);
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        int presses = 0;
        const auto grabber = grabShortcut([&] { ++presses; });
        QVERIFY(grabber);

        QVERIFY(pressShortcutAndType({{kA, 0}, {kB, 0}}));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kTimeoutMs);
        QVERIFY(grabber->isHoldingKeyboard());
        if (released)
            grabber->releaseKeyboard(false);
        QTRY_VERIFY_WITH_TIMEOUT(!grabber->isHoldingKeyboard(),
                                 hostkit::ShortcutKeyboardHold::holdLimitMs + kTimeoutMs);
        // A hold says it has ended as soon as its end is asked for; its thread lets the
        // keyboard go a moment later, and a key typed before that is one of the dropped.
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);

        // The held letters went nowhere; the other client has the keyboard again.
        QVERIFY(typeInto(other, kC, QLatin1Char('c')));
        QCOMPARE(other.text(), QStringLiteral("c"));
    }

    void aShortcutLetGoAfterItsHoldEndedTakesTheNextPress_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::newRow("its keys handed to the window that opened") << true;
        QTest::newRow("nothing taking them") << false;
    }

    // The user keeps the shortcut down until the window is up, and lets go only then,
    // after the hold has ended: the next press of the shortcut is a press, not a repeat.
    void aShortcutLetGoAfterItsHoldEndedTakesTheNextPress()
    {
        QFETCH(bool, delivered);
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        QLineEdit field;
        int presses = 0;
        const auto grabber = grabShortcut([&] {
            ++presses;
            if (delivered && presses == 1) {
                field.show();
                field.activateWindow();
            }
        });
        QVERIFY(grabber);
        const hostkit::KeyModifiers shortcut = hostkit::CtrlKey | hostkit::AltKey;

        QVERIFY(m_poster->postKey(kV, true, shortcut));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kTimeoutMs);
        QVERIFY(grabber->isHoldingKeyboard());
        if (delivered)
            QTRY_VERIFY_WITH_TIMEOUT(field.hasFocus() && QGuiApplication::focusWindow() == field.windowHandle(),
                                     kTimeoutMs);
        grabber->releaseKeyboard(delivered);
        QVERIFY(!grabber->isHoldingKeyboard());
        QVERIFY(m_poster->postKey(kV, false, shortcut));
        // Let go, it leaves the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);

        QVERIFY(pressShortcutAndType({}));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 2, kTimeoutMs);
        grabber->releaseKeyboard(false);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
    }

    void aKeyTypedBeforeTheShortcutActsFirst_data()
    {
        QTest::addColumn<KeyAction>("action");
        // Held until the key, the shortcut and a key after it are all on this process's
        // connection: it reads them in one go.
        QTest::addColumn<bool>("mainThreadHeld");
        QTest::newRow("a key read with the shortcut") << KeyAction::Nothing << false;
        // As a dialog the key opens: the shortcut, and the keyboard its grab freezes,
        // do not wait for it to close.
        QTest::newRow("a key that runs a loop of its own") << KeyAction::RunsALoop << false;
        QTest::newRow("a key that runs a loop of its own, the main thread held meanwhile")
            << KeyAction::RunsALoop << true;
        // As a paste: its keys would queue behind the shortcut and go where the
        // shortcut sends the keys after it.
        QTest::newRow("a key that types keys of its own") << KeyAction::TypesKeys << false;
    }

    void aKeyTypedBeforeTheShortcutActsFirst()
    {
        QFETCH(KeyAction, action);
        QFETCH(bool, mainThreadHeld);
        ActingField field;
        field.setWindowTitle(QStringLiteral("Typed at before the shortcut"));
        field.show();
        field.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(field.hasFocus() && QGuiApplication::focusWindow() == field.windowHandle(),
                                 kTimeoutMs);
        QStringList order;
        QEventLoop* ownLoopRunning = nullptr;
        bool pressedInOwnLoop = false;
        std::optional<bool> typedOwnKeys;
        const auto grabber = grabShortcut([&] {
            order << QStringLiteral("shortcut");
            if (ownLoopRunning) {
                pressedInOwnLoop = true;
                ownLoopRunning->quit();
            }
        });
        QVERIFY(grabber);
        bool pressReadBeforeTheKey = false;
        field.onKey(Qt::Key_A, [&] {
            order << QStringLiteral("a");
            pressReadBeforeTheKey = hostkit::x11::shortcutPressPending();
            if (action == KeyAction::TypesKeys)
                typedOwnKeys = m_poster->postKey(kX, true, {}) && m_poster->postKey(kX, false, {});
            if (action != KeyAction::RunsALoop)
                return;
            QEventLoop loop;
            ownLoopRunning = &loop;
            QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            ownLoopRunning = nullptr;
        });

        if (mainThreadHeld) {
            const int told = g_clientMessagesSent;
            QVERIFY(typeAtOnce({{XK_a}, {XK_Control_L, XK_Alt_L, XK_v}, {XK_b}}));
            // Blocked until the hold has told of the press, then until everything sent
            // to this process's connection before now is read from it.
            const QDeadlineTimer deadline(kTimeoutMs);
            while (g_clientMessagesSent == told && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QVERIFY(g_clientMessagesSent != told);
            xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        } else {
            // The key, then the shortcut, with no event turned between them: most often
            // this process reads both in one go.
            QVERIFY(m_poster->postKey(kA, true, {}) && m_poster->postKey(kA, false, {}) && pressShortcutAndType({}));
        }
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 2 * kTimeoutMs);
        QCOMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("shortcut")}));
        QCOMPARE(pressedInOwnLoop, action == KeyAction::RunsALoop);
        if (mainThreadHeld)
            QVERIFY(pressReadBeforeTheKey);
        // Refused while the press, read with the key, waits for it. The key alone may
        // be read first: the press then waits for nothing, and nothing is refused.
        if (action == KeyAction::TypesKeys && pressReadBeforeTheKey)
            QCOMPARE(typedOwnKeys, std::optional<bool>(false));
        // The key typed after the shortcut follows the one before it.
        grabber->releaseKeyboard(mainThreadHeld);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
        if (mainThreadHeld)
            QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("ab"), kTimeoutMs);
    }

    void theShortcutPressedAgainUnderAHoldActsAfterTheKeysBeforeIt()
    {
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        ActingField field;
        field.setWindowTitle(QStringLiteral("Opened by the shortcut"));
        QStringList order;
        QList<bool> holdingAtPress;
        hostkit::HotKeyGrabber* heldBy = nullptr;
        // As the studio opens: its query starts empty. The window is up with the keyboard
        // before the presses, so the hand-overs below wait for no window manager and come
        // well within each hold's limit, however busy the machine.
        const auto grabber = grabShortcut([&] {
            order << QStringLiteral("shortcut");
            holdingAtPress << (heldBy && heldBy->isHoldingKeyboard());
            field.clear();
        });
        QVERIFY(grabber);
        heldBy = grabber.get();
        field.onKey(Qt::Key_A, [&] { order << QStringLiteral("a"); });
        const auto focused = [&] { return field.hasFocus() && QGuiApplication::focusWindow() == field.windowHandle(); };
        field.show();
        field.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(focused(), kTimeoutMs);

        // All of it before the keys of the first press are handed over, and in one go, as
        // a tool types: the first press's release and the second press carry one time.
        QVERIFY(typeAtOnce({{XK_Control_L, XK_Alt_L, XK_v}, {XK_a}, {XK_Control_L, XK_Alt_L, XK_v}, {XK_b}, {XK_c}}));
        QTRY_VERIFY_WITH_TIMEOUT(order.size() == 1 && focused(), kTimeoutMs);
        grabber->releaseKeyboard(true);
        // The key typed before the second press reaches the window first; the keys after
        // it are the second press's, held until the window it opens takes them.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, kTimeoutMs);
        QCOMPARE(order, (QStringList{QStringLiteral("shortcut"), QStringLiteral("a"), QStringLiteral("shortcut")}));
        QCOMPARE(holdingAtPress, (QList<bool>{true, true}));
        QTRY_VERIFY_WITH_TIMEOUT(focused(), kTimeoutMs);
        QVERIFY(grabber->isHoldingKeyboard());
        grabber->releaseKeyboard(true);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("bc"), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
    }

    void theKeyboardIsFreeAtTheLimitWhateverThisProcessDoes_data()
    {
        QTest::addColumn<Stall>("stall");
        QTest::addColumn<bool>("keyHeld");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<Probe>("probe");
        // The other client in front types on, and gets its keys again at the limit.
        QTest::newRow("the main thread held right after the press")
            << Stall::AfterPress << false << false << false << Probe::KeyReachesWindow;
        QTest::newRow("the main thread held, every core busy")
            << Stall::AfterPress << false << false << true << Probe::KeyReachesWindow;
        // The user keeps the shortcut down: its repeats take nothing back, and the
        // press after its release is a press.
        QTest::newRow("the shortcut's key held, its keys handed to the window that opened")
            << Stall::Nowhere << true << true << false << Probe::KeyboardFree;
        QTest::newRow("the shortcut's key held, nothing taking its keys")
            << Stall::Nowhere << true << false << false << Probe::KeyboardFree;
        // The window that opened takes the keys, and the main thread stops as it does.
        QTest::newRow("the main thread held inside the hand-over")
            << Stall::InsideHandOver << false << true << false << Probe::KeyboardFree;
        QTest::newRow("the main thread held inside the hand-over, every core busy")
            << Stall::InsideHandOver << false << true << true << Probe::KeyboardFree;
        QTest::newRow("the main thread held inside the hand-over, the shortcut's key held")
            << Stall::InsideHandOver << true << true << false << Probe::KeyboardFree;
    }

    void theKeyboardIsFreeAtTheLimitWhateverThisProcessDoes()
    {
        QFETCH(Stall, stall);
        QFETCH(bool, keyHeld);
        QFETCH(bool, delivered);
        QFETCH(bool, busy);
        QFETCH(Probe, probe);
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        QLineEdit field;
        field.setWindowTitle(QStringLiteral("Opened by the shortcut"));
        int presses = 0;
        std::optional<SecondClient::Clock::time_point> pressed;
        std::optional<SecondClient> client;
        const auto grabber = grabShortcut([&] {
            ++presses;
            // The hold has begun: from now on the other client probes.
            if (presses == 1)
                client.emplace(probe, other.windowId(), *pressed);
            if (stall == Stall::AfterPress && presses == 1)
                std::this_thread::sleep_for(std::chrono::seconds(5));
            if (delivered && presses == 1) {
                field.show();
                field.activateWindow();
            }
        });
        QVERIFY(grabber);
        const auto handOver = [&] {
            if (grabber->isHoldingKeyboard() && field.hasFocus() &&
                QGuiApplication::focusWindow() == field.windowHandle()) {
                grabber->releaseKeyboard(true);
                stallIfArmed();
            }
        };
        const QObject handOverScope;
        connect(qApp, &QApplication::focusChanged, &handOverScope, handOver);
        connect(qApp, &QGuiApplication::focusWindowChanged, &handOverScope, handOver);
        const hostkit::KeyModifiers shortcut = hostkit::CtrlKey | hostkit::AltKey;
        // A key left down by a failed row would make the next row's press a repeat.
        const auto letGo = qScopeGuard([&] {
            if (keyHeld)
                m_poster->postKey(kV, false, shortcut);
        });

        std::optional<std::chrono::milliseconds> freeAfter;
        {
            std::optional<BusyCores> cores;
            if (busy)
                cores.emplace();
            g_stallHandOver = stall == Stall::InsideHandOver;
            pressed = SecondClient::Clock::now();
            QVERIFY(m_poster->postKey(kV, true, shortcut));
            if (!keyHeld)
                QVERIFY(m_poster->postKey(kV, false, shortcut) && m_poster->postKey(kA, true, {}) &&
                        m_poster->postKey(kA, false, {}));
            QTRY_VERIFY_WITH_TIMEOUT(client, kTimeoutMs);
            // The event loop turns meanwhile: the window that opened takes the keys.
            QTRY_VERIFY_WITH_TIMEOUT(client->done(), 2 * kTimeoutMs);
            freeAfter = client->after();
        }
        // Stopped where it was asked to, before the keyboard was free.
        QVERIFY(!g_stallHandOver.exchange(false));
        QVERIFY(freeAfter);
        QVERIFY2(*freeAfter < std::chrono::milliseconds(3500), QByteArray::number(qint64(freeAfter->count())));
        QCOMPARE(presses, 1);
        if (!keyHeld)
            return;

        // Kept down 8 s in all, it repeats long after the keyboard was let go: the
        // repeats are no presses, and the press after its release is one.
        const auto heldFor = std::chrono::ceil<std::chrono::milliseconds>(SecondClient::Clock::now() - *pressed);
        QTest::qWait(int(std::max<qint64>(0, 8000 - heldFor.count())));
        // Each repeat sets off the shortcut's own grab until the hold's thread lets it go
        // again, so while the key is down the keyboard is free only between repeats; the
        // probe at the limit above is what tells the hold ended. Let go, it is free.
        QVERIFY(m_poster->postKey(kV, false, shortcut));
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
        QVERIFY(pressShortcutAndType({}));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 2, kTimeoutMs);
        grabber->releaseKeyboard(false);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
        QCOMPARE(presses, 2);
    }

    void atTheLimitKeysGoOnlyToAWindowThatTakesThem_data()
    {
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("takesKeys");
        QTest::addColumn<QString>("expected");
        // This thread blocked from the press to past the limit, as a busy machine leaves it.
        QTest::addColumn<bool>("lateAtTheLimit");
        QTest::newRow("nothing to ask") << false << false << QStringLiteral("c") << false;
        QTest::newRow("another window of the application focused") << true << false << QStringLiteral("c") << false;
        QTest::newRow("the focused window takes them") << true << true << QStringLiteral("abc") << false;
        QTest::newRow("the focused window takes them, this thread late")
            << true << true << QStringLiteral("abc") << true;
        QTest::newRow("another window focused, this thread late") << true << false << QStringLiteral("c") << true;
    }

    void atTheLimitKeysGoOnlyToAWindowThatTakesThem()
    {
        QFETCH(bool, asks);
        QFETCH(bool, takesKeys);
        QFETCH(QString, expected);
        QFETCH(bool, lateAtTheLimit);
        QLineEdit settings;
        settings.setWindowTitle(QStringLiteral("Another window of the application"));
        settings.show();
        settings.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(settings.hasFocus() && QGuiApplication::focusWindow() == settings.windowHandle(),
                                 kTimeoutMs);
        int presses = 0;
        const auto grabber = grabShortcut([&] { ++presses; });
        QVERIFY(grabber);
        if (asks)
            grabber->setLimitHandOver([&] { return takesKeys; });

        QVERIFY(pressShortcutAndType({{kA, 0}, {kB, 0}}));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kTimeoutMs);
        if (lateAtTheLimit) {
            // Blocked until the hold's own thread has ended it.
            while (grabber->isHoldingKeyboard())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!grabber->isHoldingKeyboard(),
                                 hostkit::ShortcutKeyboardHold::holdLimitMs + kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
        // Typed after the hold, the last key tells that whatever came before it is in.
        QVERIFY(typeIntoField(settings, kC, QLatin1Char('c')));
        QCOMPARE(settings.text(), expected);
    }

    void theGrabberIsBoundAtLoad()
    {
        // A toolkit whose private interface lacks what the grabber uses stops the start.
        QVERIFY(boundAtLoad(reinterpret_cast<const void*>(&hostkit::createHotKeyGrabber)));
    }

    void ungrabbingEndsAHold()
    {
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        int presses = 0;
        const auto grabber = grabShortcut([&] { ++presses; });
        QVERIFY(grabber);
        QVERIFY(pressShortcutAndType({{kA, 0}}));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kTimeoutMs);
        grabber->ungrab();
        QVERIFY(!grabber->isHoldingKeyboard());
        QVERIFY(typeInto(other, kC, QLatin1Char('c')));
        QCOMPARE(other.text(), QStringLiteral("c"));
        // The shortcut is no longer this process's either.
        QVERIFY(pressShortcutAndType({{kB, 0}}));
        QVERIFY(QTest::qWaitFor([&] { return other.text().endsWith(QLatin1Char('b')); }, kTimeoutMs));
        QCOMPARE(presses, 1);
    }

    // Another client types on without pause while holds begin and end: the keys read
    // before each hold lets the keyboard go go on to the window before those after it,
    // and every key reaches the window once, in the order typed.
    void keysTypedOnWhileHoldsEndReachTheWindowOnceEachInOrder()
    {
        QLineEdit field;
        field.setWindowTitle(QStringLiteral("Opened by the shortcut"));
        field.show();
        field.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(field.hasFocus() && QGuiApplication::focusWindow() == field.windowHandle(),
                                 kTimeoutMs);
        int presses = 0;
        const auto grabber = grabShortcut([&] { ++presses; });
        QVERIFY(grabber);
        // A hold the machine keeps past its limit gives its keys to the field as well.
        grabber->setLimitHandOver([] { return true; });

        X11Typist typist;
        for (int round = 1; round <= 10; ++round) {
            QVERIFY(typeAtOnce({{XK_Control_L, XK_Alt_L, XK_v}}));
            QTRY_COMPARE_WITH_TIMEOUT(presses, round, kTimeoutMs);
            // The hold ends a few keys in, while the other client types on.
            const qsizetype held = typist.count();
            typist.type(200);
            while (typist.count() < held + 3 && !typist.failed())
                std::this_thread::yield();
            grabber->releaseKeyboard(true);
            QVERIFY(typist.finish());
            // Short of keys when some were lost: told below.
            if (!QTest::qWaitFor([&] { return field.text().size() >= typist.count(); }, kTimeoutMs))
                break;
        }
        const QString difference = typist.differenceFrom(field.text());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
    }

    // Ended at its limit, the hold is let go at the server before it says so: another
    // client's first try to take the keyboard then meets no grab. (With the shortcut's key
    // held, each repeat takes the keyboard again for a moment, as its grab is made to.)
    void theKeyboardIsFreeOnceTheHoldSaysItEnded()
    {
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*m_workspace));
        int presses = 0;
        const auto grabber = grabShortcut([&] { ++presses; });
        QVERIFY(grabber);
        Display* second = XOpenDisplay(nullptr);
        QVERIFY(second);
        XSync(second, False);
        const hostkit::KeyModifiers shortcut = hostkit::CtrlKey | hostkit::AltKey;

        QVERIFY(m_poster->postKey(kV, true, shortcut) && m_poster->postKey(kV, false, shortcut));
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kTimeoutMs);
        QVERIFY(grabber->isHoldingKeyboard());
        // Nothing takes the keys: the hold's own thread ends it. The other client holds the
        // server meanwhile, letting it go between whiles, so a release the hold only sent
        // still waits there when the hold says it ended; it tries once then.
        std::optional<int> status;
        while (!status) {
            XGrabServer(second);
            XSync(second, False);
            const auto letGoAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (grabber->isHoldingKeyboard() && std::chrono::steady_clock::now() < letGoAt) {
            }
            if (!grabber->isHoldingKeyboard())
                status =
                    XGrabKeyboard(second, DefaultRootWindow(second), False, GrabModeAsync, GrabModeAsync, CurrentTime);
            XUngrabServer(second);
            XSync(second, False);
        }
        XUngrabKeyboard(second, CurrentTime);
        XCloseDisplay(second);
        QCOMPARE(*status, GrabSuccess);
    }
};

QTEST_MAIN(TestHotKeyGrabberX11)
#include "TestHotKeyGrabberX11.moc"
