#include "assembly/AppContainer.h"

#include "assembly/TextExpansionMonitorWiring.h"

#include "HostKit/AppFolders.h"
#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/TextFieldBackspaces.h"
#include "HostKit/Clipboard.h"
#include "HostKit/DesktopApplications.h"
#include "HostKit/KeyStore.h"
#include "backup/LocalBackupService.h"
#include "identity/AppBrand.h"
#include "identity/AppVersion.h"
#include "model/ClipboardCandidate.h"
#include "model/SecureBytes.h"
#include "platform/ActiveApplicationProvider.h"
#include "platform/OpenInApplicationResolver.h"
#include "platform/PasteDispatcher.h"
#include "platform/PermissionChecker.h"
#include "platform/SyntheticTextDeleter.h"
#include "platform/SystemTypingHolding.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/ClipboardMonitor.h"
#include "platform/ClipboardWriter.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/ExclusionService.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/OpenInTemporaryFileStore.h"
#include "services/PreferenceStores.h"
#include "services/PreviewContentCache.h"
#include "services/PrivacyFilter.h"
#include "services/SearchServices.h"
#include "services/SerializedClipboardCaptureCoordinator.h"
#include "services/TextClipEditorService.h"
#include "storage/crypto/SecretKeyStores.h"
#include "storage/crypto/ProtectedStoreMetadataRepository.h"
#include "storage/repositories/AppExclusionRepository.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tovarine {

namespace {

const QString kBundleIdentifier = QString::fromLatin1(keyStoreService);
constexpr RetentionPolicy kFallbackRetention{500, true};
constexpr qint64 kLargeBinaryPayloadByteThreshold = 262144;
constexpr int kMaximumDeleteCount = 128;
// How long a paste waits, before its key, for its write to land where the target reads
// it, and the pause between a sequence's items.
constexpr double kPrePasteDelay = 0.3;
constexpr double kSequencePasteDelay = 0.35;
constexpr std::chrono::milliseconds kPasteboardPollInterval{500};
// Enough that one damaged value does not hide which key sealed the store.
constexpr int kSealedSampleCount = 4;

/// Writes the descriptor's copy with the date of this start. A copy equal to it gains only
/// that date, committed without waiting for the disk: a start does not sync what did not
/// change. The commit outlives the process; a power cut right after keeps the older date,
/// and cannot harm the store, as in write-ahead mode only a checkpoint writes the database
/// file and none runs in this one small transaction. A new, different or unreadable copy
/// is committed as every write is.
void mirrorDescriptor(SQLiteDatabase& database, const ProtectedStoreDescriptor& descriptor)
{
    SQLiteProtectedStoreMetadataRepository metadata(database);
    bool unchanged = false;
    try {
        unchanged = metadata.currentDescriptor() == std::optional(descriptor);
    } catch (const std::exception&) {
        // Written again below, as a new copy is.
    }
    const auto write = [&] { metadata.upsert(descriptor, Date::now()); };
    if (!unchanged) {
        write();
        return;
    }
    database.runHolding([&](SQLiteConnection& connection) {
        const std::optional<SQLiteValue> previous = connection.fetchValue(QStringLiteral("PRAGMA synchronous"));
        const QString restore =
            QStringLiteral("PRAGMA synchronous = %1").arg(previous ? previous->toInt64() : qint64(2));
        connection.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        try {
            write();
        } catch (...) {
            connection.execute(restore);
            throw;
        }
        connection.execute(restore);
    });
}

// The payload key item of this store, named by its identifier; taken over from the legacy
// item when that one opens what this store sealed. A database without a descriptor has
// no identifier and keeps the legacy item it always used.
std::shared_ptr<SecretEncryptionKeyStore> payloadKeyStore(std::shared_ptr<hostkit::KeyStore> keychain,
                                                          const ProtectedStoreBootstrapResult& bootstrap,
                                                          SQLiteDatabase& database, const PrivacyLogger& logger)
{
    const QString legacyAccount = QString::fromLatin1(payloadKeyAccount);
    if (!bootstrap.descriptor)
        return std::make_shared<SecretEncryptionKeyStore>(kBundleIdentifier, legacyAccount, std::move(keychain),
                                                          logger);
    auto keyStore = std::make_shared<SecretEncryptionKeyStore>(
        kBundleIdentifier, storeKeyAccount(legacyAccount, bootstrap.descriptor->storeID), std::move(keychain), logger);
    keyStore->adoptLegacyKey(legacyAccount,
                             [&] { return SQLitePayloadRepository::sealedSamples(database, kSealedSampleCount); });
    return keyStore;
}

ProtectedSQLiteStoreBootstrap productionBootstrap(std::shared_ptr<hostkit::KeyStore> keychain,
                                                  const PrivacyLogger& logger)
{
    return ProtectedSQLiteStoreBootstrap(
        std::make_shared<SecretProtectedStoreKeyStore>(kBundleIdentifier, QString::fromLatin1(protectedStoreKeyAccount),
                                                       std::move(keychain), logger),
        std::make_shared<CryptoKitRecoveryKeyManager>(&CryptoKitRecoveryKeyManager::secureRandomData),
        std::make_shared<CryptoKitProtectedStoreVerifier>(), ProtectedStoreDescriptorFileStore(),
        &CryptoKitRecoveryKeyManager::secureRandomData, logger);
}

ProtectedStoreBootstrapResult prepared(std::optional<ProtectedSQLiteStoreBootstrap> bootstrap, const QString& path,
                                       const PrivacyLogger& logger)
{
    if (!bootstrap)
        bootstrap.emplace(productionBootstrap(systemKeyStore(logger), logger));
    return bootstrap->prepare(path);
}

} // namespace

AppContainer::AppContainer(std::optional<QString> databasePath, PrivacyLogger logger,
                           std::optional<ProtectedSQLiteStoreBootstrap> protectedStoreBootstrap,
                           BundleSource mainBundle,
                           std::shared_ptr<OpenInApplicationPickerPresenting> applicationPicker)
    : m_logger(std::move(logger))
    , m_mainBundle(std::move(mainBundle))
    , m_applicationPicker(applicationPicker ? std::move(applicationPicker)
                                            : std::make_shared<NoopOpenInApplicationPicker>())
    // 1. Location; 2. protection, before anything opens the database.
    , m_path(databasePath ? *databasePath : SQLiteDatabase::productionPath())
    , m_bootstrapResult(prepared(std::move(protectedStoreBootstrap), m_path, m_logger))
{
    // The toolkit's own limit (128 MiB) refuses images that capture admits, such as
    // 20,000,000 pixels at 16 bits a channel; our decodes bound pixels themselves.
    QImageReader::setAllocationLimit(ImageDecodeLimits::allocationLimitMiB);

    const QString& path = m_path;
    // The key is handed out once; the result everyone may read never carries it.
    if (m_bootstrapResult.generatedRecoveryKey) {
        m_generatedRecoveryKey.text = m_bootstrapResult.generatedRecoveryKey->rawValue();
        m_bootstrapResult.generatedRecoveryKey.reset();
    }

    // 3–5. Open, migrate, mirror the descriptor.
    m_database = std::make_unique<SQLiteDatabase>(path, m_logger);
    SQLiteMigrationRunner(*m_database, SQLiteMigrationRunner::initialMigrations(), m_logger).migrate();
    if (m_bootstrapResult.descriptor)
        mirrorDescriptor(*m_database, *m_bootstrapResult.descriptor);

    // 6–7. The store's payload key and the payload files beside the database.
    m_keychain = systemKeyStore(m_logger);
    m_payloadKeyStore = payloadKeyStore(m_keychain, m_bootstrapResult, *m_database, m_logger);
    const auto encryptor = [&] { return std::make_shared<CryptoKitPayloadEncryptor>(m_payloadKeyStore); };
    m_externalPayloadStore = std::make_shared<EncryptedExternalPayloadStore>(
        ExternalPayloadPathStrategy(QFileInfo(path).absolutePath()), encryptor());

    // 8. Repositories.
    const ExternalPayloadStoragePolicy storagePolicy{kLargeBinaryPayloadByteThreshold, true};
    m_clipRepository = std::make_unique<SQLiteClipRepository>(*m_database);
    m_payloadRepository =
        std::make_unique<SQLitePayloadRepository>(*m_database, encryptor(), m_externalPayloadStore, storagePolicy);
    m_groupedClipRepository =
        std::make_unique<SQLiteGroupedClipRepository>(*m_database, encryptor(), m_externalPayloadStore, storagePolicy);
    m_expansionShortcutAssignmentRepository =
        std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_database);
    m_searchRepository = std::make_unique<SQLiteSearchRepository>(*m_database, *m_clipRepository);
    m_exclusionRepository = std::make_unique<SQLiteAppExclusionRepository>(*m_database);
    m_transactionRunner = std::make_unique<SQLiteTransactionRunner>(*m_database);

    // 9–12. Publisher, preferences, permissions.
    m_historyEvents = std::make_unique<InMemoryClipboardHistoryEventPublisher>();
    const UserDefaults defaults = UserDefaults::standard();
    m_storagePreferenceStore =
        std::make_unique<SettingsStoragePreferenceStore>(defaults, QString::fromLatin1(preferenceKeys::storage));
    m_backupPreferenceStore =
        std::make_shared<SettingsBackupPreferenceStore>(defaults, QString::fromLatin1(preferenceKeys::backup));
    m_textExpansionPreferenceStore = std::make_unique<SettingsTextExpansionPreferenceStore>(
        defaults, QString::fromLatin1(preferenceKeys::textExpansion));
    m_permissionChecker = std::make_unique<SystemPermissionChecker>(
        &SystemPermissionChecker::isAccessibilityTrusted, &SystemPermissionChecker::accessibilityFallbackStatus,
        &SystemPermissionChecker::pasteAutomationStatus, &SystemPermissionChecker::inputMonitoringStatus);
    m_permissionReadinessService = std::make_unique<PermissionReadinessService>(
        *m_permissionChecker, PermissionReadinessSnapshot::unknown(), [] { return Date::now(); });

    // 13–15. Exclusions (the privacy filter reads them), capture and its queue.
    m_exclusionService = std::make_unique<LocalExclusionService>(*m_exclusionRepository);
    m_privacyFilter = std::make_unique<DefaultPrivacyFilter>(*m_exclusionService);
    m_promptClassifier = std::make_unique<HeuristicPromptClassifier>();
    m_captureService = std::make_unique<ClipboardCaptureService>(
        *m_clipRepository, *m_payloadRepository, *m_searchRepository, *m_expansionShortcutAssignmentRepository,
        *m_transactionRunner, *m_privacyFilter, *m_historyEvents, kFallbackRetention, m_storagePreferenceStore.get(),
        *m_promptClassifier);
    m_captureCoordinator = std::make_unique<SerializedClipboardCaptureCoordinator>(
        m_logger,
        [capture = m_captureService.get()](const ClipboardCandidate& candidate) { capture->capture(candidate); });

    // 16. Value services.
    m_searchService = std::make_unique<LocalSearchService>(*m_searchRepository);
    m_sidebarCountService = std::make_unique<LocalSidebarCountService>(*m_clipRepository, *m_historyEvents);
    m_pinService = std::make_unique<LocalPinService>(*m_clipRepository, *m_historyEvents);
    m_renamingService = std::make_unique<LocalClipRenamingService>(*m_clipRepository, *m_historyEvents);
    m_categoryService = std::make_unique<LocalCategoryService>(*m_clipRepository, *m_historyEvents);
    m_userCategoryService = std::make_unique<LocalUserClipCategoryService>(*m_clipRepository, *m_historyEvents);
    m_textExpansionAssignmentService = std::make_unique<LocalTextExpansionAssignmentService>(
        *m_clipRepository, *m_expansionShortcutAssignmentRepository, ExpansionShortcutValidator{});
    m_deletionService = std::make_unique<LocalDeletionService>(
        *m_clipRepository, *m_payloadRepository, *m_searchRepository, m_expansionShortcutAssignmentRepository.get(),
        *m_transactionRunner, *m_historyEvents);
    m_textExpansionMatcher = std::make_unique<LocalTextExpansionMatcher>();

    // 17. The paste dispatcher starts watching which window is active.
    m_clipboard = hostkit::makeSystemClipboard();
    m_workspace = hostkit::createApplicationWorkspace(kBundleIdentifier);
    PasteDispatcher::Configuration dispatch;
    dispatch.applicationBundleIdentifier = kBundleIdentifier;
    dispatch.frontmostApplication = PasteDispatcher::frontmostApplicationOf(*m_workspace);
    dispatch.pasteAutomationReadinessChecker = pasteAutomationReadinessCheck(*m_permissionReadinessService);
    dispatch.activationRetryDelay = 0.05;
    dispatch.activationRetryLimit = 5;
    dispatch.activationNotices = m_workspace.get();
    dispatch.clipboardChangeCount = [clipboard = m_clipboard.get()] { return clipboard->changeCount(); };
    dispatch.offerClipboardAsPrimarySelection = [clipboard = m_clipboard.get()] {
        return clipboard->offerOwnContentAsPrimarySelection();
    };
    dispatch.mainBundleIdentifier = kBundleIdentifier;
    // A paste asked for in the studio comes right after its write: a terminal that asks
    // each new owner for its formats would drop a key that comes before our answer.
    dispatch.afterTargetLooked = [this](quintptr window, std::function<void()> work) {
        if (m_pasteWriter)
            m_pasteWriter->afterReceiverLooked(window, std::chrono::milliseconds(qint64(kPrePasteDelay * 1000)),
                                               std::move(work));
    };
    m_pasteDispatcher = std::make_unique<PasteDispatcher>(std::move(dispatch), m_logger);

    // 18–20. Combine, paste, expansion dispatch: each with a writer of its own over the one clipboard.
    m_combineWriter = std::make_unique<ClipboardWriter>(*m_clipboard);
    m_combineService = std::make_unique<LocalClipCombineService>(
        *m_clipRepository, *m_payloadRepository, m_groupedClipRepository.get(), *m_searchRepository,
        *m_expansionShortcutAssignmentRepository, *m_transactionRunner, *m_combineWriter, *m_pasteDispatcher,
        *m_historyEvents, kFallbackRetention, m_storagePreferenceStore.get(), kPrePasteDelay, kSequencePasteDelay);
    m_pasteWriter = std::make_unique<ClipboardWriter>(*m_clipboard);
    m_pasteService =
        std::make_unique<LocalPasteService>(m_clipRepository.get(), *m_payloadRepository, m_groupedClipRepository.get(),
                                            *m_pasteWriter, *m_pasteDispatcher, kPrePasteDelay, kSequencePasteDelay);
    m_textFieldBackspaces = hostkit::createTextFieldBackspaces(*m_workspace);
    m_textDeleter = std::make_unique<SyntheticTextDeleter>(kMaximumDeleteCount, SyntheticTextDeleter::KeyEventPoster(),
                                                           m_textFieldBackspaces.get());
    m_expansionWriter = std::make_unique<ClipboardWriter>(*m_clipboard);
    m_typingHold = std::make_unique<SystemTypingHolding>();
    m_textExpansionDispatchService = std::make_unique<LocalTextExpansionDispatchService>(
        *m_clipRepository, *m_payloadRepository, m_groupedClipRepository.get(),
        m_expansionShortcutAssignmentRepository.get(), *m_textDeleter, *m_expansionWriter, *m_pasteDispatcher,
        kPrePasteDelay, kSequencePasteDelay, m_typingHold.get());

    // 21. The expansion monitor reads its preferences once and installs nothing yet.
    m_textExpansionMonitor = std::make_unique<TextExpansionMonitor>(
        textExpansionMonitorServices(*m_textExpansionPreferenceStore, *m_expansionShortcutAssignmentRepository,
                                     *m_textExpansionMatcher, *m_textExpansionDispatchService),
        *m_permissionChecker, m_logger, kBundleIdentifier, TextExpansionMonitor::frontmostIdentifier(*m_workspace),
        TextExpansionMonitor::systemEventMonitorFactory(), TextExpansionMonitor::systemEventMonitorRemover(),
        TextExpansionMonitor::defaultMaximumBufferLength,
        TextExpansionMonitor::defaultGeneratedEventSuppressionInterval, m_workspace.get());

    // 22–23. Editor, previews.
    m_editorWriter = std::make_unique<ClipboardWriter>(*m_clipboard);
    m_textEditorService =
        std::make_unique<LocalTextClipEditorService>(*m_payloadRepository, *m_editorWriter, m_captureService.get(),
                                                     SourceApplication{kBundleIdentifier, AppBrand::name()});
    m_previewCache = std::make_unique<PreviewContentCache>();
    m_previewService = std::make_unique<LocalClipPreviewService>(*m_clipRepository, *m_payloadRepository,
                                                                 m_groupedClipRepository.get(), *m_previewCache);

    // 24. Open-in files in the private temporary folder, old ones pruned at once.
    QString rootError;
    const std::optional<QString> openInRoot = OpenInTemporaryFileStore::defaultRootDirectory(&rootError);
    // Without a private folder the store keeps no root, so every write fails rather than land elsewhere.
    m_openInFiles = std::make_unique<OpenInTemporaryFileStore>(openInRoot.value_or(QString()));
    if (openInRoot)
        pruneOpenInTemporaryFiles(Date::now());
    else
        logPruneFailure(PlatformError(QStringLiteral("TovarineCore.OpenInTemporaryFiles"), 0, rootError));

    // 25–27. Open-in, save, share, onboarding.
    m_openInResolver =
        std::make_unique<OpenInApplicationResolver>(hostkit::createDesktopApplications(), m_applicationPicker);
    m_openInService = std::make_unique<LocalClipOpenInService>(*m_clipRepository, *m_payloadRepository,
                                                               *m_openInResolver, *m_openInFiles, m_logger);
    m_saveService = std::make_unique<LocalClipSaveService>(*m_clipRepository, *m_payloadRepository, m_logger);
    m_shareService = std::make_unique<LocalClipShareService>(*m_clipRepository, *m_payloadRepository, m_logger);
    m_onboardingService =
        std::make_unique<SettingsOnboardingService>(defaults, QString::fromLatin1(preferenceKeys::onboarding));

    // 28. The clipboard monitor notes what the clipboard holds now, and is not started.
    m_activeApplicationProvider = std::make_unique<ActiveApplicationProvider>(*m_workspace);
    m_pasteboardMonitor = std::make_unique<ClipboardMonitor>(*m_clipboard, *m_activeApplicationProvider,
                                                             kPasteboardPollInterval, m_logger);

    // 29. Backups: the restore runs off the main thread, the monitor's timer lives on it.
    LocalBackupService::Options backup;
    backup.databasePath = path;
    backup.preferenceStore = m_backupPreferenceStore;
    backup.appVersionProvider = [bundle = m_mainBundle] {
        return BundleAppVersionProvider(bundle()).currentVersion().marketingVersion().value_or(QStringLiteral("0.0.0"));
    };
    backup.nowProvider = [] { return Date::now(); };
    // Not waited for: the view model's worker must never wait on the main thread, which may
    // be waiting for it at quit. A capture that slips in before the stop waits for the store
    // and lands in whichever store is then open.
    backup.pauseCapture = [monitor = m_pasteboardMonitor.get()] { monitor->requestStop(); };
    backup.resumeCapture = [monitor = m_pasteboardMonitor.get()] { monitor->requestStart(); };
    backup.reloadAfterRestore = [events = m_historyEvents.get()] {
        events->publish(ClipboardHistoryMutation::cleared(false));
    };
    backup.holdStore = LocalBackupService::holding(*m_database);
    backup.closeStore = LocalBackupService::closing(*m_database, SQLiteMigrationRunner::initialMigrations());
    backup.payloadEncryptor = encryptor();
    m_backupService = std::make_unique<LocalBackupService>(std::move(backup));

    // 30. Wiring.
    m_pasteboardMonitor->setOnCandidate([coordinator = m_captureCoordinator.get()](
                                            const ClipboardCandidate& candidate) { coordinator->submit(candidate); });
    m_pasteboardMonitor->setOnSkippedImage([logger = m_logger](ClipboardImageCaptureSkipReason reason) {
        logger.log(AppLogLevel::Notice, AppLogCategory::Capture, QStringLiteral("image-capture-skipped"),
                   QStringLiteral("Clipboard image skipped by capture safety limit"),
                   {{QStringLiteral("kind"), QStringLiteral("image")}, {QStringLiteral("result"), rawValue(reason)}});
    });

    // Files outliving their rows are swept by the maintenance, not here: the sweep holds the
    // store while it reads every payload row, and a start has the first page to show.
    m_sweeper = std::make_unique<ExternalPayloadSweeper>(*m_database, m_externalPayloadStore);
    m_worker = std::make_unique<QThreadPool>();
    m_worker->setMaxThreadCount(1);

    // Versions before the store's files were made private left them with the umask's modes;
    // the data folder itself is narrowed as it is located. Off the main thread: a store of
    // such a version is walked whole, once.
    if (!databasePath) {
        const QString folder = QFileInfo(path).absolutePath();
        m_worker->start([folder, logger = m_logger] {
            if (const int narrowed = hostkit::narrowPrivateFolderContents(folder); narrowed > 0)
                logger.log(AppLogLevel::Notice, AppLogCategory::Privacy, QStringLiteral("narrow-data-folder"),
                           QStringLiteral("Files an earlier version left open to others were made private"),
                           {{QStringLiteral("count"), QString::number(narrowed)}});
        });
    }
}

AppContainer::~AppContainer()
{
    // The sweep reads the database and the file store: it ends before they go.
    if (m_worker)
        m_worker->waitForDone();
}

std::optional<RecoveryKey> AppContainer::takeGeneratedRecoveryKey()
{
    const std::lock_guard<std::mutex> lock(m_recoveryKeyLock);
    if (m_generatedRecoveryKey.text.isEmpty())
        return std::nullopt;
    std::optional<RecoveryKey> key;
    try {
        key.emplace(m_generatedRecoveryKey.text);
    } catch (...) {
        // A key the bootstrap made is always well formed.
    }
    wipe(m_generatedRecoveryKey.text);
    return key;
}

void AppContainer::pruneOpenInTemporaryFiles(Date now)
{
    try {
        m_openInFiles->pruneExpiredFiles(now);
    } catch (const std::exception& error) {
        logPruneFailure(error);
    }
}

ExternalPayloadSweepResult AppContainer::sweepExternalPayloadFiles(Date now)
{
    return m_sweeper->sweep(now);
}

QFuture<void> AppContainer::startExternalPayloadSweep(Date now)
{
    return QtConcurrent::run(m_worker.get(), [sweeper = m_sweeper.get(), logger = m_logger, now] {
        try {
            sweeper->sweep(now);
        } catch (const std::exception& error) {
            logger.log(AppLogLevel::Warning, AppLogCategory::Maintenance, QStringLiteral("sweep-payload-files"),
                       QStringLiteral("Payload file sweep failed"), {}, &error);
        }
    });
}

void AppContainer::logPruneFailure(const std::exception& error) const
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::OpenIn, QStringLiteral("prune-open-in-temporary-files"),
                 QStringLiteral("Best-effort temporary file cleanup failed"), {}, &error);
}

} // namespace tovarine
