#include "support/PayloadFixture.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/GlobalKeyMonitor.h"
#include "platform/MacPermissionChecker.h"
#include "platform/MacTextExpansionMonitor.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/RecordingExpansionDispatcher.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tovarine;
using hostkit::KeyDown;

namespace {

const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");
constexpr int kTimeoutMs = 15000;

/// A window of this process that counts the keys it is sent.
class OwnWindow final : public QRasterWindow {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

/// Types on the test display through XTEST, as another client would.
class Typist final {
public:
    Typist()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Typist()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void press(KeySym keysym, KeySym modifier = NoSymbol)
    {
        if (modifier != NoSymbol)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        if (modifier != NoSymbol)
            key(modifier, false);
        XSync(m_display, False);
    }

private:
    void key(KeySym keysym, bool down) { XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down, 0); }

    Display* m_display;
};

} // namespace

class TestTextExpansionX11 final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_assignments;
    std::unique_ptr<UserDefaultsTextExpansionPreferenceStore> m_preferences;
    std::unique_ptr<MacSystemPermissionChecker> m_permissions;
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    LocalTextExpansionMatcher m_matcher;

    std::unique_ptr<MacTextExpansionMonitor> monitor(TextExpansionDispatching& dispatcher)
    {
        return std::make_unique<MacTextExpansionMonitor>(
            *m_preferences, *m_assignments, m_matcher, dispatcher, *m_permissions, m_store->log.logger(),
            kOwnIdentifier, MacTextExpansionMonitor::frontmostIdentifier(*m_workspace),
            MacTextExpansionMonitor::systemEventMonitorFactory(), MacTextExpansionMonitor::systemEventMonitorRemover(),
            MacTextExpansionMonitor::defaultMaximumBufferLength,
            MacTextExpansionMonitor::defaultGeneratedEventSuppressionInterval, m_workspace.get());
    }

    bool isFrontmost(quintptr window) const
    {
        const hostkit::RunningApplicationPtr frontmost = m_workspace->frontmostApplication();
        return frontmost && frontmost->windowId() == window;
    }

    bool bringToFront(const test::WindowHelper& helper, const QString& windowClass)
    {
        for (const hostkit::RunningApplicationPtr& application : m_workspace->runningApplications(windowClass)) {
            if (application->windowId() == helper.windowId())
                application->activate();
        }
        return QTest::qWaitFor([&] { return isFrontmost(helper.windowId()); }, kTimeoutMs);
    }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_assignments = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
        m_preferences = std::make_unique<UserDefaultsTextExpansionPreferenceStore>(
            UserDefaults(m_store->folder.filePath(QStringLiteral("Tovarine.conf"))), preferenceKeys::textExpansion);
        m_preferences->saveTextExpansionPreferences(
            TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
        m_permissions = std::make_unique<MacSystemPermissionChecker>(
            &MacSystemPermissionChecker::isAccessibilityTrusted,
            &MacSystemPermissionChecker::accessibilityFallbackStatus,
            &MacSystemPermissionChecker::pasteAutomationStatus, &MacSystemPermissionChecker::inputMonitoringStatus);
        m_workspace = hostkit::createApplicationWorkspace(kOwnIdentifier);
    }

    void cleanup()
    {
        m_workspace.reset();
        m_permissions.reset();
        m_preferences.reset();
        m_assignments.reset();
        m_store.reset();
    }

    void recordHearsKeysInOrderOnTheMainThread()
    {
        QList<KeyDown> heard;
        QThread* deliveredOn = nullptr;
        auto monitor = hostkit::createGlobalKeyMonitor([&](const KeyDown& key) {
            heard.append(key);
            deliveredOn = QThread::currentThread();
        });
        QVERIFY(monitor);

        Typist typist;
        typist.press(XK_a);
        typist.press(XK_b, XK_Shift_L);
        typist.press(XK_e, XK_Control_L);
        typist.press(XK_BackSpace);
        typist.press(XK_Return);
        typist.press(XK_Left);
        typist.press(XK_F1);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 7, kTimeoutMs);
        const QList<KeyDown> expected{
            {KeyDown::otherKey, 0, QStringLiteral("a")},
            {KeyDown::otherKey, KeyDown::ShiftKey, QStringLiteral("B")},
            {KeyDown::otherKey, KeyDown::CtrlKey, QStringLiteral("e")},
            {51, 0, {}},
            {36, 0, {}},
            {123, 0, {}},
            {KeyDown::otherKey, 0, {}},
        };
        QCOMPARE(heard, expected);
        QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());

        // Gone, it hears nothing more; its thread has ended with it.
        monitor.reset();
        typist.press(XK_c);
        QTest::qWait(200);
        QCOMPARE(heard.size(), 7);
    }

    void keysTypedIntoOurWindowsAreNotCollected()
    {
        test::RecordingExpansionDispatcher expansion;
        const auto watcher = monitor(expansion);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        const QString otherClass = QStringLiteral("TovarineTypingTarget");
        test::WindowHelper other(otherClass, QStringLiteral("Typing target"));
        QVERIFY(bringToFront(other, otherClass));

        Typist typist;
        typist.press(XK_a);
        typist.press(XK_b, XK_Shift_L);
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QStringLiteral("aB"), kTimeoutMs);

        OwnWindow ours;
        ours.resize(200, 120);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        ours.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(ours.winId()), kTimeoutMs);
        // The change of the active window dropped what was typed before.
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QString(), kTimeoutMs);
        typist.press(XK_c);
        typist.press(XK_d);
        QTRY_COMPARE_WITH_TIMEOUT(ours.keys, 2, kTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(watcher->typedBuffer(), QString());

        QVERIFY(bringToFront(other, otherClass));
        typist.press(XK_e);
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QStringLiteral("e"), kTimeoutMs);
        QVERIFY(expansion.expanded.isEmpty());
    }
};

QTEST_MAIN(TestTextExpansionX11)
#include "TestTextExpansionX11.moc"
