/*
 * Settles, before a database is opened, whether its protected store can be unlocked, and makes a
 * new store where none exists. prepare() tries its cases in a fixed order: the in-memory path, a
 * descriptor beside the database, a database without one, and nothing at all. A descriptor is
 * checked through verifiedStatus(), and a locked outcome is logged and thrown. A new store's key
 * is saved before its descriptor and deleted again if the descriptor cannot be written. The
 * descriptor file store derives its path from the database path and reduces its failures to one
 * error for reading and one for writing.
 */
#include "storage/crypto/ProtectedStoreBootstrap.h"

#include "foundation/JsonCoding.h"
#include "storage/files/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

namespace tovarine {

namespace {

// SQLite's name for a database held in memory; prepare() compares the whole path with it.
const QString inMemoryPath = QStringLiteral(":memory:");

// Status text for the log. A locked status must carry a reason, since it is dereferenced at the
// end.
QString statusText(const ProtectedStoreVerificationStatus& status)
{
    switch (status.kind()) {
    case ProtectedStoreVerificationStatus::Case::Unlocked:
        return QStringLiteral("unlocked");
    case ProtectedStoreVerificationStatus::Case::Uninitialized:
        return QStringLiteral("uninitialized");
    case ProtectedStoreVerificationStatus::Case::Locked:
        break;
    }
    return QStringLiteral("locked-") + rawValue(*status.reason());
}

} // namespace

ProtectedStoreBootstrapError::ProtectedStoreBootstrapError(Case errorCase, std::optional<LockedStoreState> state)
    : m_case(errorCase)
    , m_state(std::move(state))
{
}

ProtectedStoreBootstrapError ProtectedStoreBootstrapError::locked(LockedStoreState state)
{
    return ProtectedStoreBootstrapError(Case::Locked, std::move(state));
}

ProtectedStoreBootstrapError ProtectedStoreBootstrapError::descriptorReadFailed()
{
    return ProtectedStoreBootstrapError(Case::DescriptorReadFailed, std::nullopt);
}

ProtectedStoreBootstrapError ProtectedStoreBootstrapError::descriptorWriteFailed()
{
    return ProtectedStoreBootstrapError(Case::DescriptorWriteFailed, std::nullopt);
}

// The two descriptor failures have fixed sentences that name neither path nor cause; a locked
// store speaks through the message of its state.
QString ProtectedStoreBootstrapError::description() const
{
    switch (m_case) {
    case Case::Locked:
        return m_state ? m_state->message : QString();
    case Case::DescriptorReadFailed:
        return QStringLiteral("Tovarine could not read protected-store metadata.");
    case Case::DescriptorWriteFailed:
        return QStringLiteral("Tovarine could not save protected-store metadata.");
    }
    return {};
}

QString ProtectedStoreDescriptorFileStore::descriptorURL(const QString& databaseURL) const
{
    const QFileInfo database(databaseURL);
    // The database's extension is kept: "/data/history.sqlite" gives
    // "/data/history.sqlite.protection.json". A bare "history.sqlite" gives
    // "./history.sqlite.protection.json", as path() is "." there.
    return database.path() + QLatin1Char('/') + database.fileName() + QStringLiteral(".protection.json");
}

std::optional<ProtectedStoreDescriptor> ProtectedStoreDescriptorFileStore::load(const QString& databaseURL) const
{
    QFile file(descriptorURL(databaseURL));
    // A missing file is an ordinary answer, not an error: prepare() then looks at whether the
    // database itself exists.
    if (!file.exists())
        return std::nullopt;
    // The cause is dropped: the sentence of the error is what start-up reports.
    if (!file.open(QIODevice::ReadOnly))
        throw ProtectedStoreBootstrapError::descriptorReadFailed();
    try {
        // Text that is not valid JSON and an object that fromJson() rejects end in the same error.
        return ProtectedStoreDescriptor::fromJson(json::parseObject(file.readAll()));
    } catch (...) {
        throw ProtectedStoreBootstrapError::descriptorReadFailed();
    }
}

void ProtectedStoreDescriptorFileStore::save(const ProtectedStoreDescriptor& descriptor,
                                             const QString& databaseURL) const
{
    const QString path = descriptorURL(databaseURL);
    try {
        // The database's folder may be a link (the app's data folder is allowed to be one):
        // the folder it leads to is the one made private.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // canonicalFilePath() is empty for a path that does not exist, so a folder still to be
        // made is given by its absolute path. This step comes before the write because the file
        // needs its folder.
        makePrivateFolder(folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath());
        writePrivateFileAtomically(path, json::serialize(descriptor.toJson()));
    } catch (...) {
        throw ProtectedStoreBootstrapError::descriptorWriteFailed();
    }
}

ProtectedSQLiteStoreBootstrap::ProtectedSQLiteStoreBootstrap(
    std::shared_ptr<const ProtectedStoreKeyLoading> keyStore,
    std::shared_ptr<const RecoveryKeyManaging> recoveryKeyManager,
    std::shared_ptr<const ProtectedStoreVerifyingAndReporting> verifier,
    ProtectedStoreDescriptorFileStore descriptorStore, RandomDataSource storeKeyRandomData, PrivacyLogger logger)
    : m_keyStore(std::move(keyStore))
    , m_recoveryKeyManager(std::move(recoveryKeyManager))
    , m_verifier(std::move(verifier))
    , m_descriptorStore(descriptorStore)
    , m_storeKeyRandomData(std::move(storeKeyRandomData))
    , m_logger(std::move(logger))
{
}

// Each step feeds the next: the store key is wrapped under the recovery key, and the wrapped key
// goes into the descriptor. This method saves nothing itself, so when a step throws, prepare() has
// nothing to undo.
ProtectedSQLiteStoreBootstrap::NewStore ProtectedSQLiteStoreBootstrap::makeNewStore() const
{
    ProtectedStoreKey key = ProtectedStoreKey::generated(m_storeKeyRandomData);
    RecoveryKey recoveryKey = m_recoveryKeyManager->generateRecoveryKey();
    const WrappedProtectedStoreKey wrapped = m_recoveryKeyManager->wrapStoreKey(key, recoveryKey);
    ProtectedStoreDescriptor descriptor = m_verifier->makeDescriptor(QUuid::createUuid(), key, wrapped);
    return {std::move(key), std::move(recoveryKey), std::move(descriptor)};
}

ProtectedStoreBootstrapResult ProtectedSQLiteStoreBootstrap::prepare(const QString& databaseURL) const
{
    // Worked out first because every result carries it, even the in-memory one, for which no file
    // is written.
    const QString descriptorURL = m_descriptorStore.descriptorURL(databaseURL);
    // The common end of both ways to make a store. The status is taken from the descriptor before
    // that is moved into the result. The recovery key leaves only through this result, so a caller
    // that drops it loses it.
    const auto initialized = [&](NewStore store) {
        const auto status =
            ProtectedStoreVerificationStatus::unlocked(store.descriptor.storeID, store.descriptor.formatVersion);
        log(AppLogLevel::Info, QStringLiteral("protected-store-initialize"),
            QStringLiteral("Protected store metadata initialized before local services start"), databaseURL,
            statusText(status));
        return ProtectedStoreBootstrapResult{status, descriptorURL, std::move(store.descriptor),
                                             std::move(store.recoveryKey)};
    };

    // An in-memory database lives and dies with the process: its store exists only in
    // the result, so the real store's key item and folder are never touched.
    if (databaseURL == inMemoryPath)
        return initialized(makeNewStore());

    // A descriptor decides even when the database file is absent: its store is verified, and no
    // new key or descriptor is made over it.
    if (const auto descriptor = m_descriptorStore.load(databaseURL)) {
        const auto status = verifiedStatus(*descriptor, databaseURL);
        // An empty state means the status is not a locked one. The log line comes before the
        // throw, so a refused start still leaves its reason in the log.
        if (const auto state = m_verifier->lockedState(status)) {
            log(AppLogLevel::Warning, QStringLiteral("protected-store-locked"),
                QStringLiteral("Protected store could not be verified before local services start"), databaseURL,
                statusText(status));
            throw ProtectedStoreBootstrapError::locked(*state);
        }
        log(AppLogLevel::Info, QStringLiteral("protected-store-verify"),
            QStringLiteral("Protected store verified before local services start"), databaseURL, statusText(status));
        return {status, descriptorURL, *descriptor, std::nullopt};
    }

    // Nothing is created and nothing thrown for a database that has no descriptor: the caller gets
    // the uninitialized status with neither descriptor nor recovery key.
    if (QFileInfo::exists(databaseURL)) {
        const auto status = ProtectedStoreVerificationStatus::uninitialized();
        log(AppLogLevel::Warning, QStringLiteral("protected-store-descriptor-missing"),
            QStringLiteral("Existing store has no protected-store descriptor yet"), databaseURL, statusText(status));
        return {status, descriptorURL, std::nullopt, std::nullopt};
    }

    NewStore store = makeNewStore();
    const QUuid storeID = store.descriptor.storeID;
    // The key goes first. Were the descriptor written first and the key then not saved, the next
    // start would find a descriptor whose key is nowhere. If this save throws, the key store's
    // error passes through and no descriptor has been written.
    m_keyStore->saveStoreKey(storeID, store.key);
    try {
        m_descriptorStore.save(store.descriptor, databaseURL);
    } catch (...) {
        // A key without its descriptor would lock nothing and confuse the next start.
        try {
            // A failure to delete is swallowed so that the caller still learns of the descriptor,
            // which is the failure that stopped the start.
            m_keyStore->deleteStoreKey(storeID);
        } catch (...) {
        }
        throw ProtectedStoreBootstrapError::descriptorWriteFailed();
    }
    // Reached only with both key and descriptor stored, so a recovery key is never handed out for
    // a store on disk that was not completed.
    return initialized(std::move(store));
}

ProtectedStoreVerificationStatus
ProtectedSQLiteStoreBootstrap::verifiedStatus(const ProtectedStoreDescriptor& descriptor,
                                              const QString& databaseURL) const
{
    // This answer is final even when the key does not open the descriptor: the legacy item is
    // tried only where the store has no item of its own, not where its own is wrong.
    if (const auto key = m_keyStore->loadStoreKey(descriptor.storeID))
        return m_verifier->verificationStatus(descriptor, key);
    const auto legacyKey = m_keyStore->loadLegacyStoreKey();
    // Also called without a legacy key, so that the verifier names the reason for the lock.
    const auto status = m_verifier->verificationStatus(descriptor, legacyKey);
    // The legacy item was taken by whichever store started last; only the store it opens
    // takes it over, and the item itself stays as it is, for an older version to read.
    if (legacyKey && status.kind() == ProtectedStoreVerificationStatus::Case::Unlocked) {
        // Saved under the store's identifier, so the next start finds it in the first lookup and
        // no longer needs the legacy item.
        m_keyStore->saveStoreKey(descriptor.storeID, *legacyKey);
        log(AppLogLevel::Info, QStringLiteral("protected-store-key-adopt"),
            QStringLiteral("Protected store key written before each store had its own taken over by its store"),
            databaseURL, statusText(status));
    }
    return status;
}

// Only file names are logged, not the folders they lie in: "/data/history.sqlite" appears as
// "history.sqlite".
void ProtectedSQLiteStoreBootstrap::log(AppLogLevel level, const QString& operation, const QString& message,
                                        const QString& databaseURL, const QString& status) const
{
    m_logger.log(level, AppLogCategory::Startup, operation, message,
                 {{QStringLiteral("database"), QFileInfo(databaseURL).fileName()},
                  {QStringLiteral("descriptor"), QFileInfo(m_descriptorStore.descriptorURL(databaseURL)).fileName()},
                  {QStringLiteral("status"), status}});
}

} // namespace tovarine
