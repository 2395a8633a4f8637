/*
 * Starts AppRuntime with the file key store and checks what it hands out: the container, the view
 * models and the static action factories. The home is reset ahead of each test. The table-driven
 * part pairs a step on the running runtime with a condition to wait for and the number of times
 * the studio must have opened, counted by a fake overlay attached to the command controller.
 */
#include "shell/AppRuntime.h"

#include "assembly/AppContainer.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/ClipboardMonitor.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/DisabledSoftwareUpdateController.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "services/PreferenceStores.h"
#include "support/ContainerFixture.h"
#include "support/FakeStudioOverlay.h"
#include "support/X11Helper.h"

#include <QTest>

#include <functional>
#include <memory>

// A start that opens the store (the file key store, no update feed) on the test display.
using namespace tovarine;

using RuntimeStep = std::function<void(AppRuntime&)>;
using RuntimeCheck = std::function<bool(const AppRuntime&)>;
// Test table columns travel through QVariant, so both function types must be known to the
// meta-type system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(RuntimeStep)
Q_DECLARE_METATYPE(RuntimeCheck)

namespace {

constexpr int kTimeoutMs = 10'000;

// Compares the whole string with the title and the summary; a clip that merely contains the text
// does not count.
bool listShows(const MainClipboardViewModel& viewModel, const QString& text)
{
    for (const ClipMetadata& clip : viewModel.clips()) {
        if (clip.title == text || clip.summary == text)
            return true;
    }
    return false;
}

} // namespace

class TestAppRuntimeX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startedRuntimeRunsOverTheStore();
    void copyRightAfterConstructionReachesTheList();
    void handedOutActions_data();
    void handedOutActions();

private:
    std::unique_ptr<test::ContainerHome> m_home;
};

void TestAppRuntimeX11::initTestCase()
{
    // Set before the first runtime is constructed, so the choice is already in the environment
    // when a key store is picked.
    qputenv("TOVARINE_KEY_STORE", "file");
    m_home = std::make_unique<test::ContainerHome>();
}

void TestAppRuntimeX11::init()
{
    // Qt Test calls init() before each row of a table as well, so no row starts on the home as the
    // row before it left it.
    m_home->reset();
}

void TestAppRuntimeX11::cleanupTestCase()
{
    m_home.reset();
}

void TestAppRuntimeX11::startedRuntimeRunsOverTheStore()
{
    AppRuntime runtime;

    QVERIFY(runtime.container() != nullptr);
    QCOMPARE(runtime.startupErrorMessage(), std::nullopt);
    QCOMPARE(runtime.viewModel().errorMessage(), std::nullopt);
    // The values are nanoseconds: 75'000'000 is 75 ms and, below, 120'000'000 is 120 ms.
    QCOMPARE(runtime.viewModel().selectedActionOptionsDebounceNanoseconds(), 75'000'000u);
    QCOMPARE(runtime.viewModel().searchDebounceNanoseconds(), 120'000'000u);
    QCOMPARE(runtime.viewModel().searchPageSize(), 30);
    QVERIFY(runtime.settingsViewModel().appExclusionsViewModel().isEnabled());
    // A build without a feed checks nothing.
    QCOMPARE(runtime.softwareUpdateManager().status(),
             SoftwareUpdateAvailability::failed(DisabledSoftwareUpdateController::unavailableInThisLaunchText()));
    QVERIFY(runtime.container()->pasteboardMonitor().isRunning());
    // Addresses are compared, not values: the runtime must hand out the container's own objects,
    // not equal copies.
    QCOMPARE(&runtime.workspace(), &runtime.container()->workspace());
    QCOMPARE(&runtime.clipboard(), &runtime.container()->clipboard());
}

void TestAppRuntimeX11::copyRightAfterConstructionReachesTheList()
{
    AppRuntime runtime;
    const QString text = QStringLiteral("copied right after the start");
    // An X11 selection is served by its owner on request, so `owner` has to stay in scope until
    // the wait below is over.
    test::ClipboardOwner owner({{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()}});
    QVERIFY(owner.owns());

    QTRY_VERIFY_WITH_TIMEOUT(listShows(runtime.viewModel(), text), kTimeoutMs);
}

void TestAppRuntimeX11::handedOutActions_data()
{
    QTest::addColumn<RuntimeStep>("act");
    QTest::addColumn<RuntimeCheck>("done");
    QTest::addColumn<int>("shows");

    // For rows whose whole effect is the overlay being shown; their proof is the `shows` column.
    const RuntimeCheck nothingElse = [](const AppRuntime&) { return true; };
    QTest::newRow("global shortcut opens the studio")
        << RuntimeStep([](AppRuntime& runtime) { runtime.settingsViewModel().activationAction()(); }) << nothingElse
        << 1;
    QTest::newRow("activation without an onboarding still opens the studio") << RuntimeStep([](AppRuntime& runtime) {
        // Only the command controller is filled in, so the action has to manage without the rest
        // of the coordinator.
        auto coordinator = std::make_shared<OpenShortcutCoordinator>();
        coordinator->commandController = runtime.commandController();
        AppRuntime::runActivationActionTask(coordinator)();
    }) << nothingElse << 1;
    QTest::newRow("finishing the onboarding completes it and opens the studio") << RuntimeStep([](AppRuntime& runtime) {
        runtime.onboardingViewModel().complete();
    }) << RuntimeCheck([](const AppRuntime& runtime) {
        return !runtime.viewModel().showsOnboarding() &&
               runtime.container()->onboardingService().hasCompletedPrivacyOnboarding();
    }) << 1;
    QTest::newRow("finishing without the list still opens the studio") << RuntimeStep([](AppRuntime& runtime) {
        // The first call makes the action and the trailing parentheses run it, here with a null in
        // place of the list.
        AppRuntime::onboardingCompletionAction(nullptr, runtime.commandController())();
    }) << nothingElse << 1;
    // Captured by value below, since the step and the check run after this function has returned.
    const KeyboardShortcut chosen{QStringLiteral("j"), 38, {ShortcutModifiers::command, ShortcutModifiers::shift}};
    QTest::newRow("onboarding's shortcut shows in the settings") << RuntimeStep([chosen](AppRuntime& runtime) {
        runtime.onboardingViewModel().updateShortcut(chosen);
    }) << RuntimeCheck([chosen](const AppRuntime& runtime) {
        return runtime.settingsViewModel().shortcut() == chosen &&
               runtime.settingsViewModel().shortcutMessage() == std::nullopt;
    }) << 0;
    QTest::newRow("settings replay the onboarding")
        << RuntimeStep([](AppRuntime& runtime) { runtime.settingsViewModel().onboardingReplayPresenter()(); })
        << RuntimeCheck([](const AppRuntime& runtime) { return runtime.onboardingViewModel().isReplaying(); }) << 0;
    QTest::newRow("turning text expansion off stops the key monitor") << RuntimeStep([](AppRuntime& runtime) {
        runtime.settingsViewModel().textExpansionViewModel().setEnabled(false);
    }) << RuntimeCheck([](const AppRuntime& runtime) {
        return !runtime.container()->textExpansionMonitor().isMonitoring();
    }) << 0;
    QTest::newRow("the key monitor reloads also without the list") << RuntimeStep([](AppRuntime& runtime) {
        // Writes the preference straight to the store, past the view models, so the monitor learns
        // of it only through the callback run at the end of the step.
        SettingsTextExpansionPreferenceStore store(UserDefaults::standard(),
                                                   QString::fromLatin1(preferenceKeys::textExpansion));
        TextExpansionPreferences preferences = store.loadTextExpansionPreferences();
        preferences.isEnabled = false;
        store.saveTextExpansionPreferences(preferences);
        AppRuntime::textExpansionPreferencesChanged(nullptr, runtime.container()->textExpansionMonitor())();
    }) << RuntimeCheck([](const AppRuntime& runtime) {
        return !runtime.container()->textExpansionMonitor().isMonitoring();
    }) << 0;
}

void TestAppRuntimeX11::handedOutActions()
{
    QFETCH(RuntimeStep, act);
    QFETCH(RuntimeCheck, done);
    QFETCH(int, shows);

    // Turned on before the runtime exists, so that it starts with the monitor running. The rows
    // that expect the monitor to stop would otherwise pass without having stopped anything.
    SettingsTextExpansionPreferenceStore expansion(UserDefaults::standard(),
                                                   QString::fromLatin1(preferenceKeys::textExpansion));
    TextExpansionPreferences preferences = expansion.loadTextExpansionPreferences();
    preferences.isEnabled = true;
    expansion.saveTextExpansionPreferences(preferences);

    AppRuntime runtime;
    const auto overlay = std::make_shared<test::FakeStudioOverlay>();
    // Attached before the step runs, or an opening of the studio would not be counted.
    runtime.commandController()->attachOverlayController(overlay);
    // The starting state is awaited first, so a later `isMonitoring() == false` is a change made
    // by the step.
    QTRY_VERIFY_WITH_TIMEOUT(runtime.container()->textExpansionMonitor().isMonitoring(), kTimeoutMs);

    act(runtime);
    QTRY_VERIFY_WITH_TIMEOUT(done(runtime), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->shows, shows, kTimeoutMs);
    // Nothing opens the studio twice.
    QTest::qWait(50);
    // The wait above ends as soon as the count fits, which for a row expecting 0 is at once.
    // Comparing again after 50 ms catches an opening that arrives late.
    QCOMPARE(overlay->shows, shows);
}

QTEST_MAIN(TestAppRuntimeX11)
#include "TestAppRuntimeX11.moc"
