#pragma once

#include "identity/AppAboutInfo.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/ShortcutSettingsService.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "settings/FirstRunOnboardingView.h"
#include "support/FakeStartAtLoginManager.h"
#include "support/PermissionFakes.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <QWidget>

#include <memory>

// The onboarding sheet's models as the application builds them, over fakes of
// what lies beneath: the real shortcut settings service on a recording registrar
// and an in-memory store, the readiness service and settings opener fakes, and the
// login-item manager fake. A first run's finish clears `showsOnboarding`, as the
// application's finish action does.
namespace tovarine::test {

struct OnboardingFixture final {
    RecordingLog log;
    FakeShortcutStore store;
    RecordingShortcutRegistrar registrar;
    ShortcutSettingsService service{store, registrar, log.logger()};
    FakeReadinessService readiness;
    FakeSettingsOpener opener;
    FakeStartAtLoginManager loginItems;
    StartAtLoginSettingsViewModel startAtLogin{loginItems, log.logger()};
    bool showsOnboarding = true;
    int activations = 0;
    int finishes = 0;
    int replayFinishes = 0;
    /// Runs after a first run's finish cleared `showsOnboarding`.
    std::function<void()> onFinish;
    std::unique_ptr<FirstRunOnboardingViewModel> viewModel;

    explicit OnboardingFixture(AppAboutInfo info = {})
    {
        // The shortcut in force from the start, as after the application's launch.
        registrar.replaceShortcut(store.loadShortcut(), [this] { ++activations; });
        registrar.calls.clear();
        viewModel = std::make_unique<FirstRunOnboardingViewModel>(
            std::move(info), service, &readiness, &opener, [this] { ++activations; },
            [this] {
                ++finishes;
                showsOnboarding = false;
                if (onFinish)
                    onFinish();
            },
            [this] { ++replayFinishes; }, nullptr);
    }
};

/// Presents the sheet the way the studio's main view does, over a plain frameless
/// tool window standing in for the studio panel: shown while the first run is not
/// finished or a replay runs, closed once neither holds. A close from outside ends
/// a replay, else clears `showsOnboarding`, and stores no completion.
struct OnboardingSheetHost final {
    OnboardingFixture& fixture;
    QWidget window{nullptr, Qt::Tool | Qt::FramelessWindowHint};
    FirstRunOnboardingView* sheet = nullptr;

    explicit OnboardingSheetHost(OnboardingFixture& onboarding)
        : fixture(onboarding)
    {
        window.resize(720, 600);
        sheet = new FirstRunOnboardingView(*fixture.viewModel, fixture.startAtLogin, &window);
        fixture.onFinish = [this] { present(); };
        QObject::connect(fixture.viewModel.get(), &FirstRunOnboardingViewModel::isReplayingChanged, sheet,
                         [this] { present(); });
        QObject::connect(sheet, &FirstRunOnboardingView::closeRequested, sheet, [this] {
            if (fixture.viewModel->isReplaying())
                fixture.viewModel->dismissReplay();
            else
                fixture.showsOnboarding = false;
            present();
        });
    }

    bool showsSheet() const { return fixture.showsOnboarding || fixture.viewModel->isReplaying(); }

    /// Shows the window, and the sheet over it while its condition holds.
    void present()
    {
        window.show();
        if (showsSheet())
            sheet->show();
        else
            sheet->dismiss();
    }
};

} // namespace tovarine::test
