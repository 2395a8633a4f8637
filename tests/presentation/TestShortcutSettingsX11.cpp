/*
 * Runs the shortcut service against a real X11 display, with a real key grab and a settings file
 * in a temporary folder. Keys are posted synthetically, and a counter shows how often the
 * registered action ran. Each test builds its own store and service over a fresh registrar, while
 * the key poster and the folder last for the whole run. Because key events arrive through the
 * event loop, the tests wait after each press before they trust the count.
 */
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/ShortcutSettingsService.h"
#include "services/PreferenceStores.h"
#include "support/TestSupport.h"
#include "support/X11Helper.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;
using Result = ShortcutSettingsService::Result;

namespace {

const KeyboardShortcut kDefault = KeyboardShortcut::defaultOpenStudio();
const KeyboardShortcut kCtrlAltB{QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option}};
// Names the default, which is the shortcut in force whenever these tests expect a rejection.
const Result kFailed = Result::rejected(kDefault, QStringLiteral("That shortcut could not be registered."));

} // namespace

// The service over the real key grab and the real settings file, pressed with
// synthetic keys on the test display.
class TestShortcutSettingsX11 final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    test::RecordingLog m_log;
    std::unique_ptr<hostkit::KeyPoster> m_poster;
    std::unique_ptr<GlobalShortcutRegistrar> m_registrar;
    // A running total within one test, so a second press is expected to bring it to 2.
    int m_presses = 0;

    GlobalShortcutRegistering::Action countPresses()
    {
        return [this] { ++m_presses; };
    }

    // Posts key down and key up with the same modifiers, after translating them into the form the
    // poster takes. The short wait runs the event loop.
    void press(const KeyboardShortcut& shortcut)
    {
        const hostkit::KeyModifiers modifiers = GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers);
        QVERIFY(m_poster->postKey(shortcut.keyCode, true, modifiers));
        QVERIFY(m_poster->postKey(shortcut.keyCode, false, modifiers));
        QTest::qWait(20);
    }

    /// Presses `shortcut` and waits until the action has run `expected` times in
    /// all, then long enough for a stray extra run to show.
    void pressAndExpect(const KeyboardShortcut& shortcut, int expected)
    {
        press(shortcut);
        QTRY_COMPARE(m_presses, expected);
        QTest::qWait(300);
        QCOMPARE(m_presses, expected);
    }

    // Each call makes a new object for the same path, so a store and a later check read the same
    // file.
    UserDefaults settingsFile() const { return UserDefaults(m_dir.filePath(QStringLiteral("Tovarine.conf"))); }

private Q_SLOTS:
    void initTestCase()
    {
        // Key grabs here are those of X11, so another Qt platform would make the remaining tests
        // meaningless.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_dir.isValid());
        m_poster = hostkit::createKeyPoster();
    }

    // Without the saved file the next service falls back to the default shortcut, which every test
    // here relies on.
    void init()
    {
        QFile::remove(settingsFile().filePath());
        m_log.clear();
        m_presses = 0;
        m_registrar = std::make_unique<GlobalShortcutRegistrar>(hostkit::createHotKeyGrabber(), m_log.logger());
    }

    // The service is a local of the test and refers to this registrar; by now it is gone, so the
    // registrar can go too.
    void cleanup() { m_registrar.reset(); }

    void eachPressRunsTheActionOnce()
    {
        SettingsShortcutPreferenceStore store(settingsFile(), preferenceKeys::openStudioShortcut);
        ShortcutSettingsService service(store, *m_registrar, m_log.logger());
        QCOMPARE(service.start(countPresses()), Result::applied(kDefault));
        // Starting with the default must leave no entry in the file.
        QCOMPARE(settingsFile().data(preferenceKeys::openStudioShortcut), std::nullopt);

        pressAndExpect(kDefault, 1);
        // The second press shows that the registration outlives its first use.
        pressAndExpect(kDefault, 2);
    }

    void combinationHeldElsewhereIsRejected()
    {
        // Takes Ctrl+Alt+B before the service asks for it; X11 grants a key combination to one
        // client at a time. The holder lives to the end of the test, so the combination stays
        // taken throughout.
        const test::KeyGrabHolder other(QStringLiteral("b"), {QStringLiteral("ctrl+alt")});
        QVERIFY(other.holds());
        SettingsShortcutPreferenceStore store(settingsFile(), preferenceKeys::openStudioShortcut);
        ShortcutSettingsService service(store, *m_registrar, m_log.logger());
        QCOMPARE(service.start(countPresses()), Result::applied(kDefault));

        QCOMPARE(service.updateShortcut(kCtrlAltB, countPresses()), kFailed);
        QCOMPARE(service.currentShortcut(), kDefault);
        QCOMPARE(store.loadShortcut(), kDefault);
        QCOMPARE(m_log.events(QStringLiteral("register-shortcut")).size(), 1);
        pressAndExpect(kDefault, 1);
    }

    void unsavedShortcutIsNotLeftRegistered()
    {
        // A folder path that is a file: the settings file cannot be written.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path treats the blocker file as a folder. Start still succeeds, because it does not
        // save.
        SettingsShortcutPreferenceStore store(UserDefaults(blocker.fileName() + QStringLiteral("/Tovarine.conf")),
                                              preferenceKeys::openStudioShortcut);
        ShortcutSettingsService service(store, *m_registrar, m_log.logger());
        QCOMPARE(service.start(countPresses()), Result::applied(kDefault));

        QCOMPARE(service.updateShortcut(kCtrlAltB, countPresses()), kFailed);
        QCOMPARE(m_registrar->activeShortcut(), kDefault);
        // Not pressAndExpect: a total of 0 is already true before the key arrives, so just the
        // fixed wait can reveal a stray run.
        press(kCtrlAltB);
        QTest::qWait(300);
        QCOMPARE(m_presses, 0);
        // Nobody holds Ctrl+Alt+B any more: another client can take it.
        QVERIFY(test::KeyGrabHolder(QStringLiteral("b"), {QStringLiteral("ctrl+alt")}).holds());
        // The default was registered again after the failed save, so this press is the first to
        // count.
        pressAndExpect(kDefault, 1);
    }
};

QTEST_MAIN(TestShortcutSettingsX11)
#include "TestShortcutSettingsX11.moc"
