#pragma once

#include "backup/BackupRecoveryViewModel.h"
#include "backup/BackupServicing.h"
#include "foundation/PrivacySafeError.h"
#include "presentation/AppExclusionsSettingsViewModel.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "presentation/StorageSettingsViewModel.h"
#include "support/ExclusionFakes.h"
#include "support/FakeStartAtLoginManager.h"
#include "support/PermissionFakes.h"
#include "support/RecordingFeedbackEmailOpener.h"
#include "support/RecordingSoftwareUpdateManager.h"
#include "support/SettingsFakes.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <memory>
#include <utility>

namespace tovarine::test {

/// No backups and a default folder; the settings model only holds the backup pane.
class EmptyBackups final : public BackupServicing, public BackupPreferenceStoring {
public:
    BackupDestinationValidationResult validateBackupDestination() override { return {}; }
    // Operations that would have to produce or act on a backup throw, so a test that reaches one
    // by mistake fails visibly, while listing and the automatic run simply report nothing.
    BackupListItem createBackup(BackupKind, Date) override { throw unused(); }
    QList<BackupListItem> listBackups() override { return {}; }
    BackupValidationStatus validateBackup(const QUuid&) override { throw unused(); }
    QUrl revealURL(const QUuid&) override { throw unused(); }
    void deleteBackups(const QSet<QUuid>&) override { throw unused(); }
    void restoreBackup(const QUuid&) override { throw unused(); }
    std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date) override { return std::nullopt; }
    void pruneAutomaticBackups(Date) override {}
    BackupPreferences loadBackupPreferences() const override { return {}; }
    // Discards the value, so a later load still returns the defaults.
    void saveBackupPreferences(const BackupPreferences&) override {}

private:
    static PrivacySafeError unused() { return PrivacySafeError::invalidState(QStringLiteral("unused")); }
};

/// The settings model over fakes of every collaborator, panes included; the backup
/// pane over `EmptyBackups` unless given its own collaborators.
struct SettingsViewModelFixture {
    SettingsViewModelFixture() = default;
    // These initializers replace the defaults given at the members. Both pointers are declared
    // before `backup`, so the backup model is already built over the given collaborators.
    SettingsViewModelFixture(std::shared_ptr<BackupServicing> backupService,
                             std::shared_ptr<BackupPreferenceStoring> backupPreferences)
        : backupServicing(std::move(backupService))
        , backupPreferenceStore(std::move(backupPreferences))
    {
    }

    // Comes first because the shortcut service and several pane models below take its logger while
    // they are being built.
    RecordingLog log;
    FakeShortcutStore store;
    RecordingShortcutRegistrar registrar;
    ShortcutSettingsService service{store, registrar, log.logger()};
    FakePreferenceStores preferences;
    RecordingDeletionService deletion;
    // One object serves as both service and preference store, and must precede the two pointers
    // that copy it.
    std::shared_ptr<EmptyBackups> noBackups = std::make_shared<EmptyBackups>();
    std::shared_ptr<BackupServicing> backupServicing = noBackups;
    std::shared_ptr<BackupPreferenceStoring> backupPreferenceStore = noBackups;
    FakeReadinessService readiness;
    FakeSettingsOpener opener;
    FakeStartAtLoginManager loginItems;
    FakeExclusionService exclusions;
    FakeAppExclusionResolver resolver;
    RecordingSoftwareUpdateManager updates;
    RecordingFeedbackEmailOpener feedback;
    int activations = 0;
    // Stays 0 until `installPresenter` has been called, whereas `activations` is wired up as soon
    // as the model is made.
    int presentations = 0;

    StorageSettingsViewModel storage{preferences, deletion, {}};
    BackupRecoveryViewModel backup{backupPreferenceStore, backupServicing, log.logger()};
    PermissionsSettingsViewModel permissions{readiness, opener};
    StartAtLoginSettingsViewModel startAtLogin{loginItems, log.logger()};
    AppearanceSettingsViewModel appearance{preferences};
    TextExpansionSettingsViewModel textExpansion{preferences};
    AppExclusionsSettingsViewModel appExclusions{exclusions, resolver, log.logger(), true};
    // Must stay the last member: `make()` reads nearly everything above it, and being last it is
    // also destroyed first, before the panes and fakes it was given.
    std::unique_ptr<SettingsViewModel> model = make();

    // Can be called again for a second model over the same fakes and panes, for instance to see
    // what a new model loads. The callback captures this fixture, so a model must not outlive it.
    std::unique_ptr<SettingsViewModel> make()
    {
        return std::make_unique<SettingsViewModel>(service,
                                                   SettingsViewModel::Panes{storage, backup, permissions, startAtLogin,
                                                                            appearance, textExpansion, appExclusions},
                                                   updates, feedback, [this] { ++activations; });
    }

    void installPresenter()
    {
        // Reaches only the current `model`; another one obtained from `make()` needs its own
        // presenter.
        model->setExternalSettingsPresenter([this] { ++presentations; });
    }
};

} // namespace tovarine::test
