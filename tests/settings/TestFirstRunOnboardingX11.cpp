#include "settings/FirstRunOnboardingView.h"
#include "settings/ShortcutRecorderControl.h"
#include "support/OnboardingFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The sheet's keyboard under a real display and window manager: keys go to the
// widget that has the focus, as the user's would.
using namespace tovarine;
using Step = FirstRunOnboardingViewModel::Step;
using RecorderKind = ShortcutRecorderControl::RecorderState::Kind;

namespace {

PermissionReadinessSnapshot ready()
{
    return {{{{PermissionKind::InputMonitoring, PermissionGrantStatus::Enabled},
              {PermissionKind::Accessibility, PermissionGrantStatus::Enabled}}},
            Date::fromSecondsSince1970(1'700'000'000),
            {}};
}

} // namespace

class TestFirstRunOnboardingX11 final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::OnboardingFixture> m_fixture;
    std::unique_ptr<test::OnboardingSheetHost> m_host;

    FirstRunOnboardingViewModel& model() { return *m_fixture->viewModel; }
    FirstRunOnboardingView& sheet() { return *m_host->sheet; }

    /// Presses a key where the focus is, in the sheet.
    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &sheet())
            target = &sheet();
        QTest::keyClick(target, key);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        m_fixture = std::make_unique<test::OnboardingFixture>();
        m_fixture->readiness.found = ready();
        m_host = std::make_unique<test::OnboardingSheetHost>(*m_fixture);
        m_host->present();
        QVERIFY(QTest::qWaitForWindowActive(&sheet()));
    }

    void cleanup()
    {
        m_host.reset();
        m_fixture.reset();
    }

    void returnPressesThePrimaryButtonOnEveryStep()
    {
        const Step steps[] = {Step::Shortcut, Step::Permissions, Step::TryIt};
        for (Step next : steps) {
            press(Qt::Key_Return);
            QCOMPARE(model().step(), next);
        }
        // On try it the primary button finishes: the host's condition turns false
        // and the sheet closes over the window that stays.
        press(Qt::Key_Return);
        QCOMPARE(m_fixture->finishes, 1);
        QVERIFY(!m_fixture->showsOnboarding);
        QTRY_VERIFY(!sheet().isVisible());
        QVERIFY(m_host->window.isVisible());
    }

    void returnWhileRecordingIsRefused()
    {
        press(Qt::Key_Return);
        QCOMPARE(model().step(), Step::Shortcut);
        // The step's first focus leaves the recorder idle.
        QCOMPARE(sheet().recorder()->recorderState().kind, RecorderKind::Idle);

        sheet().recorder()->setBeep([] {});
        QTest::mouseClick(sheet().recorder(), Qt::LeftButton);
        QTRY_VERIFY(sheet().recorder()->hasFocus());
        QCOMPARE(m_fixture->registrar.active, std::nullopt);
        press(Qt::Key_Return);
        QCOMPARE(model().step(), Step::Shortcut);
        QCOMPARE(sheet().recorder()->recorderState().kind, RecorderKind::Rejected);
        QCOMPARE(model().shortcutMessage().value_or(QString()),
                 QStringLiteral("Choose a shortcut with Ctrl, Alt, or Super."));

        press(Qt::Key_Escape);
        QCOMPARE(sheet().recorder()->recorderState().kind, RecorderKind::Idle);
        QVERIFY(sheet().isVisible());
        QCOMPARE(m_fixture->registrar.active, KeyboardShortcut::defaultOpenStudio());

        press(Qt::Key_Return);
        QCOMPARE(model().step(), Step::Permissions);
    }

    void focusAloneLeavesTheRecorderIdle()
    {
        press(Qt::Key_Return);
        sheet().recorder()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sheet().recorder()->hasFocus());
        QCOMPARE(sheet().recorder()->recorderState().kind, RecorderKind::Idle);
        QCOMPARE(m_fixture->registrar.active, KeyboardShortcut::defaultOpenStudio());

        press(Qt::Key_Return);
        QCOMPARE(model().step(), Step::Permissions);
    }

    void skipEndsTheFlow()
    {
        press(Qt::Key_Return);
        QTest::mouseClick(sheet().findChild<QPushButton*>(QStringLiteral("skip")), Qt::LeftButton);
        QVERIFY(model().isSkipped());
        QCOMPARE(m_fixture->finishes, 1);
        QTRY_VERIFY(!sheet().isVisible());
        QVERIFY(m_host->window.isVisible());
    }
};

QTEST_MAIN(TestFirstRunOnboardingX11)
#include "TestFirstRunOnboardingX11.moc"
