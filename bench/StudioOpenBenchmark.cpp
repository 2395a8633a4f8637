// Opening the studio over a store of 100,000 clips (the storage benchmark's history):
// the studio's main view over the main view model (local search, real expansion
// assignments, null or idle services elsewhere) inside the hidden studio panel, whose
// controller runs the view model's opening reset a turn after each show. Timed from
// the command controller's show (what the hotkey runs) until the studio's last paint:
// the result list has painted the page the reset loaded and no widget of the panel has
// painted for 300 ms since (that last paint's time counts, not the quiet after it).
// Beside it a bare tool window of the same size holding an empty QListView, from its
// show to its own last paint (target 2x). No text cursor blinks on either side.
// Both sides run under the X display in DISPLAY with its window manager (Xvfb and
// openbox, as scripts/run-tests.sh starts them), so the map and the paints that follow
// it are the ones the user sees; `--offscreen` gives the same figure without a display
// server, as a second, clearly named one. The settings and onboarding models the view
// also shows sit over a private settings file and stand-ins that reach nothing of the
// system. Repetitions run interleaved; the report gives the ratio of medians.

#include "BenchmarkMainModel.h"
#include "BenchmarkProcess.h"
#include "FirstPaintProbe.h"
#include "MedianReporter.h"

#include "backup/BackupRecoveryViewModel.h"
#include "browser/DialogClipSaveDestinationPresenter.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "browser/EmptyStateView.h"
#include "browser/FileManagerClipSaveWriter.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "identity/AppAboutInfo.h"
#include "identity/AppVersion.h"
#include "main/StartupFallbackServices.h"
#include "platform/GlobalShortcutRegistering.h"
#include "platform/AppCommandController.h"
#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"
#include "platform/ClipboardWriter.h"
#include "preview/ClipSheets.h"
#include "presentation/AppExclusionApplicationResolver.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/DisabledSoftwareUpdateController.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/FeedbackEmailOpener.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/ShortcutSettingsService.h"
#include "presentation/StartAtLoginManager.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "presentation/StorageSettingsViewModel.h"
#include "services/UserDefaults.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/StudioCommandMenu.h"

#include "HostKit/Clipboard.h"
#include "HostKit/DesktopApplications.h"
#include "HostKit/EmailComposer.h"
#include "HostKit/MotionPreference.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QListView>
#include <QMessageBox>
#include <QStringListModel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int repetitions = 15;
constexpr double target = 2.0;
// What the figures were taken under: the X display or the offscreen platform.
const char* platformName = "X display";

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// No check ever runs: the snapshot stays the starting one.
class SteadyReadiness final : public PermissionReadinessServicing {
public:
    PermissionReadinessSnapshot currentReadiness() const override { return PermissionReadinessSnapshot::unknown(); }
    PermissionReadinessSnapshot refreshReadiness() override { return PermissionReadinessSnapshot::unknown(); }
    PermissionGrantStatus refreshStatus(PermissionKind) override { return PermissionGrantStatus::Unknown; }
};

class NoPermissionSettings final : public PermissionSettingsOpening {
public:
    bool openSettings(PermissionKind) override { return false; }
};

class NoLoginItems final : public StartAtLoginManaging {
public:
    StartAtLoginStatus status() const override { return StartAtLoginStatus::Disabled; }
    void setEnabled(bool) override {}
    bool supportsModernLoginItems() const override { return true; }
};

class NoFeedbackMail final : public FeedbackEmailOpening {
public:
    bool openFeedback() override { return false; }
};

/// What the studio's view shows besides the main view model: the settings and
/// onboarding models over a settings file in the store's folder, the shared
/// presenters, the desktop's applications and its motion preference.
struct StudioModels {
    explicit StudioModels(BenchmarkMainModel& main)
        : defaults(main.folder.filePath(QStringLiteral("settings.json")))
        , shortcutStore(defaults, QString::fromLatin1(preferenceKeys::openStudioShortcut))
        , storagePreferences(defaults, QString::fromLatin1(preferenceKeys::storage))
        , appearancePreferences(defaults, QString::fromLatin1(preferenceKeys::appearance))
        , textExpansionPreferences(defaults, QString::fromLatin1(preferenceKeys::textExpansion))
        , backupPreferences(std::make_shared<SettingsBackupPreferenceStore>(
              defaults, QString::fromLatin1(preferenceKeys::backup), main.folder.filePath(QStringLiteral("Backups"))))
        , shortcuts(shortcutStore, registrar, PrivacyLogger::noop())
        , storage(storagePreferences, main.deletion, {})
        , backup(backupPreferences, std::make_shared<EmptyBackupService>(), PrivacyLogger::noop())
        , permissions(readiness, permissionSettings)
        , startAtLogin(loginItems, PrivacyLogger::noop())
        , appearance(appearancePreferences)
        , textExpansion(textExpansionPreferences)
        , exclusionResolver(*applications)
        , appExclusions(exclusions, exclusionResolver, PrivacyLogger::noop(), false)
        , updates(SoftwareUpdateAvailability::idle(), QUrl(), QUrl())
        , settings(shortcuts,
                   SettingsViewModel::Panes{storage, backup, permissions, startAtLogin, appearance, textExpansion,
                                            appExclusions},
                   updates, feedback, [] {})
        , onboarding(
              AppAboutInfoProvider(BundleAppVersionProvider(), std::nullopt, QDate::currentDate().year()).info(),
              shortcuts, &readiness, &permissionSettings, [] {}, [] {}, [] {}, [](const KeyboardShortcut&) {})
        , savePresenter(std::make_shared<DialogClipSaveDestinationPresenter>(),
                        std::make_shared<FileManagerClipSaveWriter>())
        , clipboard(hostkit::makeSystemClipboard())
        , pasteboard(*clipboard)
        , sharePresenter(pasteboard, savePresenter, hostkit::createEmailComposer(), applications)
        , motion(hostkit::createMotionPreference())
    {
    }

    UserDefaults defaults;
    SettingsShortcutPreferenceStore shortcutStore;
    SettingsStoragePreferenceStore storagePreferences;
    SettingsAppearancePreferenceStore appearancePreferences;
    SettingsTextExpansionPreferenceStore textExpansionPreferences;
    std::shared_ptr<SettingsBackupPreferenceStore> backupPreferences;
    DisabledGlobalShortcutRegistrar registrar;
    ShortcutSettingsService shortcuts;
    SteadyReadiness readiness;
    NoPermissionSettings permissionSettings;
    NoLoginItems loginItems;
    EmptyExclusionService exclusions;
    std::shared_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
    StorageSettingsViewModel storage;
    BackupRecoveryViewModel backup;
    PermissionsSettingsViewModel permissions;
    StartAtLoginSettingsViewModel startAtLogin;
    AppearanceSettingsViewModel appearance;
    TextExpansionSettingsViewModel textExpansion;
    DesktopAppExclusionApplicationResolver exclusionResolver;
    AppExclusionsSettingsViewModel appExclusions;
    DisabledSoftwareUpdateController updates;
    NoFeedbackMail feedback;
    SettingsViewModel settings;
    FirstRunOnboardingViewModel onboarding;
    ClipSavePresenter savePresenter;
    std::unique_ptr<hostkit::Clipboard> clipboard;
    ClipboardWriter pasteboard;
    ClipSharePresenter sharePresenter;
    std::unique_ptr<hostkit::MotionPreference> motion;
};

struct Fixture : BenchmarkMainModel {
    Fixture()
        : BenchmarkMainModel(storeSize)
        , studio(*this)
        , commands(nullptr, PrivacyLogger::noop(), PrivacyLogger::noop(), false)
    {
        auto panel = std::make_unique<ClipboardStudioPanel>(PrivacyLogger::noop());
        // A child of the panel, as in the application.
        auto* commandMenu = new StudioCommandMenu(*panel, [this] {
            return StudioCommandRuntime{
                .viewModel = model.get(),
                .settingsViewModel = &studio.settings,
                .permissions = &studio.permissions,
                .updateManager = &studio.updates,
                .commandController = &commands,
                .savePresenter = &studio.savePresenter,
                .sharePresenter = &studio.sharePresenter,
                .logger = &logger,
            };
        });
        view = new MainClipboardView(*model, studio.settings, presentation, studio.onboarding, commands,
                                     BundleAppVersionProvider().displayLabel(),
                                     MainClipboardViewServices{
                                         .logger = PrivacyLogger::noop(),
                                         .savePresenter = studio.savePresenter,
                                         .sharePresenter = studio.sharePresenter,
                                         .applications = *studio.applications,
                                         .motion = *studio.motion,
                                         .settings = studio.defaults,
                                         .commandMenu = commandMenu->menu(),
                                     });
        view->setMinimumSize(ClipboardStudioPanel::minimumStudioSize);
        panel->setContent(view);
        controller = ClipboardStudioPanelController::create({
            .panel = std::move(panel),
            .commandController = commands,
            .activationAction =
                [this] {
                    activated = true;
                    activatedAt = milliseconds(openTimer);
                    model->prepareForMainWindowOpen();
                },
            .deactivationAction = [this] { model->prepareAfterMainWindowClose(); },
            // Nothing else takes the focus here; a hide would only come from the benchmark.
            .shouldAutoHideOnResignKey = [] { return false; },
            .selectedClipShortcutHandler = [](SelectedClipPanelShortcutAction) { return false; },
            .diagnosticsLogger = PrivacyLogger::noop(),
            .focusAudit = focusAudit,
            .pointer = [] { return QPoint(100, 100); },
            .screens = &currentStudioScreens,
        });
        commands.attachOverlayController(controller);
        QObject::connect(model.get(), &MainClipboardViewModel::isLoadingFirstPageChanged, view, [this] {
            if (activated && !model->isLoadingFirstPage())
                pageInAt = milliseconds(openTimer);
        });

        auto* pane = view->findChild<ClipResultsPane*>();
        if (!pane)
            throw std::runtime_error("the studio has no result list");
        list = pane->listView();
        studioProbe =
            std::make_unique<FirstPaintProbe>(*list->viewport(), [this] { return list->model()->rowCount() > 0; });
        // A page whose rows change after they were painted is painted again; one that
        // reloads the same rows leaves them as they were drawn.
        QAbstractItemModel* rows = list->model();
        FirstPaintProbe* probe = studioProbe.get();
        const auto repaintNeeded = [probe] { probe->invalidate(); };
        QObject::connect(rows, &QAbstractItemModel::modelReset, probe, repaintNeeded);
        QObject::connect(rows, &QAbstractItemModel::layoutChanged, probe, repaintNeeded);
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, probe, repaintNeeded);
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, probe, repaintNeeded);

        plain.setModel(&empty);
        auto* layout = new QVBoxLayout(&plainWindow);
        layout->addWidget(&plain);
        plainWindow.setWindowFlags(Qt::Tool);
        plainProbe = std::make_unique<FirstPaintProbe>(*plain.viewport());
        studioLastPaint = std::make_unique<LastPaintProbe>(controller->panel(), openTimer);
        plainLastPaint = std::make_unique<LastPaintProbe>(plainWindow, plainTimer);
    }

    ~Fixture()
    {
        studioLastPaint.reset();
        plainLastPaint.reset();
        studioProbe.reset();
        controller.reset();
    }

    /// Hidden, with the hide's own reset done: the next show starts from rest.
    void hideStudio()
    {
        if (controller->isClipboardStudioOverlayVisible())
            commands.hideClipboardStudio(false);
        while (controller->isClipboardStudioOverlayVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        waitWhileLoading();
        settle();
    }

    /// Lets the window manager finish with an unmapped window before the next show.
    static void settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    /// Milliseconds from the show until the studio's last paint once the opening page is painted.
    double openStudio()
    {
        hideStudio();
        activated = false;
        studioProbe->arm();
        studioLastPaint->arm();
        pageInAt = -1;
        openTimer.start();
        commands.showClipboardStudio();
        // Done once the opening reset has run, its page is in and the rows on screen are painted.
        studioProbe->waitForPaint([this] { return activated && !model->isLoadingFirstPage(); });
        const double firstPaint = milliseconds(openTimer);
        const double total = studioLastPaint->waitForLastPaint();
        phases["0 show to the map"].push_back(studioLastPaint->exposedAt());
        phases["1 show to the opening reset"].push_back(activatedAt);
        // No load reported: the reset's page was in at once.
        const double pageIn = pageInAt < 0 ? activatedAt : pageInAt;
        phases["2 reset to its page in"].push_back(pageIn - activatedAt);
        phases["3 page in to its first paint"].push_back(firstPaint - pageIn);
        phases["4 first paint to the last"].push_back(total - firstPaint);
        ++lastPainted[studioLastPaint->lastPainted()];
        return total;
    }

    double openPlain()
    {
        plainWindow.hide();
        settle();
        plainProbe->arm();
        plainLastPaint->arm();
        plainTimer.start();
        plainWindow.show();
        // As the studio's show does: a window the hotkey opens takes the keyboard.
        plainWindow.raise();
        plainWindow.activateWindow();
        plainProbe->waitForPaint();
        const double total = plainLastPaint->waitForLastPaint();
        plainMaps.push_back(plainLastPaint->exposedAt());
        return total;
    }

    StudioModels studio;
    PrivacyLogger logger = PrivacyLogger::noop();
    AppCommandController commands;
    ShellFocusAudit focusAudit{false, PrivacyLogger::noop(), [] { return std::optional<QString>(); }};
    MainClipboardView* view = nullptr;
    std::shared_ptr<ClipboardStudioPanelController> controller;
    QListView* list = nullptr;
    bool activated = false;
    // Where each timed open spent its time.
    QElapsedTimer openTimer;
    double activatedAt = 0;
    double pageInAt = 0;
    std::map<std::string, std::vector<double>> phases;
    std::vector<double> plainMaps;
    /// How often each widget class painted last.
    std::map<std::string, int> lastPainted;
    std::unique_ptr<FirstPaintProbe> studioProbe;
    QWidget plainWindow;
    QStringListModel empty;
    QListView plain;
    std::unique_ptr<FirstPaintProbe> plainProbe;
    QElapsedTimer plainTimer;
    std::unique_ptr<LastPaintProbe> studioLastPaint;
    std::unique_ptr<LastPaintProbe> plainLastPaint;
};

/// Made in `main` and gone before the application object, which its widgets need.
std::unique_ptr<Fixture> theFixture;

/// Both sides must paint what they claim before anything is timed: the studio the
/// store's newest page, row for row, with its first row inside the painted region.
void checkResults()
{
    Fixture& f = *theFixture;
    f.openStudio();
    const QList<ClipMetadata> expected = f.repositoryPages(QString(), 1);
    const QList<ClipMetadata>& shown = f.model->clips();
    if (shown.size() != expected.size() || f.list->model()->rowCount() != expected.size())
        throw std::runtime_error("the opening page does not hold the store's first page");
    for (qsizetype index = 0; index < shown.size(); ++index) {
        if (shown[index].id != expected[index].id ||
            f.list->model()->data(f.list->model()->index(int(index), 0)).toString() != f.model->clipRow(index).title)
            throw std::runtime_error("the painted rows differ from the store's first page");
    }
    if (!f.studioProbe->region().intersects(f.list->visualRect(f.list->model()->index(0, 0))))
        throw std::runtime_error("the first paint left out the first row");
    f.hideStudio();
    // The same pixels on both sides: placement may have held the panel to its minimum.
    f.plainWindow.resize(f.controller->panel().size());
    f.openPlain();
    if (f.plainProbe->region().isEmpty())
        throw std::runtime_error("the bare list painted nothing");
    f.plainWindow.hide();
    f.phases.clear();
    f.plainMaps.clear();
    f.lastPainted.clear();
}

void studioOpen(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(theFixture->openStudio() / 1e3);
    theFixture->hideStudio();
}

void plainOpen(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(theFixture->openPlain() / 1e3);
    theFixture->plainWindow.hide();
}

void printRatio(const MedianReporter::Medians& medians)
{
    const auto studio = medians.find("studio/openToLastPaint");
    const auto plain = medians.find("plainList/showToLastPaint");
    if (studio == medians.end() || plain == medians.end()) {
        std::printf("\nno ratio: a side reported no time\n");
        return;
    }
    const double ratio = studio->second / plain->second;
    std::printf("\nshow to last paint (%s), medians of %d interleaved runs (target %.0fx):\n"
                "  studio over %d clips / bare list window: %.3f ms / %.3f ms = %.2fx (%s)\n"
                "  show to the map (median ms): studio %.3f, bare list window %.3f\n",
                platformName, repetitions, target, storeSize, studio->second, plain->second, ratio,
                ratio <= target ? "within" : "OVER", median(theFixture->phases["0 show to the map"]),
                median(theFixture->plainMaps));
    std::printf("  the studio's open by phase (median ms):");
    for (const auto& [phase, times] : theFixture->phases)
        std::printf("  %s %.3f;", phase.c_str(), median(times));
    std::printf("\n  what painted last (opens):");
    for (const auto& [painted, opens] : theFixture->lastPainted)
        std::printf("  %s %d;", painted.c_str(), opens);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<const char*> display = chooseDisplay(argc, argv, "StudioOpenBenchmark");
    if (!display)
        return 2;
    platformName = *display;
    QApplication app(argc, argv);
    silenceOffscreenPlatformNotes();
    // A blinking cursor would paint for ever: the last paint is the last one of the opening.
    QApplication::setCursorFlashTime(0);
    theFixture = std::make_unique<Fixture>();
    checkResults();
    for (const auto& [name, function] :
         {std::pair{"studio/openToLastPaint", &studioOpen}, std::pair{"plainList/showToLastPaint", &plainOpen}}) {
        registerSingleRuns(name, function, repetitions);
    }
    const int status = runInterleaved(argc, argv, printRatio);
    theFixture.reset();
    return status;
}
