/*
 * Drives a shortcut recorder with synthetic key events on a real display while a registrar holds a
 * real grab of the default studio shortcut. The recorder's began and ended callbacks suspend and
 * resume the service's registration, so posted keys go to the box during a recording and to the
 * grab's action afterwards. The one test runs two recordings in a row, the first ended by a
 * shortcut and the second by Escape, and checks after each that the registration is active again.
 */
#include "support/DesktopKeyScheme.h"
#include "HostKit/HotKeyGrabber.h"
#include "HostKit/KeyPoster.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/ShortcutSettingsService.h"
#include "settings/ShortcutRecorderControl.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QtTest>

using namespace tovarine;

namespace {

const KeyboardShortcut kDefault = KeyboardShortcut::defaultOpenStudio();

} // namespace

// The recorder on the test display, the studio shortcut grabbed for real: while
// it records, the shortcut's own keys reach the box instead of the grab.
class TestShortcutRecorderX11 final : public QObject {
    Q_OBJECT

    test::RecordingLog m_log;
    std::unique_ptr<hostkit::KeyPoster> m_poster;

    // Posts a full press and release, so that no key stays down for the next step. A failing
    // QVERIFY returns from this helper only; the calling test goes on with the failure recorded.
    void post(quint16 keyCode, const hostkit::KeyModifiers& modifiers)
    {
        QVERIFY(m_poster->postKey(keyCode, true, modifiers));
        QVERIFY(m_poster->postKey(keyCode, false, modifiers));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_poster = hostkit::createKeyPoster();
    }

    void recordingTakesTheShortcutInForce()
    {
        test::FakeShortcutStore store;
        GlobalShortcutRegistrar registrar(hostkit::createHotKeyGrabber(), m_log.logger());
        ShortcutSettingsService service(store, registrar, m_log.logger());
        int presses = 0;
        // Kept in a named variable because resumeRegistration takes the action again after each
        // recording, and the callback below captures it by reference.
        const GlobalShortcutRegistering::Action action = [&presses] { ++presses; };
        QCOMPARE(service.start(action).kind, ShortcutSettingsService::Result::Kind::Applied);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* recorder = new ShortcutRecorderControl(&window);
        recorder->setFixedSize(176, 30);
        layout->addWidget(recorder);
        QList<KeyboardShortcut> recorded;
        ShortcutRecorderControl::Callbacks callbacks;
        callbacks.onRecord = [&recorded](const KeyboardShortcut& shortcut) { recorded << shortcut; };
        callbacks.onRecordingBegan = [&service] { service.suspendRegistration(); };
        callbacks.onRecordingEnded = [&service, &action] { service.resumeRegistration(action); };
        recorder->updateRecorder(kDefault, callbacks);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const hostkit::KeyModifiers modifiers = GlobalShortcutRegistrar::hotKeyModifiers(kDefault.modifiers);
        QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
        // The click begins the recording and runs onRecordingBegan before it returns. The grab has
        // to be gone before the keys are posted, or it would take them from the box.
        QCOMPARE(registrar.activeShortcut(), std::nullopt);
        post(kDefault.keyCode, modifiers);
        // Posted keys come back from the display server as events, so the result is awaited with
        // the event loop running.
        QTRY_COMPARE(recorded, QList<KeyboardShortcut>{kDefault});
        QCOMPARE(recorder->recorderState().kind, ShortcutRecorderControl::RecorderState::Kind::Idle);
        QCOMPARE(presses, 0);
        QCOMPARE(registrar.activeShortcut(), kDefault);

        // Escape ends a recording too, and the grab is back in force.
        QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
        QCOMPARE(registrar.activeShortcut(), std::nullopt);
        QVERIFY(test::postEscapeThroughXTest());
        QTRY_COMPARE(recorder->recorderState().kind, ShortcutRecorderControl::RecorderState::Kind::Idle);
        QCOMPARE(registrar.activeShortcut(), kDefault);
        QCOMPARE(recorded.size(), 1);
        // The same keys that were recorded before now reach the action. The count going from 0 to
        // 1 shows that the resumed registration still carries it.
        post(kDefault.keyCode, modifiers);
        QTRY_COMPARE(presses, 1);
    }
};

QTEST_MAIN(TestShortcutRecorderX11)
#include "TestShortcutRecorderX11.moc"
