#pragma once

#include "backup/BackupRecoveryViewModel.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "presentation/StorageSettingsViewModel.h"
#include "settings/SettingsPaneActions.h"
#include "settings/TovarineSettingsView.h"
#include "support/ExclusionFakes.h"
#include "support/FakeBackupService.h"
#include "support/FakeStartAtLoginManager.h"
#include "support/PermissionFakes.h"
#include "support/RecordingFeedbackEmailOpener.h"
#include "support/RecordingSoftwareUpdateManager.h"
#include "support/SettingsFakes.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// The settings window's model and every pane model over fakes, and recordings of
// what the window reaches outside its models through (links, the application
// chooser, the file manager). Needs a QApplication.
namespace tovarine::test {

/// Records each link it is asked to open.
struct RecordingURLOpener {
    QList<QUrl> opened;

    std::function<void(const QUrl&)> action()
    {
        return [this](const QUrl& url) { opened.append(url); };
    }
};

/// Answers every question with `answer` and counts them.
struct ScriptedExclusionChooser {
    std::optional<QString> answer;
    int questions = 0;

    ExclusionApplicationChooser action()
    {
        return [this] {
            ++questions;
            return answer;
        };
    }
};

/// Records each path it is asked to show in the file manager.
struct RecordingFileReveal {
    QStringList paths;

    FileRevealAction action()
    {
        return [this](const QString& path) { paths.append(path); };
    }
};

struct SettingsViewFixture {
    SettingsViewFixture()
    {
        backupService->listed = {backupItem(2), backupItem(1), backupItem(0)};
        settleBackups();
        backupService->takeCalls();
        exclusions.calls.clear();
    }

    /// Waits until the backup model's worker is done.
    void settleBackups() { QTRY_VERIFY(!backup.isBusy()); }

    SettingsViewEnvironment environment() { return {urls.action(), chooser.action(), reveal.action()}; }

    QTemporaryDir folder;
    RecordingLog log;
    FakeShortcutStore shortcutStore;
    RecordingShortcutRegistrar registrar;
    ShortcutSettingsService shortcutService{shortcutStore, registrar, log.logger()};
    FakePreferenceStores preferences;
    RecordingDeletionService deletion;
    std::shared_ptr<FakeBackupService> backupService = std::make_shared<FakeBackupService>();
    std::shared_ptr<UserDefaultsBackupPreferenceStore> backupPreferences =
        std::make_shared<UserDefaultsBackupPreferenceStore>(
            UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))), QString::fromLatin1(preferenceKeys::backup),
            folder.filePath(QStringLiteral("Backups")));
    FakeReadinessService readiness;
    FakeSettingsOpener settingsOpener;
    FakeStartAtLoginManager loginItems;
    FakeExclusionService exclusions;
    FakeAppExclusionResolver resolver;
    RecordingSoftwareUpdateManager updates;
    RecordingFeedbackEmailOpener feedback;
    RecordingURLOpener urls;
    ScriptedExclusionChooser chooser;
    RecordingFileReveal reveal;

    StorageSettingsViewModel storage{preferences, deletion, {}};
    BackupRecoveryViewModel backup{backupPreferences, backupService, log.logger()};
    PermissionsSettingsViewModel permissions{readiness, settingsOpener};
    StartAtLoginSettingsViewModel startAtLogin{loginItems, log.logger()};
    AppearanceSettingsViewModel appearance{preferences};
    TextExpansionSettingsViewModel textExpansion{preferences};
    AppExclusionsSettingsViewModel appExclusions{exclusions, resolver, log.logger(), true};
    SettingsViewModel settings{
        shortcutService,
        SettingsViewModel::Panes{storage, backup, permissions, startAtLogin, appearance, textExpansion, appExclusions},
        updates, feedback, [] {}};
};

} // namespace tovarine::test
