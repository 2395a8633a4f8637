/*
 * Checks that GlobalShortcutRegistrar grabs a key combination from the X server, runs its action
 * once per press and lets go of it again. Most tests use a real grabber: they post key events,
 * count the presses and read the registrar's log. A second X client tries to grab the same keys,
 * which shows whether a combination is held or free. A fake grabber covers the case of an event
 * handler that cannot be installed, and the disabled variant is tested without any grab.
 */
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "support/ErrorTesting.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/TestSupport.h"
#include "support/X11Helper.h"

#include <QGuiApplication>
#include <QTest>

#include <X11/X.h>
#include <X11/keysym.h>

using namespace tovarine;

namespace {

// The name and the key code are given separately and nothing here checks that they fit. The code
// is what gets posted and turned into a keysym.
KeyboardShortcut shortcut(const QString& key, quint16 keyCode, ShortcutModifiers modifiers)
{
    return KeyboardShortcut{key, keyCode, modifiers};
}

// On X11 the command modifier becomes Ctrl and option becomes Alt, so this is Ctrl+Alt+B despite
// the names used. The control modifier becomes Super, as mapsToX11Grabs shows.
const KeyboardShortcut kCtrlAltB =
    shortcut(QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option});

} // namespace

// This lets the type be a column of test data. The macro has to stand outside any namespace, hence
// the full name.
Q_DECLARE_METATYPE(tovarine::KeyboardShortcut)

class TestGlobalShortcutRegistrar final : public QObject {
    Q_OBJECT

    test::RecordingLog m_log;
    // Declared after the log whose logger it is given, so it is destroyed before the log.
    std::unique_ptr<GlobalShortcutRegistrar> m_registrar;
    std::unique_ptr<hostkit::KeyPoster> m_poster;
    // Raised by the action from countPresses() and set back to zero in init(), so each row counts
    // from zero.
    int m_presses = 0;

    GlobalShortcutRegistering::Action countPresses()
    {
        // The action keeps a pointer to this test object, so it must not be run after the object
        // is gone. The registrars it is given to here are members or locals of it and end earlier.
        return [this] { ++m_presses; };
    }

    /// A press and release of the shortcut's keys, the keys held down for
    /// `holdMs` (the server repeats a key held past its repeat delay).
    void press(const KeyboardShortcut& shortcut, int holdMs = 0)
    {
        // The registrar's own mapping is used for the posted keys, so a wrong mapping would cancel
        // itself out here. The X11 masks are therefore checked separately in mapsToX11Grabs.
        const hostkit::KeyModifiers modifiers = GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers);
        // A failed check returns from this helper and not from the calling test, which goes on
        // with the failure already recorded.
        QVERIFY(m_poster->postKey(shortcut.keyCode, true, modifiers));
        if (holdMs > 0)
            QTest::qWait(holdMs);
        QVERIFY(m_poster->postKey(shortcut.keyCode, false, modifiers));
        // A release and a press in the same millisecond is how the server
        // reports a repeat: the next press comes later.
        QTest::qWait(20);
    }

    /// No action ran after the events posted so far had time to arrive.
    void verifyNoPress()
    {
        // Waiting keeps the event loop running, so a press that was wrongly delivered has the
        // chance to be counted before the comparison.
        QTest::qWait(300);
        QCOMPARE(m_presses, 0);
    }

    QStringList messages() const
    {
        QStringList messages;
        for (const AppLogEvent& event : m_log.events())
            messages.append(event.message());
        return messages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_poster = hostkit::createKeyPoster();
    }

    void init()
    {
        m_log.clear();
        m_presses = 0;
        // The real grabber is built anew for each test, so neither a shortcut nor an installed
        // handler carries over.
        m_registrar = std::make_unique<GlobalShortcutRegistrar>(hostkit::createHotKeyGrabber(), m_log.logger());
    }

    void cleanup()
    {
        // The registrar has to go here and not at the next init(): the assignment there builds the
        // new one before it destroys the old, and both would exist at once.
        m_registrar.reset();
        // Num Lock is state of the X server and outlasts the test, so it is switched off even
        // after a row that failed halfway.
        QVERIFY(test::setNumLock(false));
    }

    void runsTheActionOncePerPress_data()
    {
        // A key grab on X11 matches one exact set of modifiers, and Num Lock counts as one of
        // them. A grab of plain Ctrl+Alt+V alone would miss the key while the lock is on.
        QTest::addColumn<bool>("numLock");
        QTest::newRow("Num Lock off") << false;
        QTest::newRow("Num Lock on") << true;
    }

    void runsTheActionOncePerPress()
    {
        QFETCH(bool, numLock);
        QVERIFY(test::setNumLock(numLock));
        const KeyboardShortcut& studio = KeyboardShortcut::defaultOpenStudio();
        m_registrar->replaceShortcut(studio, countPresses());
        QCOMPARE(m_registrar->activeShortcut(), studio);

        press(studio);
        press(studio);
        QTRY_COMPARE(m_presses, 2);
        // Holding the keys for 1.5 seconds makes the server send repeats. They must add a single
        // press, taking the count from 2 to 3.
        press(studio, 1500);
        QTRY_COMPARE(m_presses, 3);
        // The comparison above passes as soon as the count reaches 3. This wait gives late repeats
        // the time to push it further, which the next check would notice.
        QTest::qWait(300);
        QCOMPARE(m_presses, 3);
        QCOMPARE(m_log.events(QStringLiteral("shortcut-invoked")).size(), 3);
    }

    void replacementReleasesTheOldCombination()
    {
        // The old action reports a failure if it runs, so an old grab that survives the
        // replacement cannot go unnoticed.
        m_registrar->replaceShortcut(KeyboardShortcut::defaultOpenStudio(), [] { QFAIL("the old action ran"); });
        m_registrar->replaceShortcut(kCtrlAltB, countPresses());
        // The handler is installed with the first registration alone. In the second, the old
        // combination is removed after the request and before the new one is complete.
        QCOMPARE(messages(), (QStringList{"Shortcut registration requested", "Shortcut handler install completed",
                                          "Shortcut registration completed", "Shortcut registration requested",
                                          "Shortcut registration removed", "Shortcut registration completed"}));
        QCOMPARE(m_log.events(QStringLiteral("shortcut-unregister")).size(), 1);

        press(KeyboardShortcut::defaultOpenStudio());
        verifyNoPress();
        // The server refuses a grab that another client already has, so the second client getting
        // Ctrl+Alt+V proves that it was released and not just ignored.
        QVERIFY(test::KeyGrabHolder(QStringLiteral("v"), {QStringLiteral("ctrl+alt")}).holds());
        press(kCtrlAltB);
        QTRY_COMPARE(m_presses, 1);
    }

    void refusalLeavesNothingGrabbed()
    {
        m_registrar->replaceShortcut(KeyboardShortcut::defaultOpenStudio(), countPresses());
        // Held by another client in one variant only, so ours get some before the refusal.
        const test::KeyGrabHolder other(QStringLiteral("b"), {QStringLiteral("ctrl+alt+numlock")});
        // If the other client did not get its grab, the registration below would succeed and the
        // test would check nothing.
        QVERIFY(other.holds());
        m_log.clear();

        QCOMPARE(test::failureOf([&] { m_registrar->replaceShortcut(kCtrlAltB, countPresses()); }),
                 test::platformFailed("register-global-shortcut"));
        // A refused replacement leaves no shortcut at all: the earlier one is not put back. An
        // invalid shortcut is different, as it is turned down before anything is released.
        QCOMPARE(m_registrar->activeShortcut(), std::nullopt);
        const QList<AppLogEvent> failures = m_log.events(QStringLiteral("shortcut-register"));
        QCOMPARE(failures.last().message(), QStringLiteral("Shortcut registration failed"));
        QCOMPARE(failures.last().level(), AppLogLevel::Warning);
        QCOMPARE(failures.last().metadata().at(QStringLiteral("status")), QStringLiteral("platformFailed"));
        // These variants were free when the registration began and must be free again after it.
        // The Num Lock variant is left out because the other client still holds it.
        QVERIFY(test::KeyGrabHolder(QStringLiteral("b"), {QStringLiteral("ctrl+alt"), QStringLiteral("ctrl+alt+lock")})
                    .holds());
        // The earlier combination, Ctrl+Alt+V, must be free too, in line with there being no
        // active shortcut.
        QVERIFY(test::KeyGrabHolder(QStringLiteral("v"), {QStringLiteral("ctrl+alt")}).holds());
    }

    void invalidShortcutChangesNothing_data()
    {
        QTest::addColumn<KeyboardShortcut>("invalid");
        // Shift alone is not enough, though it is accepted next to another modifier, as in
        // Super+Shift+Space. The second row has a proper modifier and fails for its blank key
        // name.
        QTest::newRow("shift only") << shortcut(QStringLiteral("v"), 9, ShortcutModifiers::shift);
        QTest::newRow("key of spaces") << shortcut(QStringLiteral("  "), 49, ShortcutModifiers::command);
    }

    void invalidShortcutChangesNothing()
    {
        QFETCH(KeyboardShortcut, invalid);
        m_registrar->replaceShortcut(KeyboardShortcut::defaultOpenStudio(), countPresses());
        m_log.clear();

        QCOMPARE(test::failureOf([&] { m_registrar->replaceShortcut(invalid, [] {}); }),
                 test::invalidState("register-invalid-shortcut"));
        QCOMPARE(m_registrar->activeShortcut(), KeyboardShortcut::defaultOpenStudio());
        // A single event shows that the shortcut was rejected before any request or removal was
        // logged. Its "active" value of true tells that an earlier shortcut was still in force.
        QCOMPARE(m_log.events().size(), 1);
        QCOMPARE(m_log.events().first().message(), QStringLiteral("Shortcut registration rejected"));
        QCOMPARE(m_log.events().first().metadata(), (LogMetadata{{"active", "true"}, {"status", "invalidShortcut"}}));
        // The active shortcut is more than a remembered value: the grab and its action still work
        // after the rejection.
        press(KeyboardShortcut::defaultOpenStudio());
        QTRY_COMPARE(m_presses, 1);
    }

    void keyWithoutKeysymIsRefused()
    {
        // The shortcut passes the validity check, since its key name and modifier are fine, and is
        // refused when it comes to the grab. Hence the platform error and not the invalid state
        // one.
        QCOMPARE(test::failureOf([&] {
                     m_registrar->replaceShortcut(shortcut(QStringLiteral("x"), 10, ShortcutModifiers::command), [] {});
                 }),
                 test::platformFailed("register-global-shortcut"));
    }

    void unregisterTwiceIsHarmless()
    {
        m_registrar->replaceShortcut(KeyboardShortcut::defaultOpenStudio(), countPresses());
        m_registrar->unregister();
        m_registrar->unregister();
        QCOMPARE(m_registrar->activeShortcut(), std::nullopt);
        // The second call finds nothing to remove and must not log another removal.
        QCOMPARE(m_log.events(QStringLiteral("shortcut-unregister")).size(), 1);
        press(KeyboardShortcut::defaultOpenStudio());
        verifyNoPress();
    }

    void mapsToX11Grabs_data()
    {
        QTest::addColumn<KeyboardShortcut>("shortcut");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<uint>("keysym");
        QTest::newRow("Ctrl+Alt+V") << KeyboardShortcut::defaultOpenStudio() << uint(ControlMask | Mod1Mask)
                                    << uint(XK_v);
        // The control modifier maps to Mod4, the Super key, and not to Ctrl, which belongs to
        // command in the other two rows.
        QTest::newRow("Super+Shift+Space")
            << shortcut(QStringLiteral("space"), 49, {ShortcutModifiers::control, ShortcutModifiers::shift})
            << uint(Mod4Mask | ShiftMask) << uint(XK_space);
        QTest::newRow("Ctrl+Backspace") << shortcut(QStringLiteral("delete"), 51, ShortcutModifiers::command)
                                        << uint(ControlMask) << uint(XK_BackSpace);
    }

    void mapsToX11Grabs()
    {
        QFETCH(KeyboardShortcut, shortcut);
        QFETCH(uint, mask);
        QFETCH(uint, keysym);
        // The mask is that of the shortcut alone, without the lock keys.
        QCOMPARE(hostkit::x11ModifierMask(GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers)), mask);
        QCOMPARE(hostkit::x11Keysym(shortcut.keyCode), keysym);
    }

    void handlerInstallIsRetriedUntilItWorks()
    {
        auto owned = std::make_unique<test::FakeHotKeyGrabber>();
        // Ownership moves to the registrar two lines down, so this reference is the test's way to
        // steer and inspect the fake. It is valid as long as the registrar lives.
        test::FakeHotKeyGrabber& grabber = *owned;
        grabber.refusesHandler = true;
        GlobalShortcutRegistrar registrar(std::move(owned), m_log.logger());

        // A handler that cannot be installed does not stop the registration.
        registrar.replaceShortcut(KeyboardShortcut::defaultOpenStudio(), countPresses());
        QCOMPARE(registrar.activeShortcut(), KeyboardShortcut::defaultOpenStudio());
        const QList<AppLogEvent> installs = m_log.events(QStringLiteral("shortcut-handler-install"));
        QCOMPARE(installs.size(), 1);
        QCOMPARE(installs.first().level(), AppLogLevel::Warning);
        QCOMPARE(installs.first().metadata().at(QStringLiteral("status")), QStringLiteral("platformFailed"));

        grabber.refusesHandler = false;
        registrar.replaceShortcut(kCtrlAltB, countPresses());
        registrar.replaceShortcut(KeyboardShortcut::defaultOpenStudio(), countPresses());
        // Three registrations lead to two attempts: the first is refused, the second succeeds, and
        // the third finds the handler in place and does not install it again.
        QCOMPARE(grabber.handlerInstallations, 2);
        // After the third registration the fake holds the default shortcut once more: key code 9,
        // which is v, with Ctrl and Alt.
        QCOMPARE(grabber.grabbed, (test::FakeHotKeyGrabber::Grab{9, hostkit::CtrlKey | hostkit::AltKey}));
        grabber.press();
        // The fake calls the handler directly, so the count is right at once and needs no waiting
        // comparison.
        QCOMPARE(m_presses, 1);
    }

    void disabledTwinOnlyKeepsTheShortcut()
    {
        DisabledGlobalShortcutRegistrar disabled;
        // The shortcut is remembered and its action dropped. The action fails the test if it is
        // ever run.
        disabled.replaceShortcut(KeyboardShortcut::defaultOpenStudio(), [] { QFAIL("the dropped action ran"); });
        QCOMPARE(disabled.activeShortcut(), KeyboardShortcut::defaultOpenStudio());
        QCOMPARE(test::failureOf([&] {
                     disabled.replaceShortcut(shortcut(QStringLiteral("v"), 9, ShortcutModifiers::shift), [] {});
                 }),
                 test::invalidState("register-invalid-shortcut"));
        // Validity is checked here as in the real registrar, and a rejected shortcut leaves the
        // remembered one as it was.
        QCOMPARE(disabled.activeShortcut(), KeyboardShortcut::defaultOpenStudio());
        disabled.unregister();
        QCOMPARE(disabled.activeShortcut(), std::nullopt);
    }
};

// The application object made by this macro connects to the X server, and initTestCase() then
// checks that it really is the xcb platform.
QTEST_MAIN(TestGlobalShortcutRegistrar)
#include "TestGlobalShortcutRegistrar.moc"
