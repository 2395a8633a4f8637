#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "foundation/Date.h"
#include "identity/AppBundle.h"
#include "model/SecureBytes.h"
#include "storage/crypto/ProtectedStoreBootstrap.h"
#include "storage/files/ExternalPayloadSweeper.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThreadPool;

namespace tovarine {

namespace hostkit {
class ApplicationWorkspace;
class TextFieldBackspaces;
class Clipboard;
class KeyStore;
} // namespace hostkit

class ClipboardCaptureService;
class DefaultPrivacyFilter;
class EncryptedExternalPayloadStore;
class HeuristicPromptClassifier;
class InMemoryClipboardHistoryEventPublisher;
class SecretEncryptionKeyStore;
class LocalBackupService;
class LocalCategoryService;
class LocalClipCombineService;
class LocalClipOpenInService;
class LocalClipPreviewService;
class LocalClipRenamingService;
class LocalClipSaveService;
class LocalClipShareService;
class LocalDeletionService;
class LocalExclusionService;
class LocalPasteService;
class LocalPinService;
class LocalSearchService;
class LocalSidebarCountService;
class LocalTextClipEditorService;
class LocalTextExpansionAssignmentService;
class LocalTextExpansionDispatchService;
class LocalTextExpansionMatcher;
class LocalUserClipCategoryService;
class ActiveApplicationProvider;
class OpenInApplicationResolver;
class PasteDispatcher;
class PermissionReadinessService;
class SyntheticTextDeleter;
class SystemTypingHolding;
class SystemPermissionChecker;
class TextExpansionMonitor;
class ClipboardMonitor;
class ClipboardWriter;
class OpenInApplicationPickerPresenting;
class OpenInTemporaryFileStore;
class PreviewContentCache;
class SQLiteAppExclusionRepository;
class SQLiteClipRepository;
class SQLiteDatabase;
class SQLiteExpansionShortcutAssignmentRepository;
class SQLiteGroupedClipRepository;
class SQLitePayloadRepository;
class SQLiteSearchRepository;
class SQLiteTransactionRunner;
class SerializedClipboardCaptureCoordinator;
class SettingsBackupPreferenceStore;
class SettingsOnboardingService;
class SettingsStoragePreferenceStore;
class SettingsTextExpansionPreferenceStore;

/// The composition root: opens the protected store and the database, then builds every
/// repository, service, monitor and preference store once, in a fixed order, and feeds
/// the clipboard monitor into capture. Build it on the main thread once a
/// QGuiApplication exists.
///
/// Only the first steps can fail: locating the store, the protection check, opening,
/// migrating and recording the protection descriptor. Their error is rethrown unchanged
/// and nothing built so far is kept (what they did on disk or in the key store stays).
///
/// Nothing is started but the paste dispatcher's watch of the active window; the
/// application starts the two monitors and, through its maintenance, the sweeps of
/// payload files. Destroying the
/// container stops and joins everything it owns; members are read-only after
/// construction and may be read from any thread.
///
/// Every object built over its members, notably the main and settings view models
/// whose destructors wait for their jobs still inside a call to its services, must be
/// destroyed before it.
class AppContainer final {
public:
    /// Where the running build's information comes from; read each time a backup asks
    /// for the version.
    using BundleSource = std::function<AppBundle()>;

    /// `databasePath`: none for the production file ("Tovarine.sqlite" in the app's
    /// data folder); a given path is used as is, its folder not created, and the payload
    /// files live beside it. `protectedStoreBootstrap`: none for the one over the system
    /// key store; a given one is run as is. `applicationPicker`: what open-in asks with when
    /// the user chooses another application (the application hands in its dialog); none
    /// answers every such question as dismissed.
    AppContainer(std::optional<QString> databasePath, PrivacyLogger logger,
                 std::optional<ProtectedSQLiteStoreBootstrap> protectedStoreBootstrap = std::nullopt,
                 BundleSource mainBundle = &AppBundle::main,
                 std::shared_ptr<OpenInApplicationPickerPresenting> applicationPicker = nullptr);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    const PrivacyLogger& logger() const { return m_logger; }
    SQLiteDatabase& database() const { return *m_database; }
    SQLiteClipRepository& clipRepository() const { return *m_clipRepository; }
    SQLitePayloadRepository& payloadRepository() const { return *m_payloadRepository; }
    SQLiteGroupedClipRepository& groupedClipRepository() const { return *m_groupedClipRepository; }
    SQLiteExpansionShortcutAssignmentRepository& expansionShortcutAssignmentRepository() const
    {
        return *m_expansionShortcutAssignmentRepository;
    }
    SQLiteSearchRepository& searchRepository() const { return *m_searchRepository; }
    SQLiteAppExclusionRepository& exclusionRepository() const { return *m_exclusionRepository; }
    SQLiteTransactionRunner& transactionRunner() const { return *m_transactionRunner; }
    /// The protection check's outcome. It never holds the recovery key: see
    /// `takeGeneratedRecoveryKey()`.
    const ProtectedStoreBootstrapResult& protectedStoreBootstrapResult() const { return m_bootstrapResult; }
    InMemoryClipboardHistoryEventPublisher& historyEvents() const { return *m_historyEvents; }
    SettingsStoragePreferenceStore& storagePreferenceStore() const { return *m_storagePreferenceStore; }
    SettingsBackupPreferenceStore& backupPreferenceStore() const { return *m_backupPreferenceStore; }
    SettingsTextExpansionPreferenceStore& textExpansionPreferenceStore() const
    {
        return *m_textExpansionPreferenceStore;
    }
    SystemPermissionChecker& permissionChecker() const { return *m_permissionChecker; }
    PermissionReadinessService& permissionReadinessService() const { return *m_permissionReadinessService; }
    ClipboardCaptureService& captureService() const { return *m_captureService; }
    SerializedClipboardCaptureCoordinator& captureCoordinator() const { return *m_captureCoordinator; }
    LocalSearchService& searchService() const { return *m_searchService; }
    LocalSidebarCountService& sidebarCountService() const { return *m_sidebarCountService; }
    LocalPinService& pinService() const { return *m_pinService; }
    LocalClipRenamingService& renamingService() const { return *m_renamingService; }
    LocalClipCombineService& combineService() const { return *m_combineService; }
    LocalCategoryService& categoryService() const { return *m_categoryService; }
    LocalUserClipCategoryService& userCategoryService() const { return *m_userCategoryService; }
    LocalTextExpansionAssignmentService& textExpansionAssignmentService() const
    {
        return *m_textExpansionAssignmentService;
    }
    const LocalTextExpansionMatcher& textExpansionMatcher() const { return *m_textExpansionMatcher; }
    LocalTextExpansionDispatchService& textExpansionDispatchService() const { return *m_textExpansionDispatchService; }
    TextExpansionMonitor& textExpansionMonitor() const { return *m_textExpansionMonitor; }
    LocalDeletionService& deletionService() const { return *m_deletionService; }
    LocalPasteService& pasteService() const { return *m_pasteService; }
    LocalTextClipEditorService& textEditorService() const { return *m_textEditorService; }
    PasteDispatcher& pasteDispatcher() const { return *m_pasteDispatcher; }
    LocalClipPreviewService& previewService() const { return *m_previewService; }
    LocalClipOpenInService& openInService() const { return *m_openInService; }
    LocalClipSaveService& saveService() const { return *m_saveService; }
    LocalClipShareService& shareService() const { return *m_shareService; }
    LocalExclusionService& exclusionService() const { return *m_exclusionService; }
    SettingsOnboardingService& onboardingService() const { return *m_onboardingService; }
    LocalBackupService& backupService() const { return *m_backupService; }
    ClipboardMonitor& pasteboardMonitor() const { return *m_pasteboardMonitor; }
    /// The one clipboard of the process, shared by every writer and the monitor; the
    /// application's own writers (sharing's "Copy") go over it too. Main thread only.
    hostkit::Clipboard& clipboard() const { return *m_clipboard; }
    /// The desktop's applications and windows, as the paste and expansion services see them.
    hostkit::ApplicationWorkspace& workspace() const { return *m_workspace; }

    /// The recovery key of a store this start created, once: later calls, and every call
    /// after a start that created nothing, answer none. Any thread.
    std::optional<RecoveryKey> takeGeneratedRecoveryKey();

    /// For the hourly maintenance: removes open-in files past their age. A failure is
    /// logged at debug level and swallowed. Main thread.
    void pruneOpenInTemporaryFiles(Date now);
    /// For the hourly maintenance: removes payload files no row names and abandoned staged
    /// files. Throws what the sweep throws. Off the main thread: it reads every payload row.
    ExternalPayloadSweepResult sweepExternalPayloadFiles(Date now);
    /// `sweepExternalPayloadFiles` as a job of the container's worker, which the container
    /// awaits before it goes; a failure is logged as a warning. Returns at once.
    QFuture<void> startExternalPayloadSweep(Date now);

private:
    void logPruneFailure(const std::exception& error) const;

    PrivacyLogger m_logger;
    BundleSource m_mainBundle;
    std::shared_ptr<OpenInApplicationPickerPresenting> m_applicationPicker;
    QString m_path;
    ProtectedStoreBootstrapResult m_bootstrapResult;
    /// Text wiped when released, however construction ends.
    struct WipedText {
        QString text;
        WipedText() = default;
        WipedText(const WipedText&) = delete;
        WipedText& operator=(const WipedText&) = delete;
        ~WipedText() { wipe(text); }
    };
    std::mutex m_recoveryKeyLock;
    WipedText m_generatedRecoveryKey;

    // Declared in construction order, so that everything goes before what it uses.
    std::unique_ptr<SQLiteDatabase> m_database;
    std::shared_ptr<hostkit::KeyStore> m_keychain;
    std::shared_ptr<SecretEncryptionKeyStore> m_payloadKeyStore;
    std::shared_ptr<EncryptedExternalPayloadStore> m_externalPayloadStore;
    std::unique_ptr<SQLiteClipRepository> m_clipRepository;
    std::unique_ptr<SQLitePayloadRepository> m_payloadRepository;
    std::unique_ptr<SQLiteGroupedClipRepository> m_groupedClipRepository;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_expansionShortcutAssignmentRepository;
    std::unique_ptr<SQLiteSearchRepository> m_searchRepository;
    std::unique_ptr<SQLiteAppExclusionRepository> m_exclusionRepository;
    std::unique_ptr<SQLiteTransactionRunner> m_transactionRunner;
    std::unique_ptr<InMemoryClipboardHistoryEventPublisher> m_historyEvents;
    std::unique_ptr<SettingsStoragePreferenceStore> m_storagePreferenceStore;
    std::shared_ptr<SettingsBackupPreferenceStore> m_backupPreferenceStore;
    std::unique_ptr<SettingsTextExpansionPreferenceStore> m_textExpansionPreferenceStore;
    std::unique_ptr<SystemPermissionChecker> m_permissionChecker;
    std::unique_ptr<PermissionReadinessService> m_permissionReadinessService;
    std::unique_ptr<LocalExclusionService> m_exclusionService;
    std::unique_ptr<DefaultPrivacyFilter> m_privacyFilter;
    std::unique_ptr<HeuristicPromptClassifier> m_promptClassifier;
    std::unique_ptr<ClipboardCaptureService> m_captureService;
    std::unique_ptr<SerializedClipboardCaptureCoordinator> m_captureCoordinator;
    std::unique_ptr<LocalSearchService> m_searchService;
    std::unique_ptr<LocalSidebarCountService> m_sidebarCountService;
    std::unique_ptr<LocalPinService> m_pinService;
    std::unique_ptr<LocalClipRenamingService> m_renamingService;
    std::unique_ptr<LocalCategoryService> m_categoryService;
    std::unique_ptr<LocalUserClipCategoryService> m_userCategoryService;
    std::unique_ptr<LocalTextExpansionAssignmentService> m_textExpansionAssignmentService;
    std::unique_ptr<LocalDeletionService> m_deletionService;
    std::unique_ptr<LocalTextExpansionMatcher> m_textExpansionMatcher;
    // One clipboard and one window watch for the whole process's writers and monitors.
    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    std::unique_ptr<PasteDispatcher> m_pasteDispatcher;
    std::unique_ptr<ClipboardWriter> m_combineWriter;
    std::unique_ptr<LocalClipCombineService> m_combineService;
    std::unique_ptr<ClipboardWriter> m_pasteWriter;
    std::unique_ptr<LocalPasteService> m_pasteService;
    std::unique_ptr<hostkit::TextFieldBackspaces> m_textFieldBackspaces;
    std::unique_ptr<SyntheticTextDeleter> m_textDeleter;
    std::unique_ptr<SystemTypingHolding> m_typingHold;
    std::unique_ptr<ClipboardWriter> m_expansionWriter;
    std::unique_ptr<LocalTextExpansionDispatchService> m_textExpansionDispatchService;
    std::unique_ptr<TextExpansionMonitor> m_textExpansionMonitor;
    std::unique_ptr<ClipboardWriter> m_editorWriter;
    std::unique_ptr<LocalTextClipEditorService> m_textEditorService;
    std::unique_ptr<PreviewContentCache> m_previewCache;
    std::unique_ptr<LocalClipPreviewService> m_previewService;
    std::unique_ptr<OpenInTemporaryFileStore> m_openInFiles;
    std::unique_ptr<OpenInApplicationResolver> m_openInResolver;
    std::unique_ptr<LocalClipOpenInService> m_openInService;
    std::unique_ptr<LocalClipSaveService> m_saveService;
    std::unique_ptr<LocalClipShareService> m_shareService;
    std::unique_ptr<SettingsOnboardingService> m_onboardingService;
    std::unique_ptr<ActiveApplicationProvider> m_activeApplicationProvider;
    std::unique_ptr<ClipboardMonitor> m_pasteboardMonitor;
    std::unique_ptr<LocalBackupService> m_backupService;
    std::unique_ptr<ExternalPayloadSweeper> m_sweeper;
    // Last: destroyed first, it waits for the sweep before anything it reads goes.
    std::unique_ptr<QThreadPool> m_worker;
};

} // namespace tovarine
