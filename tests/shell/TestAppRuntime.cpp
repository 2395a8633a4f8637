#include "shell/AppRuntime.h"

#include "assembly/AppContainer.h"
#include "diagnostics/LogSinks.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/SoftwareUpdateManaging.h"
#include "services/PreferenceStores.h"
#include "support/ContainerFixture.h"
#include "support/FakeStudioOverlay.h"

#include <QFile>
#include <QTest>

#include <memory>

// A start whose store cannot open: the data folder is a regular file.
using namespace tovarine;

namespace {

QList<AppLogEvent> recentEvents(const QString& operation)
{
    QList<AppLogEvent> found;
    for (const AppLogEvent& event : AppLifecycleDiagnosticsStore::shared()->recentEvents()) {
        if (event.operation() == operation)
            found.append(event);
    }
    return found;
}

} // namespace

class TestAppRuntime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void failedStartKeepsTheReason();
    void failedStartRunsOnFallbacks();
    void failedStartKeepsThePreferences();
    void failedStartStillOpensTheStudio();

private:
    std::unique_ptr<test::ContainerHome> m_home;
    QString m_expectedMessage;
};

void TestAppRuntime::initTestCase()
{
    qputenv("TOVARINE_KEY_STORE", "file");
    m_home = std::make_unique<test::ContainerHome>();
    QFile blocker(m_home->dataFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    // The error the runtime meets, as the container throws it here.
    try {
        AppContainer container(std::nullopt, PrivacyLogger::noop());
        QFAIL("the store opened over a data folder that is a file");
    } catch (const std::exception& error) {
        m_expectedMessage = AppRuntime::startupFailurePrefix() + PrivacyLogger::userFacingDescription(error);
    }
}

void TestAppRuntime::init()
{
    AppLifecycleDiagnosticsStore::shared()->resetForTesting();
}

void TestAppRuntime::cleanupTestCase()
{
    m_home.reset();
}

void TestAppRuntime::failedStartKeepsTheReason()
{
    AppRuntime runtime;

    QCOMPARE(runtime.container(), nullptr);
    QCOMPARE(runtime.startupErrorMessage(), std::optional(m_expectedMessage));
    QVERIFY(!m_expectedMessage.endsWith(AppRuntime::lockedKeyringAdvice()));
    QCOMPARE(runtime.viewModel().errorMessage(), std::optional(m_expectedMessage));

    const QList<AppLogEvent> faults = recentEvents(QStringLiteral("prepare-local-services"));
    QCOMPARE(faults.size(), 1);
    const AppLogEvent& fault = faults.first();
    QCOMPARE(fault.level(), AppLogLevel::Fault);
    QCOMPARE(fault.category(), AppLogCategory::Startup);
    QCOMPARE(fault.message(), QStringLiteral("Tovarine startup failed while preparing local services"));
    QCOMPARE(fault.metadata().at(QStringLiteral("appVersion")), runtime.appVersionLabel());
    QCOMPARE(fault.metadata().at(QStringLiteral("containerReady")), QStringLiteral("false"));
    QCOMPARE(fault.metadata().at(QStringLiteral("commandControllerFallback")),
             QStringLiteral("MacAppCommandController"));
    QVERIFY(fault.metadata().count(QStringLiteral("stackTrace")) == 1);
}

void TestAppRuntime::failedStartRunsOnFallbacks()
{
    AppRuntime runtime;

    QCOMPARE(runtime.softwareUpdateManager().status(),
             SoftwareUpdateAvailability::failed(
                 QStringLiteral("Updates are unavailable until local services start successfully.")));
    QCOMPARE(&runtime.settingsViewModel().softwareUpdateManager(), &runtime.softwareUpdateManager());
    QVERIFY(!runtime.settingsViewModel().appExclusionsViewModel().isEnabled());

    MainClipboardViewModel& viewModel = runtime.viewModel();
    QCOMPARE(viewModel.selectedActionOptionsDebounceNanoseconds(), 0u);
    QCOMPARE(viewModel.searchDebounceNanoseconds(), 0u);
    QCOMPARE(viewModel.searchPageSize(), 30);

    // Every search answers with the reason the store did not start.
    viewModel.clearActionError();
    QCOMPARE(viewModel.errorMessage(), std::nullopt);
    viewModel.setQueryText(QStringLiteral("anything"));
    viewModel.refresh();
    QTRY_COMPARE(viewModel.errorMessage(), std::optional(m_expectedMessage));
    QVERIFY(viewModel.clips().isEmpty());
}

void TestAppRuntime::failedStartKeepsThePreferences()
{
    const KeyboardShortcut stored{QStringLiteral("k"), 40, {ShortcutModifiers::command, ShortcutModifiers::shift}};
    SettingsShortcutPreferenceStore(UserDefaults::standard(), QString::fromLatin1(preferenceKeys::openStudioShortcut))
        .saveShortcut(stored);
    SettingsAppearancePreferenceStore appearance(UserDefaults::standard(),
                                                 QString::fromLatin1(preferenceKeys::appearance));
    appearance.saveAppearanceMode(AppearanceMode::Dark);

    AppRuntime runtime;

    QCOMPARE(runtime.settingsViewModel().shortcut(), stored);
    QCOMPARE(runtime.settingsViewModel().appearanceViewModel().mode(), AppearanceMode::Dark);
    runtime.settingsViewModel().appearanceViewModel().select(AppearanceMode::Light);
    QCOMPARE(appearance.loadAppearanceMode(), AppearanceMode::Light);

    runtime.clipListPresentationViewModel().setTimeVisible(false);
    SettingsClipListPresentationPreferenceStore list(UserDefaults::standard(),
                                                     QString::fromLatin1(preferenceKeys::clipListPresentation));
    QCOMPARE(list.loadClipListPresentationPreferences().metadataVisibility.showsTime, false);
}

void TestAppRuntime::failedStartStillOpensTheStudio()
{
    AppRuntime runtime;
    const auto overlay = std::make_shared<test::FakeStudioOverlay>();
    runtime.commandController()->attachOverlayController(overlay);

    // The global shortcut's action returns before the studio opens.
    runtime.settingsViewModel().activationAction()();
    QCOMPARE(overlay->shows, 0);
    QTRY_COMPARE(overlay->shows, 1);
}

QTEST_MAIN(TestAppRuntime)
#include "TestAppRuntime.moc"
