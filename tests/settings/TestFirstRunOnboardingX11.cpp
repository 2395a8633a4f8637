#include "settings/FirstRunOnboardingView.h"
#include "settings/ShortcutRecorderControl.h"
#include "support/DesktopKeyScheme.h"
#include "support/OnboardingFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

// The sheet's keyboard under a real display and window manager: keys go to the
// widget that has the focus, as the user's would. CI runs it twice, once under the GTK
// desktops' key scheme, where the toolkit's own buttons take Return.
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
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    void init()
    {
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        m_fixture = std::make_unique<test::OnboardingFixture>();
        m_fixture->readiness.found = ready();
        m_host = std::make_unique<test::OnboardingSheetHost>(*m_fixture);
        m_host->present();
        // The toolkit counts the sheet active already while the window it stands on has
        // the focus; its keys go to the sheet only once the sheet itself has it.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), sheet().windowHandle(), 60'000);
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
            // Each step puts the focus on what leads on: Space presses it as well.
            QCOMPARE(QApplication::focusWidget(), sheet().primaryButton());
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

    void returnGoesOnWhicheverButtonHasTheFocus_data()
    {
        QTest::addColumn<int>("stepsBefore");
        QTest::addColumn<QString>("focused");
        QTest::newRow("step 1, Skip") << 0 << QStringLiteral("skip");
        QTest::newRow("step 2, Back") << 1 << QStringLiteral("back");
        QTest::newRow("step 2, Use Default") << 1 << QStringLiteral("useDefault");
        QTest::newRow("step 2, Start at Login") << 1 << QStringLiteral("startAtLogin");
        QTest::newRow("step 3, Recheck") << 2 << QStringLiteral("recheck");
        QTest::newRow("step 4, Skip") << 3 << QStringLiteral("skip");
    }

    /// Tabbed to another button, Return still does what the primary button says.
    void returnGoesOnWhicheverButtonHasTheFocus()
    {
        QFETCH(int, stepsBefore);
        QFETCH(QString, focused);
        for (int step = 0; step < stepsBefore; ++step)
            press(Qt::Key_Return);
        QCOMPARE(static_cast<int>(model().step()), stepsBefore);
        auto* button = sheet().findChild<QAbstractButton*>(focused);
        QVERIFY(button);
        const bool checked = button->isChecked();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        press(Qt::Key_Return);
        QVERIFY(!model().isSkipped());
        QCOMPARE(button->isChecked(), checked);
        if (stepsBefore + 1 < FirstRunOnboardingViewModel::totalSteps()) {
            QCOMPARE(static_cast<int>(model().step()), stepsBefore + 1);
        } else {
            QCOMPARE(m_fixture->finishes, 1);
            QTRY_VERIFY(!sheet().isVisible());
        }
    }

    /// Space presses the focused button, as the desktop has it.
    void spaceOnSkipSkips()
    {
        auto* skip = sheet().findChild<QPushButton*>(QStringLiteral("skip"));
        skip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(skip->hasFocus());
        press(Qt::Key_Space);
        QVERIFY(model().isSkipped());
        QCOMPARE(m_fixture->finishes, 1);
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
