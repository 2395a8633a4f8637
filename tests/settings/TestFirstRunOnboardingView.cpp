/*
 * Drives the onboarding sheet against a fixture whose permission, login, store and registrar
 * objects record the calls made to them. A test primes the fixture, calls start() to build the
 * host and present the sheet, and uses walkTo() to move the model to a step. It then clicks
 * controls or calls the model directly, and compares the widgets, the model and the recorded
 * calls. Fixture values that matter to the first display have to be set before start(); those read
 * on arrival at a step can be set up to walkTo(). The last test renders the steps and measures
 * text fit, bounds and colours.
 */
#include "identity/AppAboutInfo.h"
#include "support/ApplicationIconTesting.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/OnboardingHighlightGrid.h"
#include "settings/OnboardingHighlightView.h"
#include "settings/PermissionStatusRow.h"
#include "settings/ShortcutRecorderControl.h"
#include "style/Palette.h"
#include "support/OnboardingFixture.h"
#include "support/WidgetTesting.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <map>

using namespace tovarine;
using Step = FirstRunOnboardingViewModel::Step;
using Kind = PermissionKind;
using Status = PermissionGrantStatus;
using RecorderKind = ShortcutRecorderControl::RecorderState::Kind;

namespace {

// The fixed date keeps the snapshots independent of the clock, so the two constants below differ
// only in their grant statuses.
PermissionReadinessSnapshot snapshot(Status inputMonitoring, Status accessibility)
{
    return {{{{Kind::InputMonitoring, inputMonitoring}, {Kind::Accessibility, accessibility}}},
            Date::fromSecondsSince1970(1'700'000'000),
            {}};
}

const PermissionReadinessSnapshot kReady = snapshot(Status::Enabled, Status::Enabled);
const PermissionReadinessSnapshot kNone = snapshot(Status::NotEnabled, Status::NotEnabled);

// The modifiers are named command and option, yet they equal what the recorder yields for Ctrl and
// Alt: recordingSavesAndSuspendsTheGrab() presses Ctrl+Alt+K and expects this value.
const KeyboardShortcut kCtrlAltK{QStringLiteral("k"), 40, {ShortcutModifiers::command, ShortcutModifiers::option}};
const KeyboardShortcut kCtrlAltJ{QStringLiteral("j"), 38, {ShortcutModifiers::command, ShortcutModifiers::option}};

// Goes through the real provider rather than made-up texts, so the welcome step is laid out with
// the highlights the provider supplies and rendering() can compare their number.
AppAboutInfo realInfo()
{
    return AppAboutInfoProvider(BundleAppVersionProvider(), std::nullopt, 2026).info();
}

// WindowText is the role a QLabel paints its text with by default. Reading the palette gives the
// exact colour, which sampling antialiased glyph pixels would not.
QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Resolved against the application palette, so the expected colours follow the palette the test
// happens to run under instead of fixed RGB values.
QColor named(PaletteColor color)
{
    return paletteColor(color, QApplication::palette());
}

/// The most opaque colour of a label's picture: what its symbol is drawn in.
QColor symbolColor(const QLabel* label)
{
    // Antialiased edge pixels have a lower alpha and lose against the solid inside of the symbol.
    // The strict comparison keeps the first of equally opaque pixels. An empty pixmap yields an
    // image of size zero, so the result stays transparent.
    const QImage image = label->pixmap().toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha())
                best = pixel;
        }
    }
    return best;
}

// Compares the red, green and blue channels, not the hue angle, and ignores alpha. Each channel
// may be off by 2 to absorb rounding in the drawn picture: 100 against 102 passes, 100 against 103
// does not.
bool sameHue(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

/// The model operations that reach a step from the welcome step.
void walkTo(FirstRunOnboardingViewModel& model, Step step)
{
    // Moves forward only, so the target has to be the current step or a later one; a target
    // already passed is not reached by going back. With kNone, the way to TryIt takes two calls on
    // the permissions step, with kReady one.
    while (model.step() != step) {
        const Step before = model.step();
        model.continueForward();
        if (model.step() == before)
            model.continueForward(); // the permissions step explains once before it moves on
    }
}

} // namespace

// Lets the status be used as a test data column in startAtLoginSwitch_data(). The macro has to
// stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(tovarine::StartAtLoginStatus)

class TestFirstRunOnboardingView final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::OnboardingFixture> m_fixture;
    // Built on a reference to the fixture, so it must go first. Members are destroyed in reverse
    // order of declaration, which keeps that order even without cleanup().
    std::unique_ptr<test::OnboardingSheetHost> m_host;

    // Usable from init() on, whereas sheet() needs start() to have built the host first.
    FirstRunOnboardingViewModel& model() { return *m_fixture->viewModel; }
    FirstRunOnboardingView& sheet() { return *m_host->sheet; }

    template <typename T> T* find(const QString& name)
    {
        // Searches the whole sheet, including the pages of steps that are not current, so finding
        // a widget says nothing about its being visible. On a miss the warning names the child
        // before the caller uses the null pointer.
        T* widget = sheet().findChild<T*>(name);
        if (!widget)
            qWarning("no child named %s", qPrintable(name));
        return widget;
    }

    // Lookups that must hit the shown step start from this page, since a search from the sheet
    // could return a child of the same name on another page.
    QWidget* currentPage() { return find<QStackedWidget>(QStringLiteral("steps"))->currentWidget(); }

    void start(const PermissionReadinessSnapshot& found = kReady)
    {
        // Set before the host exists, so that no check made while presenting can see an older
        // value.
        m_fixture->readiness.found = found;
        m_host = std::make_unique<test::OnboardingSheetHost>(*m_fixture);
        m_host->present();
        // The replay case of closeFromOutside() starts with no sheet on show, and waiting for its
        // exposure would fail. A failing QVERIFY here returns from start() only; the calling test
        // is marked as failed but goes on.
        if (m_host->showsSheet())
            QVERIFY(QTest::qWaitForWindowExposed(&sheet()));
    }

    /// The observable calls so far: login status reads, permission checks, shortcut
    /// saves, login changes and finishes.
    std::map<QString, int> counts() const
    {
        // One map holds all the counters, so a single comparison catches a missing call as well as
        // one that should not have happened.
        return {{QStringLiteral("loginReads"), m_fixture->loginItems.statusReads},
                {QStringLiteral("permissionChecks"), m_fixture->readiness.refreshes},
                {QStringLiteral("saves"), m_fixture->store.saveCalls},
                {QStringLiteral("loginChanges"), static_cast<int>(m_fixture->loginItems.calls.size())},
                {QStringLiteral("finishes"), m_fixture->finishes}};
    }

private Q_SLOTS:
    // Runs once before all tests, so that the icon is in place when rendersEachStep() checks the
    // label that draws it.
    void initTestCase() { installApplicationIcon(); }
    // Runs before each test function and each data row, so counters and stored values do not carry
    // over. The host is left to start(), which gives a test room to prime the fixture.
    void init() { m_fixture = std::make_unique<test::OnboardingFixture>(realInfo()); }

    void cleanup()
    {
        // The host refers to the fixture and therefore has to be destroyed while the fixture still
        // exists.
        m_host.reset();
        m_fixture.reset();
    }

    void rendersEachStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stepLine");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<QString>("primary");

        // The string literals become QString values when streamed into the row, which is the type
        // the QString columns need.
        QTest::newRow("welcome") << Step::Welcome << true << "welcomeStep"
                                 << "Your private clipboard history"
                                 << "highlights"
                                 << "Step 1 of 4" << false << "Continue";
        QTest::newRow("shortcut") << Step::Shortcut << true << "shortcutStep"
                                  << "Choose how to open Tovarine"
                                  << "shortcutBox"
                                  << "Step 2 of 4" << true << "Continue";
        QTest::newRow("permissions ready") << Step::Permissions << true << "permissionsStep"
                                           << "Enable Tovarine permissions"
                                           << "permissionsBox"
                                           << "Step 3 of 4" << true << "Continue";
        // Differs from the row above only in readiness and in the primary title. walkTo() stops on
        // arrival, so the title is expected before the step has explained anything.
        QTest::newRow("permissions missing") << Step::Permissions << false << "permissionsStep"
                                             << "Enable Tovarine permissions"
                                             << "permissionsBox"
                                             << "Step 3 of 4" << true << "Continue without Full Setup";
        QTest::newRow("try it") << Step::TryIt << true << "tryItStep"
                                << "Try opening Tovarine"
                                << "tryItBox"
                                << "Step 4 of 4" << true << "Continue Anyway";
    }

    void rendersEachStep()
    {
        QFETCH(Step, step);
        QFETCH(bool, ready);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, box);
        QFETCH(QString, stepLine);
        QFETCH(bool, backEnabled);
        QFETCH(QString, primary);
        start(ready ? kReady : kNone);
        walkTo(model(), step);

        QCOMPARE(currentPage()->objectName(), page);
        QCOMPARE(currentPage()->findChild<QLabel*>(QStringLiteral("stepTitle"))->text(), title);
        // A widget counts as visible only if its ancestors are too, so this also proves that the
        // page and the sheet are on show.
        QVERIFY(currentPage()->findChild<QWidget*>(box)->isVisible());
        QCOMPARE(find<QLabel>(QStringLiteral("stepLine"))->text(), stepLine);
        QCOMPARE(find<QLabel>(QStringLiteral("appName"))->text(), QStringLiteral("Tovarine"));
        QVERIFY(test::drawsApplicationIcon(*find<QLabel>(QStringLiteral("appIcon"))));
        QCOMPARE(find<QPushButton>(QStringLiteral("back"))->isEnabled(), backEnabled);
        QCOMPARE(sheet().primaryButton()->text(), primary);
        // The literal pins the wording, the model's title pins where the button takes it from.
        QCOMPARE(sheet().primaryButton()->text(), model().primaryButtonTitle());
        QCOMPARE(sheet().primaryButton()->accessibleName(), primary);
        QVERIFY(sheet().primaryButton()->isDefault());
        // The same size is expected on each step, so moving between steps must not resize the
        // sheet.
        QCOMPARE(sheet().size(), QSize(640, 500));
    }

    void controlsCallTheirOperation_data()
    {
        // The last column names the counters that must rise by exactly one through a single click;
        // those not named must stay as they are.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Step>("stepAfter");
        QTest::addColumn<QStringList>("counted");

        // Arriving on the shortcut step reads the login status once, and a login
        // change reads it back once.
        QTest::newRow("skip") << Step::Shortcut << "skip" << Step::Shortcut << QStringList{"finishes"};
        // Going back lands on the shortcut step, which is an arrival like any other and costs a
        // login status read.
        QTest::newRow("back") << Step::Permissions << "back" << Step::Shortcut << QStringList{"loginReads"};
        QTest::newRow("primary") << Step::Welcome << "primary" << Step::Shortcut << QStringList{"loginReads"};
        QTest::newRow("use default") << Step::Shortcut << "useDefault" << Step::Shortcut << QStringList{"saves"};
        QTest::newRow("recheck") << Step::Permissions << "recheck" << Step::Permissions
                                 << QStringList{"permissionChecks"};
        QTest::newRow("start at login") << Step::Shortcut << "startAtLogin" << Step::Shortcut
                                        << QStringList{"loginChanges", "loginReads"};
    }

    void controlsCallTheirOperation()
    {
        QFETCH(Step, step);
        QFETCH(QString, control);
        QFETCH(Step, stepAfter);
        QFETCH(QStringList, counted);
        start();
        walkTo(model(), step);
        // Taken after walkTo(), because the walk itself causes login reads and permission checks
        // that do not belong to the click.
        const std::map<QString, int> before = counts();

        auto* button = find<QAbstractButton>(control);
        // A simulated click on a hidden or disabled button would do nothing, and the failure would
        // then look like a missing operation. The null test comes first to guard the other two.
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(model().step(), stepAfter);
        // For the "start at login" row this raises loginChanges and loginReads by one each and
        // leaves the other three alone. A counter name that counts() does not have would be
        // inserted here and make the comparison fail.
        std::map<QString, int> expected = before;
        for (const QString& name : counted)
            ++expected[name];
        QCOMPARE(counts(), expected);
    }

    void skipCompletesAndCloses()
    {
        start();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("skip")), Qt::LeftButton);
        // Skipping marks the onboarding as complete too, unlike the close from outside in
        // closeFromOutside(). The host window has to stay open behind the sheet.
        QVERIFY(model().isSkipped() && model().isComplete());
        QVERIFY(!sheet().isVisible());
        QVERIFY(m_host->window.isVisible());
    }

    void arrivalsRunOncePerArrival()
    {
        start();
        // The two numbers are the calls one move adds, not running totals. Going from Shortcut to
        // Permissions adds 2 checks, one from continuing and one from arriving, while going back
        // from TryIt adds only the 1 for arriving.
        struct Move {
            const char* operation;
            Step step;
            int loginReads;
            int permissionChecks;
        };
        // Continuing from the shortcut step checks the permissions itself too.
        const Move moves[] = {
            {"continue", Step::Shortcut, 1, 0}, {"continue", Step::Permissions, 0, 2},
            {"back", Step::Shortcut, 1, 0},     {"continue", Step::Permissions, 0, 2},
            {"continue", Step::TryIt, 0, 0},    {"back", Step::Permissions, 0, 1},
            {"back", Step::Shortcut, 1, 0},     {"back", Step::Welcome, 0, 0},
        };
        // Presenting the sheet on the welcome step must not check permissions by itself.
        QCOMPARE(m_fixture->readiness.refreshes, 0);
        for (const Move& move : moves) {
            // Measured afresh for each move, so a wrong count is reported at the move that caused
            // it.
            const int reads = m_fixture->loginItems.statusReads;
            const int checks = m_fixture->readiness.refreshes;
            if (qstrcmp(move.operation, "continue") == 0)
                model().continueForward();
            else
                model().goBack();
            QCOMPARE(model().step(), move.step);
            QCOMPARE(m_fixture->loginItems.statusReads - reads, move.loginReads);
            QCOMPARE(m_fixture->readiness.refreshes - checks, move.permissionChecks);
        }
        // Redraws on the same step are no arrival.
        const int reads = m_fixture->loginItems.statusReads;
        // The moves ended on the welcome step. Continuing arrives on the shortcut step and reads
        // once, the explicit refresh() reads once more, and restoring the default only redraws: 2
        // in total.
        model().continueForward();
        model().useDefaultShortcut();
        m_fixture->startAtLogin.refresh();
        QCOMPARE(m_fixture->loginItems.statusReads - reads, 2);
    }

    void showingTheSheetOnAStepIsAnArrival()
    {
        start();
        walkTo(model(), Step::Shortcut);
        // Hiding and showing again leaves the model on the same step, so the one read counted
        // below comes from the show and not from a change of step.
        sheet().dismiss();
        const int reads = m_fixture->loginItems.statusReads;
        sheet().show();
        QCOMPARE(m_fixture->loginItems.statusReads - reads, 1);
    }

    void recordingSavesAndSuspendsTheGrab()
    {
        start();
        walkTo(model(), Step::Shortcut);
        // Copied before the click, because recording empties the registrar's active shortcut and
        // the value could not be read afterwards.
        const KeyboardShortcut inForce = *m_fixture->registrar.active;
        ShortcutRecorderControl* recorder = sheet().recorder();
        QCOMPARE(recorder->size(), QSize(190, 30));
        QCOMPARE(recorder->displayText(), inForce.displayString());

        QTest::mouseClick(recorder, Qt::LeftButton);
        QCOMPARE(recorder->recorderState().kind, RecorderKind::Recording);
        // Nothing may be registered while recording.
        QCOMPARE(m_fixture->registrar.active, std::nullopt);

        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // One key press has to reach the store, the registrar and the model alike; if one of them
        // lagged behind, the shortcut shown, the one saved and the one in force would differ.
        QCOMPARE(m_fixture->store.saved, kCtrlAltK);
        QCOMPARE(m_fixture->registrar.active, kCtrlAltK);
        QCOMPARE(model().shortcut(), kCtrlAltK);
        // Retried, since the recorder may take up the new text only after events have been
        // processed. The model and the message are expected to be right at once.
        QTRY_COMPARE(recorder->displayText(), kCtrlAltK.displayString());
        auto* message = find<QLabel>(QStringLiteral("shortcutMessage"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("Shortcut saved."));
        QCOMPARE(textColor(message), named(PaletteColor::Secondary));
        // This label is looked up while the shortcut step is still current: its text has to follow
        // the model even when its own step is not the one on show.
        QCOMPARE(find<QLabel>(QStringLiteral("tryShortcut"))->text(), kCtrlAltK.displayString());
    }

    void refusedKeyIsShownInRed()
    {
        start();
        walkTo(model(), Step::Shortcut);
        const KeyboardShortcut inForce = *m_fixture->registrar.active;
        ShortcutRecorderControl* recorder = sheet().recorder();
        // An empty function replaces the beep, so the refused key makes no sound during the run.
        recorder->setBeep([] {});
        QTest::mouseClick(recorder, Qt::LeftButton);
        // Shift alone is not enough: the key has none of the modifiers the message asks for, so it
        // is refused and nothing is saved.
        QTest::keyClick(recorder, Qt::Key_A, Qt::ShiftModifier);

        auto* message = find<QLabel>(QStringLiteral("shortcutMessage"));
        QCOMPARE(message->text(), QStringLiteral("Choose a shortcut with Ctrl, Alt, or Super."));
        QCOMPARE(textColor(message), named(PaletteColor::Red));
        QCOMPARE(m_fixture->store.saveCalls, 0);

        // The refusal does not end the recording, which is why Escape is needed to return to Idle.
        // Only then is the earlier shortcut registered again.
        QTest::keyClick(recorder, Qt::Key_Escape);
        QCOMPARE(recorder->recorderState().kind, RecorderKind::Idle);
        QCOMPARE(m_fixture->registrar.active, inForce);
        QTRY_COMPARE(recorder->displayText(), inForce.displayString());
    }

    void sheetGoingAwayMidRecordingGivesTheGrabBack()
    {
        start();
        walkTo(model(), Step::Shortcut);
        QTest::mouseClick(sheet().recorder(), Qt::LeftButton);
        QCOMPARE(m_fixture->registrar.active, std::nullopt);
        // Saved elsewhere meanwhile: the recording's end changes the model's
        // shortcut while the sheet is being destroyed.
        m_fixture->store.saved = kCtrlAltJ;

        // Destroys the sheet while its recorder is still recording. The model belongs to the
        // fixture and outlives it, so the results can still be read.
        delete m_host->sheet;
        // Keeps the host from holding on to the deleted sheet when cleanup() destroys it. From
        // here on sheet() must not be called in this test.
        m_host->sheet = nullptr;
        // The value taken up again is the one now in the store, not the one that was active before
        // the recording began.
        QCOMPARE(m_fixture->registrar.active, kCtrlAltJ);
        QCOMPARE(model().shortcut(), kCtrlAltJ);
    }

    void shortcutTheServiceRefusesIsNotKeptOnDisplay()
    {
        // Set before anything is recorded, so the registrar turns down a key press that is valid
        // in itself. This is a different refusal from the one in refusedKeyIsShownInRed(), where
        // the modifiers are at fault.
        m_fixture->registrar.refused.append(kCtrlAltJ);
        start();
        walkTo(model(), Step::Shortcut);
        const KeyboardShortcut inForce = model().shortcut();
        ShortcutRecorderControl* recorder = sheet().recorder();
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);

        auto* message = find<QLabel>(QStringLiteral("shortcutMessage"));
        QCOMPARE(textColor(message), named(PaletteColor::Red));
        QCOMPARE(message->text(), *model().shortcutMessage());
        QCOMPARE(model().shortcut(), inForce);
        // The recorder must fall back to the shortcut still in force; showing the refused one
        // would suggest that it works.
        QTRY_COMPARE(recorder->displayText(), inForce.displayString());
        QCOMPARE(recorder->recorderState().kind, RecorderKind::Idle);
    }

    void defaultRestoredIsSecondary_data()
    {
        QTest::addColumn<bool>("byBackspace");
        QTest::newRow("Use Default") << false;
        QTest::newRow("Backspace in the recorder") << true;
    }

    void defaultRestoredIsSecondary()
    {
        QFETCH(bool, byBackspace);
        // Store and registrar are both moved off the default before start(), so that restoring it
        // is a real change in each of them.
        m_fixture->store.saved = kCtrlAltK;
        m_fixture->registrar.replaceShortcut(kCtrlAltK, {});
        start();
        walkTo(model(), Step::Shortcut);
        ShortcutRecorderControl* recorder = sheet().recorder();
        if (byBackspace) {
            QTest::mouseClick(recorder, Qt::LeftButton);
            // Backspace during a recording restores the default instead of being recorded as a
            // key, and has to end in the same state as the button.
            QTest::keyClick(recorder, Qt::Key_Backspace);
        } else {
            QTest::mouseClick(find<QPushButton>(QStringLiteral("useDefault")), Qt::LeftButton);
        }

        auto* message = find<QLabel>(QStringLiteral("shortcutMessage"));
        QCOMPARE(message->text(), QStringLiteral("Default shortcut restored."));
        QCOMPARE(textColor(message), named(PaletteColor::Secondary));
        QCOMPARE(m_fixture->store.saved, KeyboardShortcut::defaultOpenStudio());
        QCOMPARE(m_fixture->registrar.active, KeyboardShortcut::defaultOpenStudio());
        QTRY_COMPARE(recorder->displayText(), KeyboardShortcut::defaultOpenStudio().displayString());
    }

    void noShortcutMessageNoLine()
    {
        start();
        walkTo(model(), Step::Shortcut);
        QVERIFY(!model().shortcutMessage());
        // The shortcut page is current here, so an invisible label means that the line itself is
        // hidden and not merely its page.
        QVERIFY(!find<QLabel>(QStringLiteral("shortcutMessage"))->isVisible());
    }

    void startAtLoginSwitch_data()
    {
        QTest::addColumn<StartAtLoginStatus>("status");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("red");

        // The switch is on for Enabled and RequiresApproval, whether or not the system supports
        // the feature. It can be used only if the feature is supported and the status is not
        // Unavailable, and in these rows the message is red exactly when it cannot be used.
        // "unsupported, enabled" thus gives on, not usable, red.
        QTest::newRow("enabled") << StartAtLoginStatus::Enabled << true << true << true << false;
        QTest::newRow("requires approval") << StartAtLoginStatus::RequiresApproval << true << true << true << false;
        QTest::newRow("disabled") << StartAtLoginStatus::Disabled << true << false << true << false;
        QTest::newRow("missing entry") << StartAtLoginStatus::MissingLoginItem << true << false << true << false;
        QTest::newRow("unavailable") << StartAtLoginStatus::Unavailable << true << false << false << true;
        QTest::newRow("unsupported") << StartAtLoginStatus::Disabled << false << false << false << true;
        QTest::newRow("unsupported, enabled") << StartAtLoginStatus::Enabled << false << true << false << true;
    }

    void startAtLoginSwitch()
    {
        QFETCH(StartAtLoginStatus, status);
        QFETCH(bool, supported);
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(bool, red);
        start();
        // Changing the status after start() is early enough, because arriving on the shortcut step
        // reads it again.
        m_fixture->loginItems.current = status;
        m_fixture->loginItems.supported = supported;
        walkTo(model(), Step::Shortcut);

        auto* toggle = find<QCheckBox>(QStringLiteral("startAtLogin"));
        QCOMPARE(toggle->isChecked(), on);
        QCOMPARE(toggle->isEnabled(), enabled);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Start at Login"));
        auto* message = find<QLabel>(QStringLiteral("startAtLoginMessage"));
        QVERIFY(message->isVisible());
        // The wording is taken from the start-at-login object and not repeated in the table; only
        // the colour is fixed per row.
        QCOMPARE(message->text(), *m_fixture->startAtLogin.message());
        QCOMPARE(textColor(message), named(red ? PaletteColor::Red : PaletteColor::Secondary));
    }

    void refusedLoginChangeSnapsBack()
    {
        m_fixture->loginItems.failsChange = true;
        start();
        walkTo(model(), Step::Shortcut);
        auto* toggle = find<QCheckBox>(QStringLiteral("startAtLogin"));
        // A click flips the check box by itself before the login change is tried. After the
        // refusal the box has to be set back, or it would show a state that is not in effect.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(m_fixture->loginItems.calls, QStringList{QStringLiteral("setEnabled(true)")});
        QVERIFY(!toggle->isChecked());
        QCOMPARE(find<QLabel>(QStringLiteral("startAtLoginMessage"))->text(),
                 QStringLiteral("Could not update Start at Login."));
    }

    void permissionsBoxLayout()
    {
        start(kNone);
        walkTo(model(), Step::Permissions);
        auto* box = find<QWidget>(QStringLiteral("permissionsBox"));

        const QList<PermissionStatusRow*> rows = box->findChildren<PermissionStatusRow*>();
        QCOMPARE(rows.size(), 2);
        // Even with both permissions missing, the rows in this box carry no button of their own.
        for (const PermissionStatusRow* row : rows)
            QVERIFY(!row->actionButton());

        // Top to bottom: row, divider, row, divider, the status lines.
        QList<QPair<int, QString>> order;
        // findChildren() follows the widget tree, not the screen, so each child is noted with its
        // top edge in the box's coordinates. Mapping to the box makes children at different
        // nesting depths comparable.
        for (QWidget* child : box->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const QString name = child->objectName();
            if (name == QLatin1String("permissionRow") || name == QLatin1String("divider") ||
                name == QLatin1String("permissionSummary"))
                order.append({child->mapTo(box, QPoint(0, 0)).y(), name});
        }
        // Pairs sort by the y position first and by name on a tie, which turns the list into the
        // order seen from top to bottom.
        std::sort(order.begin(), order.end());
        QStringList names;
        for (const auto& entry : order)
            names.append(entry.second);
        // The extra parentheses keep the commas of the list from being read as further macro
        // arguments.
        QCOMPARE(names, (QStringList{"permissionRow", "divider", "permissionRow", "divider", "permissionSummary"}));
    }

    void permissionStatusLines()
    {
        // Sets the status held before any check. start() sets only what a check will find, and the
        // first comparisons below run before a check has been made.
        m_fixture->readiness.current = kNone;
        start(kNone);
        auto* summary = find<QLabel>(QStringLiteral("permissionSummary"));
        auto* fallback = find<QLabel>(QStringLiteral("fallbackMessage"));
        // Before any check the model has no message: the readiness summary shows.
        QVERIFY(!model().permissionMessage());
        // Read while the welcome step is still current, so the labels of the permissions page must
        // be filled before that step is reached.
        QCOMPARE(summary->text(), kNone.summary());
        QCOMPARE(find<QLabel>(QStringLiteral("pasteStatus"))->text(), kNone.pasteReadiness().statusMessage());
        QCOMPARE(find<QLabel>(QStringLiteral("pasteQueueStatus"))->text(), kNone.pasteQueueReadiness().statusMessage());

        walkTo(model(), Step::Permissions);
        model().continueForward(); // explains what is lost without both
        QVERIFY(model().permissionMessage());
        QCOMPARE(summary->text(), *model().permissionMessage());
        QVERIFY(!fallback->isVisible());

        // Asking for the Input Monitoring settings gives the model a fallback message in this
        // fixture, and the line hidden until now has to appear with it.
        model().openPermissionSettings(Kind::InputMonitoring);
        QVERIFY(model().inputMonitoringFallbackMessage());
        QVERIFY(fallback->isVisible());
        QCOMPARE(fallback->text(), *model().inputMonitoringFallbackMessage());
    }

    void tryItBox()
    {
        start();
        walkTo(model(), Step::TryIt);
        auto* symbol = find<QLabel>(QStringLiteral("trySymbol"));
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("keyboard"));
        // The property names the symbol that was asked for; the pixels show that it was really
        // drawn, and in the right colour.
        QVERIFY(sameHue(symbolColor(symbol), named(PaletteColor::Secondary)));
        QCOMPARE(find<QLabel>(QStringLiteral("tryShortcut"))->text(), model().shortcut().displayString());
        QCOMPARE(find<QLabel>(QStringLiteral("tryMessage"))->text(), model().tryItMessage());
        QCOMPARE(sheet().primaryButton()->text(), QStringLiteral("Continue Anyway"));

        // The step stays the same, so symbol, message and button title have to change through a
        // redraw alone.
        model().recordShortcutTrySuccess();
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(sameHue(symbolColor(symbol), named(PaletteColor::Green)));
        QCOMPARE(find<QLabel>(QStringLiteral("tryMessage"))->text(), model().tryItMessage());
        QCOMPARE(sheet().primaryButton()->text(), QStringLiteral("Start Using Tovarine"));
    }

    void closeFromOutside_data()
    {
        QTest::addColumn<bool>("replaying");
        QTest::newRow("first run") << false;
        QTest::newRow("replay") << true;
    }

    void closeFromOutside()
    {
        QFETCH(bool, replaying);
        // Has to precede start(), which would otherwise present the sheet as on a first run.
        // beginReplay() is then what brings it up.
        if (replaying)
            m_fixture->showsOnboarding = false;
        start();
        if (replaying) {
            model().beginReplay();
            QVERIFY(sheet().isVisible());
        }
        walkTo(model(), Step::Shortcut);

        QTest::keyClick(&sheet(), Qt::Key_Escape);
        QVERIFY(!sheet().isVisible());
        QVERIFY(m_host->window.isVisible());
        // Both ways of opening must end with this flag off and no replay running, whichever of the
        // two was set before.
        QVERIFY(!m_fixture->showsOnboarding);
        QVERIFY(!model().isReplaying());
        // A close from outside is no completion.
        QVERIFY(!model().isComplete());
        QCOMPARE(m_fixture->finishes, 0);
        QCOMPARE(m_fixture->replayFinishes, 0);
    }

    void highlightGridColumns_data()
    {
        // One pixel decides between the middle rows: 351 gives one column, 352 two. Two columns of
        // 170, the least width rendering() accepts, take 340 of the 352. At 120 the count must
        // still be 1 and not 0.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrower than a column") << 120 << 1;
        QTest::newRow("one column") << 351 << 1;
        QTest::newRow("two columns exactly") << 352 << 2;
        QTest::newRow("the sheet's width") << 584 << 3;
    }

    void highlightGridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(OnboardingHighlightGrid::columnCount(width), columns);
    }

    void rendering_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("welcome") << Step::Welcome;
        QTest::newRow("shortcut") << Step::Shortcut;
        QTest::newRow("permissions") << Step::Permissions;
        QTest::newRow("try it") << Step::TryIt;
        // Same step as the row above; rendering() tells them apart by the row's name, so renaming
        // this row means changing the comparison there too.
        QTest::newRow("try it, tried") << Step::TryIt;
    }

    void rendering()
    {
        QFETCH(Step, step);
        m_fixture->loginItems.current = StartAtLoginStatus::Enabled;
        start(kNone);
        walkTo(model(), step);
        // Brings up the message line, so that the page is measured with it in place.
        if (step == Step::Shortcut)
            model().rejectShortcut(QStringLiteral("Choose a shortcut with Ctrl, Alt, or Super."));
        if (step == Step::Permissions)
            model().continueForward(); // the longest message: what is lost without both
        const bool tried = QTest::currentDataTag() == QByteArray("try it, tried");
        if (tried)
            model().recordShortcutTrySuccess();
        // Lets pending layout and paint events run, since the messages set above change the sizes
        // measured below.
        QCoreApplication::processEvents();

        // Commas are dropped and spaces become hyphens, so "try it, tried" is saved as
        // "onboarding-try-it-tried", apart from the picture of the untried step.
        const QString name = QStringLiteral("onboarding-") +
                             QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).replace(' ', '-');
        QVERIFY(!test::saveRendering(sheet(), name).isEmpty());
        QCOMPARE(sheet().size(), QSize(640, 500));
        QVERIFY(find<QStackedWidget>(QStringLiteral("steps"))->height() >= 250);

        QWidget* page = currentPage();
        const QList<QLabel*> labels = sheet().findChildren<QLabel*>();
        // Counts the labels really measured. Without the check after the loop, a sheet whose
        // labels were all hidden or empty would pass.
        int checked = 0;
        for (QLabel* label : labels) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            QVERIFY2(test::showsWholeText(*label), qPrintable(label->objectName() + ": " + label->text()));
            QVERIFY2(test::liesInside(*label, sheet()), qPrintable(label->text()));
            ++checked;
        }
        QVERIFY(checked > 3);
        for (QAbstractButton* button : sheet().findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            QVERIFY2(test::showsWholeLabel(*button), qPrintable(button->objectName()));
            QVERIFY2(test::liesInside(*button, sheet()), qPrintable(button->objectName()));
        }
        // Nothing of the step's content spills under the footer.
        auto* footer = find<QWidget>(QStringLiteral("footer"));
        for (QWidget* child : page->findChildren<QWidget*>()) {
            // The point lies just below the child's last pixel row, so a child ending exactly
            // where the footer begins is still accepted.
            if (child->isVisible())
                QVERIFY2(child->mapTo(&sheet(), QPoint(0, child->height())).y() <= footer->y(),
                         qPrintable(child->objectName()));
        }
        if (step == Step::TryIt) {
            // What the sheet shows, not only what it says: the check in green after a try.
            auto* symbol = find<QLabel>(QStringLiteral("trySymbol"));
            // Grabs the whole sheet rather than the label's pixmap, so anything covering or
            // tinting the symbol shows up too.
            const QImage shown = sheet().grab().toImage();
            const QRect area(symbol->mapTo(&sheet(), QPoint(0, 0)), symbol->size());
            QColor strongest(Qt::transparent);
            // Starts below the smallest possible value, so the first pixel is taken even if it is
            // pure grey with a chroma of 0.
            int strongestChroma = -1;
            // QRect::bottom() and right() name the last row and column inside the rectangle, hence
            // the inclusive bounds.
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // The area is in logical coordinates, the image in device pixels. At a ratio
                    // of 2, the point (10, 20) is read at (20, 40).
                    const QColor pixel = shown.pixelColor(QPoint(x, y) * shown.devicePixelRatio());
                    // The spread between the strongest and weakest channel: (120, 120, 120) gives
                    // 0, (40, 180, 80) gives 140.
                    const int chroma = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                                       std::min({pixel.red(), pixel.green(), pixel.blue()});
                    if (chroma > strongestChroma) {
                        strongestChroma = chroma;
                        strongest = pixel;
                    }
                }
            }
            // The gap between the limits 60 and 30 leaves room for antialiasing and palette tints.
            // A tried symbol must be clearly coloured with green on top, an untried one close to
            // grey.
            if (tried)
                QVERIFY2(strongestChroma > 60 && strongest.green() > strongest.red() &&
                             strongest.green() > strongest.blue(),
                         qPrintable(strongest.name()));
            else
                QVERIFY2(strongestChroma < 30, qPrintable(strongest.name()));
        }
        if (step == Step::Welcome) {
            const QList<OnboardingHighlightView*> highlights = page->findChildren<OnboardingHighlightView*>();
            // Privacy and feature highlights are separate lists in the info, and each entry of
            // both needs a view of its own.
            QCOMPARE(highlights.size(),
                     model().appInfo().privacyHighlights.size() + model().appInfo().featureHighlights.size());
            for (const OnboardingHighlightView* highlight : highlights)
                QVERIFY(highlight->width() >= 170);
        }
    }
};

QTEST_MAIN(TestFirstRunOnboardingView)
#include "TestFirstRunOnboardingView.moc"
