#pragma once

#include "settings/SettingsPaneActions.h"
#include "settings/TovarineSettingsView.h"
#include "support/ExclusionFakes.h"
#include "support/FakeBackupService.h"
#include "support/SettingsViewModelFixture.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// The settings window's model and every pane model over fakes, with backups to
// show, and recordings of what the window reaches outside its models through
// (links, the application chooser, the file manager). Needs a QApplication.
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

/// What the backup pane of the window runs on: a fake service listing three
/// backups, and preferences in a file of a temporary folder.
struct SettingsViewBackups {
    QTemporaryDir folder;
    // Listed before the backup model exists: its first listing runs on its worker as it is
    // made, and must not read the list while the test writes it.
    std::shared_ptr<FakeBackupService> backupService = [] {
        auto service = std::make_shared<FakeBackupService>();
        service->listed = {backupItem(2), backupItem(1), backupItem(0)};
        return service;
    }();
    std::shared_ptr<SettingsBackupPreferenceStore> backupPreferences = std::make_shared<SettingsBackupPreferenceStore>(
        UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))), QString::fromLatin1(preferenceKeys::backup),
        folder.filePath(QStringLiteral("Backups")));
};

/// The settings model fixture with those backups, and the window's own reach
/// outside the models recorded.
struct SettingsViewFixture : SettingsViewBackups, SettingsViewModelFixture {
    SettingsViewFixture()
        : SettingsViewModelFixture(backupService, backupPreferences)
    {
        settleBackups();
        backupService->takeCalls();
        exclusions.calls.clear();
    }

    /// Waits until the backup model's worker is done.
    void settleBackups() { QTRY_VERIFY(!backup.isBusy()); }

    SettingsViewEnvironment environment() { return {urls.action(), chooser.action(), reveal.action()}; }

    SettingsViewModel& settings = *model;
    RecordingURLOpener urls;
    ScriptedExclusionChooser chooser;
    RecordingFileReveal reveal;
};

} // namespace tovarine::test
