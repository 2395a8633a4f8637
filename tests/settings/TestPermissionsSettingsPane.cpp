/*
 * Runs the permissions settings pane on a real view model over fake services and checks what its
 * status card shows. A test puts an answer into the fake readiness service, then shows the pane,
 * calls the model or presses Recheck; the model asks the service again and the pane rebuilds the
 * card from the result. Widgets inside the card are therefore replaced when the answer changes,
 * and tests look them up again after a check instead of keeping old pointers. The fake also counts
 * its refreshes, which shows how often a check ran.
 */
#include "PaneRendering.h"
#include "support/ApplicationIconTesting.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "settings/PermissionStatusRow.h"
#include "settings/PermissionsSettingsPane.h"
#include "support/PermissionFakes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tovarine;
using Status = PermissionGrantStatus;
using Kind = PermissionKind;

Q_DECLARE_METATYPE(tovarine::PermissionGrantStatus)

namespace {

// Builds the answer the fake service gives, with Input Monitoring first and Accessibility second.
// The check time is a constant, so it does not depend on the clock.
PermissionReadinessSnapshot found(Status inputMonitoring, Status accessibility)
{
    return {{{{Kind::InputMonitoring, inputMonitoring}, {Kind::Accessibility, accessibility}}},
            Date::fromSecondsSince1970(1'700'000'000),
            {}};
}

// The order of the members matters: the model is built from the two fakes and the pane from the
// model. Destruction runs the other way round, so the pane goes before the model and the model
// before the fakes.
struct Pane {
    test::FakeReadinessService readiness;
    test::FakeSettingsOpener opener;
    PermissionsSettingsViewModel model{readiness, opener};
    PermissionsSettingsPane pane{model};

    QWidget* statusCard() const { return pane.findChild<QWidget*>(QStringLiteral("statusCard")); }
    // Searched anew on each call, because a rebuild of the card replaces the rows.
    QList<PermissionStatusRow*> rows() const { return statusCard()->findChildren<PermissionStatusRow*>(); }
    // Sorted from top to bottom, since findChildren follows the object tree and not the position
    // on screen. Callers rely on this when they take the first or last divider.
    QList<QWidget*> dividers() const
    {
        QList<QWidget*> found = statusCard()->findChildren<QWidget*>(QStringLiteral("divider"));
        std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return found;
    }
    // Returns null when there is no label of that name, which the guidance test uses to prove its
    // absence.
    QLabel* label(const char* name) const { return pane.findChild<QLabel*>(QLatin1String(name)); }
    /// Lets the rebuilt status card take its place.
    void settle() { QCoreApplication::sendPostedEvents(); }

    // Showing the pane makes it check the permissions, so readiness.found has to be set before
    // this call if the card is to reflect it.
    void show()
    {
        pane.resize(test::kPaneSize);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
    }
};

} // namespace

class TestPermissionsSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Installed once before the tests, because one of them compares the drawn icon with the
    // application icon.
    void initTestCase() { installApplicationIcon(); }

    void rowsPerState_data()
    {
        QTest::addColumn<Status>("inputMonitoring");
        QTest::addColumn<Status>("accessibility");

        QTest::newRow("both enabled") << Status::Enabled << Status::Enabled;
        QTest::newRow("neither") << Status::NotEnabled << Status::NotEnabled;
        QTest::newRow("unknown and enabled") << Status::Unknown << Status::Enabled;
    }

    // Checks the order of the rows as well as their content: by index in the child list and by
    // vertical position.
    void rowsPerState()
    {
        QFETCH(Status, inputMonitoring);
        QFETCH(Status, accessibility);

        Pane pane;
        pane.readiness.found = found(inputMonitoring, accessibility);
        pane.show();

        const QList<PermissionStatusRow*> rows = pane.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Input Monitoring"));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Accessibility"));
        QVERIFY(rows.at(0)->y() < rows.at(1)->y());
        // Called from the test class, label() is the free function that gives the text for a
        // status, not the lookup by object name in Pane.
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("status"))->text(), label(inputMonitoring));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("status"))->text(), label(accessibility));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("statusSymbol"))->property("symbol").toString(),
                 systemImage(inputMonitoring));
        // Nothing here opens a settings pane for either permission: no row has a button.
        for (const PermissionStatusRow* row : rows)
            QVERIFY(!row->actionButton());

        // One divider between the rows, one before the status block.
        const QList<QWidget*> dividers = pane.dividers();
        // Without the Input Monitoring guidance there are two dividers; the guidance test below
        // expects a third.
        QCOMPARE(dividers.size(), 2);
        QVERIFY(dividers.at(0)->y() > rows.at(0)->y() && dividers.at(0)->y() < rows.at(1)->y());
        QVERIFY(dividers.at(1)->y() > rows.at(1)->y());
    }

    // The expected texts come from the model and its readiness, so this tests that each label is
    // wired to the right source and leaves the wording to the model. The message is dereferenced,
    // so it has to be set for this combination of states.
    void statusLines()
    {
        Pane pane;
        pane.readiness.found = found(Status::Enabled, Status::NotEnabled);
        pane.show();
        const PermissionReadinessSnapshot& readiness = pane.model.readiness();
        QCOMPARE(pane.label("statusMessage")->text(), *pane.model.message());
        QCOMPARE(pane.label("pasteStatus")->text(), readiness.pasteReadiness().statusMessage());
        QCOMPARE(pane.label("pasteQueueStatus")->text(), readiness.pasteQueueReadiness().statusMessage());
        QCOMPARE(pane.label("lastChecked")->text(), pane.model.lastCheckedText());
    }

    // The count goes from 0 after construction to 1 on the first show, 2 on the show after a hide,
    // and 3 and 4 on the two presses of Recheck. Building the pane alone must not check.
    void eachShowAndRecheckChecksOnce()
    {
        Pane pane;
        QCOMPARE(pane.readiness.refreshes, 0);
        pane.show();
        QCOMPARE(pane.readiness.refreshes, 1);
        pane.pane.hide();
        pane.readiness.found = found(Status::Enabled, Status::Enabled);
        pane.show();
        QCOMPARE(pane.readiness.refreshes, 2);
        QCOMPARE(pane.rows().at(0)->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Enabled"));

        // The button is looked up by name for each press, since the press itself replaces it.
        pane.pane.findChild<QPushButton*>(QStringLiteral("recheck"))->click();
        QCOMPARE(pane.readiness.refreshes, 3);
        // The button pressed was replaced; the new one works as well.
        pane.pane.findChild<QPushButton*>(QStringLiteral("recheck"))->click();
        QCOMPARE(pane.readiness.refreshes, 4);
    }

    // One check changes two things the card displays. The test counts the discarded rows to prove
    // that the card is still rebuilt just once.
    void recheckRebuildsTheCardOnce()
    {
        // Rows taken out of the card wait, parentless, for their deletion.
        const auto discardedRows = [] {
            // allWidgets() also lists widgets without a parent, so rows that were taken out but
            // not yet deleted are found here. Rows still in the card have a parent and do not
            // count.
            int count = 0;
            for (QWidget* widget : QApplication::allWidgets())
                count += qobject_cast<PermissionStatusRow*>(widget) && !widget->parent() ? 1 : 0;
            return count;
        };
        Pane pane;
        pane.readiness.found = found(Status::NotEnabled, Status::Enabled);
        pane.show();
        // Deletes what earlier rebuilds left behind, so that the count below starts at 0. Deferred
        // deletions are asked for by their event type here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(discardedRows(), 0);

        // Both the readiness and the message change.
        pane.readiness.found = found(Status::Enabled, Status::Enabled);
        pane.pane.findChild<QPushButton*>(QStringLiteral("recheck"))->click();
        // One rebuild discards the two old rows. A second rebuild for the changed message would
        // discard two more and give 4.
        QCOMPARE(discardedRows(), 2);
        QCOMPARE(pane.rows().at(0)->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Enabled"));
        QCOMPARE(pane.label("statusMessage")->text(), *pane.model.message());
    }

    // Pressing Recheck from the keyboard destroys the very button that has the focus, so the
    // rebuild must hand the focus to its replacement.
    void recheckFromTheKeyboardKeepsTheKeyboard()
    {
        Pane pane;
        pane.readiness.found = found(Status::NotEnabled, Status::Enabled);
        pane.show();
        // A widget only gets the keyboard focus while its window is active, hence the wait before
        // setFocus.
        pane.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.pane));
        QPushButton* recheck = pane.pane.findChild<QPushButton*>(QStringLiteral("recheck"));
        recheck->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(recheck->hasFocus());
        // Taken as a baseline, so the checks below count only the key presses and not the check
        // made on show.
        const int checks = pane.readiness.refreshes;
        // A changed answer, so the card is rebuilt.
        pane.readiness.found = found(Status::Enabled, Status::Enabled);
        QTest::keyClick(recheck, Qt::Key_Space);
        QCOMPARE(pane.readiness.refreshes, checks + 1);
        // The card was rebuilt: its new Recheck has the keyboard, so Space checks again.
        QPushButton* rebuilt = pane.pane.findChild<QPushButton*>(QStringLiteral("recheck"));
        // The old pointer is only compared, not used, because its button has been taken out of the
        // card.
        QVERIFY(rebuilt != recheck);
        QCOMPARE(QApplication::focusWidget(), rebuilt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(pane.readiness.refreshes, checks + 2);
    }

    // Missing permission alone does not bring up the guidance. It appears once the system settings
    // were opened for Input Monitoring, and goes when a check finds the permission enabled.
    void guidanceOnlyWhileInputMonitoringIsStillMissing()
    {
        Pane pane;
        pane.readiness.found = found(Status::NotEnabled, Status::Enabled);
        pane.show();
        QVERIFY(!pane.label("inputMonitoringGuidance"));

        pane.model.openSystemSettings(Kind::InputMonitoring);
        // The positions compared below are only right after the posted layout events have been
        // handled.
        pane.settle();
        QLabel* guidance = pane.label("inputMonitoringGuidance");
        QVERIFY(guidance);
        QCOMPARE(guidance->text(), *pane.model.inputMonitoringGuidance());
        // The guidance brings its own divider, which is the lowest of the three and sits above the
        // text.
        QCOMPARE(pane.dividers().size(), 3);
        QVERIFY(pane.dividers().last()->y() < guidance->y());

        pane.readiness.found = found(Status::Enabled, Status::Enabled);
        pane.model.recheck();
        QVERIFY(!pane.label("inputMonitoringGuidance"));
        QCOMPARE(pane.dividers().size(), 2);
    }

    // The pane is not shown here: both labels must be there as soon as it is constructed.
    void quickAddShowsTheSessionGuidance()
    {
        Pane pane;
        QCOMPARE(pane.label("sessionGuidance")->text(),
                 permissionSessionGuidance(PermissionRecoveryGuidance::current()));
        QVERIFY(test::drawsApplicationIcon(*pane.label("appIcon")));
    }

    void renders_data()
    {
        QTest::addColumn<bool>("withGuidance");
        QTest::newRow("checked") << false;
        QTest::newRow("with guidance") << true;
    }

    void renders()
    {
        QFETCH(bool, withGuidance);
        Pane pane;
        pane.readiness.found = found(Status::NotEnabled, Status::Enabled);
        if (withGuidance) {
            // Checks first, so the model already knows that Input Monitoring is missing when the
            // settings are opened. In the guidance test, show() does this.
            pane.model.recheck();
            pane.model.openSystemSettings(Kind::InputMonitoring);
        }
        // The tag "with guidance" gives the name "permissions-pane-with-guidance".
        test::renderPane(pane.pane,
                         QStringLiteral("permissions-pane-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
};

QTEST_MAIN(TestPermissionsSettingsPane)
#include "TestPermissionsSettingsPane.moc"
