/*
 * Runs the start-up step that creates or verifies a key-protected store, using a temporary folder
 * and an in-memory key store, and checks what it returns, throws, logs, writes to disk and changes
 * among the keys. init gives each test a new folder, key store and log. bootstrap() then builds a
 * new object over them on each call, so a second prepare stands for a restart in which only files
 * and key items survive. The checks compare whole lists of key changes and counts of events, so
 * tests clear both records between the stages they look at.
 */
#include "HostKit/KeyStore.h"
#include "foundation/JsonCoding.h"
#include "storage/crypto/Crypto.h"
#include "storage/crypto/ProtectedStoreBootstrap.h"
#include "support/FileMode.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

// Lets a data column hold this enum, since addColumn and QFETCH need a metatype. The macro has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(tovarine::LockedStoreReason)

namespace {

// Replaces the whole file, but does not create its folder, which must exist already. A failed
// QVERIFY marks the test as failed but returns only from this helper, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file gives the same empty result as an empty one, so tests that need the
// difference ask QFile::exists.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Items kept in memory, with the accounts of every add, update and removal in order.
class RecordingKeyStore final : public hostkit::KeyStore {
public:
    QStringList changes;

    QString kind() const override { return QStringLiteral("recording"); }
    hostkit::KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret,
                                 QString* error) override
    {
        return m_inner->find(service, account, secret, error);
    }
    hostkit::KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                                QString* error) override
    {
        // Each change is noted before it is passed on, so an attempt the inner store refuses is
        // listed too. Lookups are left out: the tests ask about writes only.
        changes.append(QStringLiteral("add ") + account);
        return m_inner->add(service, account, secret, error);
    }
    hostkit::KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                                   QString* error) override
    {
        changes.append(QStringLiteral("update ") + account);
        return m_inner->update(service, account, secret, error);
    }
    hostkit::KeyStoreStatus remove(const QString& service, const QString& account, QString* error) override
    {
        changes.append(QStringLiteral("remove ") + account);
        return m_inner->remove(service, account, error);
    }

private:
    std::shared_ptr<hostkit::KeyStore> m_inner = hostkit::makeInMemoryKeyStore();
};

} // namespace

class TestProtectedStoreBootstrap final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    // The raw store is kept beside the SecretProtectedStoreKeyStore that wraps it, so tests can
    // inspect or rearrange items without going through the code under test.
    std::shared_ptr<RecordingKeyStore> m_keychain;
    std::shared_ptr<SecretProtectedStoreKeyStore> m_keyStore;
    std::unique_ptr<test::RecordingLog> m_log;

    // Only builds the path. The folder is not created here, which lets the tests decide whether
    // the first start finds it missing, present, linked or blocked by a file.
    QString databasePath(const QString& folder = QStringLiteral("data")) const
    {
        return m_folder->path() + QLatin1Char('/') + folder + QStringLiteral("/Tovarine.sqlite");
    }
    // The descriptor lies next to the database, its name being the database's full file name with
    // a suffix added.
    QString descriptorPath() const { return databasePath() + QStringLiteral(".protection.json"); }

    static QString itemAccount(const QUuid& storeID)
    {
        return storeKeyAccount(QString::fromLatin1(protectedStoreKeyAccount), storeID);
    }

    // The key of the item of `account`, or "-" when there is none.
    QByteArray storedSecret(const QString& account) const
    {
        // The dash stands for any status other than Success, and keeps a missing item apart from
        // one that holds an empty secret.
        QByteArray secret;
        QString error;
        return m_keychain->find(QString::fromLatin1(keyStoreService), account, &secret, &error) ==
                       hostkit::KeyStoreStatus::Success
                   ? secret
                   : QByteArray("-");
    }

    // What a version that kept one key for every store left: the key under the account alone.
    void keepTheOldWay(const QUuid& storeID) const
    {
        // The key is read before its item is removed below; in the other order it would be lost.
        const QByteArray key = storedSecret(itemAccount(storeID));
        QString error;
        const QString service = QString::fromLatin1(keyStoreService);
        const QString legacy = QString::fromLatin1(protectedStoreKeyAccount);
        // There is one legacy account for all stores, so the second store moved this way finds it
        // taken and overwrites it. After moving A and then B, the item holds B's key and A's key
        // is gone.
        if (m_keychain->add(service, legacy, key, &error) == hostkit::KeyStoreStatus::Duplicate)
            m_keychain->update(service, legacy, key, &error);
        m_keychain->remove(service, itemAccount(storeID), &error);
        // Drops the changes made by this rearrangement, so the caller's next check sees only what
        // the bootstrap itself does.
        m_keychain->changes.clear();
    }

    // Built anew on each call, so nothing the object might remember can carry over from one
    // prepare to the next. Recovery keys and the bootstrap's own random bytes come from the real
    // generator.
    ProtectedSQLiteStoreBootstrap bootstrap() const
    {
        return ProtectedSQLiteStoreBootstrap(
            m_keyStore, std::make_shared<CryptoKitRecoveryKeyManager>(&CryptoKitRecoveryKeyManager::secureRandomData),
            std::make_shared<CryptoKitProtectedStoreVerifier>(), ProtectedStoreDescriptorFileStore(),
            &CryptoKitRecoveryKeyManager::secureRandomData, m_log->logger());
    }

    // The event logged for `operation`, with its three metadata entries checked.
    void expectEvent(const QString& operation, AppLogLevel level, const QString& status)
    {
        const auto events = m_log->events(operation);
        // Exactly one event is expected, so a test that starts a store twice clears the log in
        // between if both starts log the same operation.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().level(), level);
        QCOMPARE(events.first().category(), AppLogCategory::Startup);
        // The whole map is compared, so an extra entry fails as well. The entries hold bare file
        // names: a full path in the log would give away the user's folders.
        const LogMetadata expected{{QStringLiteral("database"), QStringLiteral("Tovarine.sqlite")},
                                   {QStringLiteral("descriptor"), QStringLiteral("Tovarine.sqlite.protection.json")},
                                   {QStringLiteral("status"), status}};
        QCOMPARE(events.first().metadata(), expected);
    }

    // "unlocked" or "locked-<reason>" as `prepare` answers or throws for `path`.
    QString statusOf(const QString& path) const
    {
        // Turns each outcome into text, so a failing comparison prints what happened. A locked
        // store gives its reason, and any other bootstrap error gives its description.
        try {
            return bootstrap().prepare(path).status.kind() == ProtectedStoreVerificationStatus::Case::Unlocked
                       ? QStringLiteral("unlocked")
                       : QStringLiteral("other");
        } catch (const ProtectedStoreBootstrapError& error) {
            if (error.lockedState())
                return QStringLiteral("locked-") + rawValue(error.lockedState()->reason);
            return error.description();
        }
    }

    // The bootstrap's own error from `prepare`, or none when it throws nothing.
    std::optional<ProtectedStoreBootstrapError> prepareError() const
    {
        try {
            bootstrap().prepare(databasePath());
        } catch (const ProtectedStoreBootstrapError& error) {
            return error;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and before every data row, so no key, file or
    // event is left from the run before. The wrapper is made after the raw store because it takes
    // a pointer to it.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_keychain = std::make_shared<RecordingKeyStore>();
        m_keyStore = std::make_shared<SecretProtectedStoreKeyStore>(
            QString::fromLatin1(keyStoreService), QString::fromLatin1(protectedStoreKeyAccount), m_keychain);
        m_log = std::make_unique<test::RecordingLog>();
    }

    void firstStartCreatesTheStoreAndTheNextVerifiesIt()
    {
        const ProtectedStoreBootstrapResult first = bootstrap().prepare(databasePath());
        QVERIFY(first.descriptor);
        QVERIFY(first.generatedRecoveryKey);
        QCOMPARE(first.generatedRecoveryKey->rawValue().size(), 32);
        // The status must carry the ID of the descriptor that was just made, which ties the answer
        // to this store and not merely to some unlocked one.
        QVERIFY(first.status == ProtectedStoreVerificationStatus::unlocked(first.descriptor->storeID, 1));
        QCOMPARE(first.descriptorURL, descriptorPath());
        QVERIFY(first.descriptor->recoveryWrappedKey);
        expectEvent(QStringLiteral("protected-store-initialize"), AppLogLevel::Info, QStringLiteral("unlocked"));

        // The file holds the descriptor, privately; the key item holds the key the recovery key unwraps to.
        QCOMPARE(ProtectedStoreDescriptor::fromJson(json::parseObject(contentOf(descriptorPath()))), *first.descriptor);
        QCOMPARE(test::fileMode(descriptorPath()), 0600);
        QCOMPARE(test::fileMode(QFileInfo(databasePath()).path()), 0700);
        const auto storeKey = m_keyStore->loadStoreKey(first.descriptor->storeID);
        QVERIFY(storeKey);
        // The new store's own item only: the legacy one is never written.
        QCOMPARE(m_keychain->changes, QStringList{QStringLiteral("add ") + itemAccount(first.descriptor->storeID)});
        // The recovery key given out at the first start must open the wrapped copy in the
        // descriptor to the very key kept in the key store. Otherwise the user would hold a
        // recovery key that recovers nothing.
        QVERIFY(CryptoKitRecoveryKeyManager(&CryptoKitRecoveryKeyManager::secureRandomData)
                    .unwrapStoreKey(*first.descriptor->recoveryWrappedKey, *first.generatedRecoveryKey) == *storeKey);

        // The next start finds a database beside the descriptor. The file is empty and the store
        // still unlocks, so the answer rests on the descriptor and the key, not on the database's
        // content.
        writeFile(databasePath(), QByteArray());
        m_log->clear();
        const ProtectedStoreBootstrapResult second = bootstrap().prepare(databasePath());
        // The whole result is compared: same status and descriptor as before, but no recovery key.
        // It is handed out at the first start only, so a caller that drops it then does not get it
        // again.
        QVERIFY(second ==
                (ProtectedStoreBootstrapResult{first.status, descriptorPath(), first.descriptor, std::nullopt}));
        expectEvent(QStringLiteral("protected-store-verify"), AppLogLevel::Info, QStringLiteral("unlocked"));
    }

    void storesOfTwoFoldersKeepTheirOwnKeys()
    {
        const QString firstPath = databasePath(QStringLiteral("first"));
        const QString secondPath = databasePath(QStringLiteral("second"));
        // Both stores have the same database file name and differ only by folder, so it is the
        // generated store ID that keeps their key items apart.
        const QUuid first = bootstrap().prepare(firstPath).descriptor->storeID;
        const QUuid second = bootstrap().prepare(secondPath).descriptor->storeID;
        QVERIFY(first != second);

        // Each opens after the other's first start, and after every restart.
        for (int restart = 0; restart < 2; ++restart) {
            // Checking both stores twice shows that opening one does not disturb the item of the
            // other.
            QCOMPARE(statusOf(firstPath), QStringLiteral("unlocked"));
            QCOMPARE(statusOf(secondPath), QStringLiteral("unlocked"));
        }
        // Each store's item was written once, at its first start; no legacy item was written.
        QCOMPARE(m_keychain->changes, (QStringList{QStringLiteral("add ") + itemAccount(first),
                                                   QStringLiteral("add ") + itemAccount(second)}));
        QVERIFY(storedSecret(itemAccount(first)) != storedSecret(itemAccount(second)));
        QCOMPARE(storedSecret(QString::fromLatin1(protectedStoreKeyAccount)), QByteArray("-"));
    }

    void aLegacyKeyIsTakenOverByTheStoreItOpens()
    {
        const QString firstPath = databasePath(QStringLiteral("first"));
        const QString secondPath = databasePath(QStringLiteral("second"));
        const QString legacyAccount = QString::fromLatin1(protectedStoreKeyAccount);
        // Sets up the state to take over: the first store's descriptor is on disk, but its key
        // lies only under the shared legacy account.
        const QUuid first = bootstrap().prepare(firstPath).descriptor->storeID;
        keepTheOldWay(first);
        const QByteArray legacyKey = storedSecret(legacyAccount);

        // A store started after it makes a key of its own and leaves the legacy item alone.
        const QUuid second = bootstrap().prepare(secondPath).descriptor->storeID;
        // Had the new store picked up the legacy key, two stores would share one key; had it
        // written to the legacy account, the first store could no longer be opened.
        QCOMPARE(m_keychain->changes, QStringList{QStringLiteral("add ") + itemAccount(second)});
        QVERIFY(storedSecret(itemAccount(second)) != legacyKey);

        // The store the legacy key opens takes it as its own; the legacy item stays for older versions.
        m_keychain->changes.clear();
        m_log->clear();
        QCOMPARE(statusOf(firstPath), QStringLiteral("unlocked"));
        // Taking over is an add under the store's own account with no update or remove, so the
        // legacy item is copied and not moved.
        QCOMPARE(m_keychain->changes, QStringList{QStringLiteral("add ") + itemAccount(first)});
        QVERIFY(storedSecret(itemAccount(first)) == legacyKey);
        QVERIFY(storedSecret(legacyAccount) == legacyKey);
        expectEvent(QStringLiteral("protected-store-key-adopt"), AppLogLevel::Info, QStringLiteral("unlocked"));

        m_keychain->changes.clear();
        // The first store now has its own item, so the takeover does not repeat and these starts
        // write nothing. The order mixes the stores to show that neither depends on which was
        // opened last.
        for (const QString& path : {secondPath, firstPath, secondPath})
            QCOMPARE(statusOf(path), QStringLiteral("unlocked"));
        QCOMPARE(m_keychain->changes, QStringList());
    }

    void aLegacyKeyOfAnotherStoreIsLeftAlone()
    {
        // As a version that kept one key for every store left two stores: the second's
        // first start replaced the first's key.
        const QString firstPath = databasePath(QStringLiteral("first"));
        const QString secondPath = databasePath(QStringLiteral("second"));
        const QString legacyAccount = QString::fromLatin1(protectedStoreKeyAccount);
        const QUuid first = bootstrap().prepare(firstPath).descriptor->storeID;
        // Puts the first store's key under the legacy account. The same call for the second store
        // below replaces it, so no item holds the first store's key any more.
        keepTheOldWay(first);
        const QUuid second = bootstrap().prepare(secondPath).descriptor->storeID;
        keepTheOldWay(second);
        const QByteArray secondKey = storedSecret(legacyAccount);

        for (int start = 0; start < 2; ++start) {
            // The reason is incorrectKey and not a missing key, because the legacy item does
            // exist; its key just does not open this store's verification data.
            QCOMPARE(statusOf(firstPath), QStringLiteral("locked-incorrectKey"));
            // In the first round the store opens through the legacy key and takes it over; in the
            // second it has its own item. That is why one add is expected after two rounds.
            QCOMPARE(statusOf(secondPath), QStringLiteral("unlocked"));
        }
        // The locked store wrote nothing; the store the legacy key opens took it once.
        QCOMPARE(m_keychain->changes, QStringList{QStringLiteral("add ") + itemAccount(second)});
        QVERIFY(storedSecret(legacyAccount) == secondKey);
        QVERIFY(storedSecret(itemAccount(second)) == secondKey);
        QCOMPARE(storedSecret(itemAccount(first)), QByteArray("-"));
    }

    void databaseWithoutDescriptorIsUninitializedEveryTime()
    {
        // writeFile does not create folders, so the one for the database is made first.
        QVERIFY(QDir().mkpath(QFileInfo(databasePath()).path()));
        writeFile(databasePath(), "existing database");
        // A start must not create a descriptor or key for a database that already has content,
        // since a second start would then take it for a protected store. Running twice shows that
        // the first left no such trace.
        for (int start = 0; start < 2; ++start) {
            const ProtectedStoreBootstrapResult result = bootstrap().prepare(databasePath());
            QVERIFY(result == (ProtectedStoreBootstrapResult{ProtectedStoreVerificationStatus::uninitialized(),
                                                             descriptorPath(), std::nullopt, std::nullopt}));
        }
        QVERIFY(!QFile::exists(descriptorPath()));
        QCOMPARE(m_keychain->changes, QStringList());
        // The missing descriptor is reported at each start, so two starts log two events.
        QCOMPARE(m_log->events(QStringLiteral("protected-store-descriptor-missing")).size(), 2);
    }

    void lockedStoresThrowTheirState_data()
    {
        // The text in `change` picks the damage in the test below, where anything but the first
        // three values falls to the last branch and cuts the verification data. A new row needs a
        // branch of its own.
        QTest::addColumn<QString>("change");
        QTest::addColumn<LockedStoreReason>("reason");
        // The store's own item is deleted and there is no legacy item to fall back on, so the key
        // is missing rather than wrong.
        QTest::newRow("key item deleted") << "delete key" << LockedStoreReason::MissingKeychainMaterial;
        QTest::newRow("another key") << "replace key" << LockedStoreReason::IncorrectKey;
        QTest::newRow("format 2") << "format" << LockedStoreReason::UnsupportedFormat;
        QTest::newRow("verification data cut short") << "truncate" << LockedStoreReason::CorruptStore;
    }

    void lockedStoresThrowTheirState()
    {
        QFETCH(QString, change);
        QFETCH(LockedStoreReason, reason);
        const ProtectedStoreBootstrapResult first = bootstrap().prepare(databasePath());
        ProtectedStoreDescriptor descriptor = *first.descriptor;
        const QUuid storeID = descriptor.storeID;
        // The two key cases alter the key store and leave the descriptor as it was, while the
        // other two alter the local copy of the descriptor, which reaches the disk only with the
        // write below.
        if (change == QLatin1String("delete key"))
            m_keyStore->deleteStoreKey(storeID);
        else if (change == QLatin1String("replace key"))
            m_keyStore->saveStoreKey(storeID, ProtectedStoreKey(crypto::randomBytes(32)));
        else if (change == QLatin1String("format"))
            descriptor.formatVersion = 2;
        else
            descriptor.verificationCiphertext.truncate(16);
        // Written in all four cases, so that the file holds exactly the bytes the last check
        // compares with, even where the descriptor did not change.
        writeFile(descriptorPath(), json::serialize(descriptor.toJson()));
        // Deleting or replacing the key above was recorded as well, and the first start logged an
        // event. Both go, so that the checks see only the locked start.
        m_keychain->changes.clear();
        m_log->clear();

        const auto error = prepareError();
        // The expected state comes from the verifier for the same reason, so the bootstrap has to
        // pass on that state and its message unaltered.
        const auto expected =
            CryptoKitProtectedStoreVerifier().lockedState(ProtectedStoreVerificationStatus::locked(reason));
        QVERIFY(error && expected);
        QVERIFY(*error == ProtectedStoreBootstrapError::locked(*expected));
        QCOMPARE(error->description(), expected->message);
        expectEvent(QStringLiteral("protected-store-locked"), AppLogLevel::Warning,
                    QStringLiteral("locked-") + rawValue(reason));
        // A locked store changes nothing.
        QCOMPARE(contentOf(descriptorPath()), json::serialize(descriptor.toJson()));
        QCOMPARE(m_keychain->changes, QStringList());
    }

    void unreadableDescriptorFailsToRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        // This row parses as JSON but has none of the descriptor's fields, while the next two fail
        // in the parser. All three must end in the same error.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("not JSON") << QByteArray("not json");
        QTest::newRow("empty file") << QByteArray();
    }

    void unreadableDescriptorFailsToRead()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(QFileInfo(databasePath()).path()));
        writeFile(descriptorPath(), content);
        const auto error = prepareError();
        QVERIFY(error && *error == ProtectedStoreBootstrapError::descriptorReadFailed());
        QCOMPARE(error->description(), QStringLiteral("Tovarine could not read protected-store metadata."));
        // An unreadable descriptor must not be treated as a first start: a new key and descriptor
        // would replace the one file that might still be repaired. So neither the keys nor the
        // file may change.
        QCOMPARE(m_keychain->changes, QStringList());
        QCOMPARE(contentOf(descriptorPath()), content);
    }

    void failedDescriptorWriteRemovesTheNewKey()
    {
        // A plain file where the database's folder belongs: the descriptor cannot be written.
        writeFile(QFileInfo(databasePath()).path(), "in the way");
        // The plain file written above has the name of the folder, so the folder cannot be made
        // and the descriptor has nowhere to go.
        const auto error = prepareError();
        QVERIFY(error && *error == ProtectedStoreBootstrapError::descriptorWriteFailed());
        QCOMPARE(error->description(), QStringLiteral("Tovarine could not save protected-store metadata."));
        // The new store's item was added and removed again; nothing else was touched.
        QCOMPARE(m_keychain->changes.size(), 2);
        // prepare threw, so there is no descriptor to read the store ID from. The account is taken
        // from the first recorded change instead: mid(4) drops the four characters of "add ".
        const QString account = m_keychain->changes.first().mid(4);
        QVERIFY(account.startsWith(QStringLiteral("protected-store-key/")));
        // The key is saved before the descriptor is written, so a failed write has to take it
        // back. Otherwise each failed start would leave a key item that no descriptor names.
        QCOMPARE(m_keychain->changes,
                 (QStringList{QStringLiteral("add ") + account, QStringLiteral("remove ") + account}));
        QCOMPARE(storedSecret(account), QByteArray("-"));
        QVERIFY(m_log->events().isEmpty());
    }

    void aLinkedDatabaseFolderIsFollowed()
    {
        // The app's data folder may be a link to the user's own folder elsewhere.
        const QString target = m_folder->path() + QStringLiteral("/elsewhere");
        // The link below takes the place of the database's folder and points here, so the path
        // given to prepare passes through it.
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, QFileInfo(databasePath()).path()));
        const ProtectedStoreBootstrapResult result = bootstrap().prepare(databasePath());
        QVERIFY(result.descriptor);
        // Read through the real folder and not the link. Had the link been replaced by a new
        // folder, the descriptor would not be found here.
        const QString descriptorFile = target + QStringLiteral("/Tovarine.sqlite.protection.json");
        QCOMPARE(ProtectedStoreDescriptor::fromJson(json::parseObject(contentOf(descriptorFile))), *result.descriptor);
        // The private mode has to reach the folder the link points to, as that is where the
        // descriptor lies.
        QCOMPARE(test::fileMode(target), 0700);
        QVERIFY(m_keyStore->loadStoreKey(result.descriptor->storeID));
    }

    void inMemoryDatabaseTouchesNothing()
    {
        const QString workingFolder = QDir::currentPath();
        // A name like ":memory:" taken for a relative path would put files in the working folder,
        // so that is made the empty temporary folder, where they would show up.
        QVERIFY(QDir::setCurrent(m_folder->path()));
        const ProtectedStoreBootstrapResult result = bootstrap().prepare(QStringLiteral(":memory:"));
        // The working folder belongs to the whole process. It is put back before the checks,
        // because a failing QVERIFY leaves the test at once.
        QVERIFY(QDir::setCurrent(workingFolder));

        QVERIFY(result.descriptor);
        QVERIFY(result.generatedRecoveryKey);
        QVERIFY(result.status == ProtectedStoreVerificationStatus::unlocked(result.descriptor->storeID, 1));
        // The key of an in-memory store is not kept: the store ends with the process, and an item
        // for it would stay behind unused.
        QCOMPARE(m_keychain->changes, QStringList());
        // Hidden entries are listed too, so a file whose name starts with a dot would also be
        // noticed.
        QVERIFY(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // Each in-memory start is a store of its own.
        QVERIFY(bootstrap().prepare(QStringLiteral(":memory:")).descriptor->storeID != result.descriptor->storeID);
    }
};

QTEST_GUILESS_MAIN(TestProtectedStoreBootstrap)
#include "TestProtectedStoreBootstrap.moc"
