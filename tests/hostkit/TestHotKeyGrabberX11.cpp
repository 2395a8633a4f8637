#include "support/BusyCores.h"
#include "support/WindowHelper.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

constexpr int kTimeoutMs = 10'000;
// Stored key codes.
constexpr quint16 kA = 0;
constexpr quint16 kB = 11;
constexpr quint16 kC = 8;
constexpr quint16 kV = 9;
constexpr quint16 kX = 7;

struct Typed {
    quint16 key = 0;
    hostkit::KeyModifiers modifiers = 0;
};
using Typing = QList<Typed>;

/// Whether this process has read a key press reported on the root window: the
/// shortcut's, under its grab. Installed after the grabber, it sees the press first.
class RootPressRead final : public QAbstractNativeEventFilter {
public:
    RootPressRead() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~RootPressRead() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    RootPressRead(const RootPressRead&) = delete;
    RootPressRead& operator=(const RootPressRead&) = delete;

    bool read = false;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            read = read || key->event == key->root;
        }
        return false;
    }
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
        for (const Typed& typed : typing)
            posted = posted && m_poster->postKey(typed.key, true, typed.modifiers) &&
                     m_poster->postKey(typed.key, false, typed.modifiers);
        return posted;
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
        const Typing letters{{kA, 0}, {kB, 0}, {kC, 0}};
        QTest::newRow("letters") << letters << QStringLiteral("abc") << false;
        QTest::newRow("letters, every core busy") << letters << QStringLiteral("abc") << true;
        // Each key with the modifiers it was typed with, whatever is down when it arrives.
        QTest::newRow("a shifted letter")
            << Typing{{kA, 0}, {kB, hostkit::ShiftKey}, {kC, 0}} << QStringLiteral("aBc") << true;
        QTest::newRow("Ctrl+A selects what came before")
            << Typing{{kA, 0}, {kB, 0}, {kA, hostkit::CtrlKey}, {kC, 0}} << QStringLiteral("c") << true;
        QTest::newRow("the shortcut's key typed again")
            << Typing{{kV, 0}, {kA, 0}, {kV, 0}} << QStringLiteral("vav") << true;
    }

    void keysTypedRightAfterTheShortcutReachTheWindowThatOpensInOrder()
    {
        QFETCH(Typing, typing);
        QFETCH(QString, expected);
        QFETCH(bool, busy);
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
        QTRY_VERIFY_WITH_TIMEOUT(!grabber->isHoldingKeyboard(), hostkit::KeyboardHold::holdLimitMs + kTimeoutMs);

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
        QTest::newRow("a key read with the shortcut") << KeyAction::Nothing;
        // As a dialog the key opens: the shortcut, and the keyboard its grab freezes,
        // do not wait for it to close.
        QTest::newRow("a key that runs a loop of its own") << KeyAction::RunsALoop;
        // As a paste: its keys would queue behind the shortcut and go where the
        // shortcut sends the keys after it.
        QTest::newRow("a key that types keys of its own") << KeyAction::TypesKeys;
    }

    void aKeyTypedBeforeTheShortcutActsFirst()
    {
        QFETCH(KeyAction, action);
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
        const RootPressRead rootPress;
        bool pressReadBeforeTheKey = false;
        field.onKey(Qt::Key_A, [&] {
            order << QStringLiteral("a");
            pressReadBeforeTheKey = rootPress.read;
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

        // The key, then the shortcut, with no event turned between them: most often
        // this process reads both in one go.
        QVERIFY(m_poster->postKey(kA, true, {}) && m_poster->postKey(kA, false, {}) && pressShortcutAndType({}));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 2 * kTimeoutMs);
        QCOMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("shortcut")}));
        QCOMPARE(pressedInOwnLoop, action == KeyAction::RunsALoop);
        // Refused while the press, read with the key, waits for it. The key alone may
        // be read first: the press then waits for nothing, and nothing is refused.
        if (action == KeyAction::TypesKeys && pressReadBeforeTheKey)
            QCOMPARE(typedOwnKeys, std::optional<bool>(false));
        grabber->releaseKeyboard(false);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), kTimeoutMs);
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
};

QTEST_MAIN(TestHotKeyGrabberX11)
#include "TestHotKeyGrabberX11.moc"
