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

Q_DECLARE_METATYPE(tovarine::LockedStoreReason)

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProtectedStoreBootstrap final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<hostkit::KeyStore> m_keychain;
    std::shared_ptr<SecretProtectedStoreKeyStore> m_keyStore;
    std::unique_ptr<test::RecordingLog> m_log;

    QString databasePath() const { return m_folder->path() + QStringLiteral("/data/Tovarine.sqlite"); }
    QString descriptorPath() const { return databasePath() + QStringLiteral(".protection.json"); }

    ProtectedSQLiteStoreBootstrap bootstrap() const
    {
        return ProtectedSQLiteStoreBootstrap(
            m_keyStore, std::make_shared<CryptoKitRecoveryKeyManager>(&CryptoKitRecoveryKeyManager::secureRandomData),
            std::make_shared<CryptoKitProtectedStoreVerifier>(), ProtectedStoreDescriptorFileStore(),
            &CryptoKitRecoveryKeyManager::secureRandomData, m_log->logger());
    }

    bool keyItemExists() const
    {
        QByteArray secret;
        QString error;
        return m_keychain->find(QString::fromLatin1(keyStoreService), QString::fromLatin1(protectedStoreKeyAccount),
                                &secret, &error) == hostkit::KeyStoreStatus::Success;
    }

    // The event logged for `operation`, with its three metadata entries checked.
    void expectEvent(const QString& operation, AppLogLevel level, const QString& status)
    {
        const auto events = m_log->events(operation);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().level(), level);
        QCOMPARE(events.first().category(), AppLogCategory::Startup);
        const LogMetadata expected{{QStringLiteral("database"), QStringLiteral("Tovarine.sqlite")},
                                   {QStringLiteral("descriptor"), QStringLiteral("Tovarine.sqlite.protection.json")},
                                   {QStringLiteral("status"), status}};
        QCOMPARE(events.first().metadata(), expected);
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
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_keychain = hostkit::makeInMemoryKeyStore();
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
        QVERIFY(first.status == ProtectedStoreVerificationStatus::unlocked(first.descriptor->storeID, 1));
        QCOMPARE(first.descriptorURL, descriptorPath());
        QVERIFY(first.descriptor->recoveryWrappedKey);
        expectEvent(QStringLiteral("protected-store-initialize"), AppLogLevel::Info, QStringLiteral("unlocked"));

        // The file holds the descriptor, privately; the key item holds the key the recovery key unwraps to.
        QCOMPARE(ProtectedStoreDescriptor::fromJson(json::parseObject(contentOf(descriptorPath()))), *first.descriptor);
        QCOMPARE(test::fileMode(descriptorPath()), 0600);
        QCOMPARE(test::fileMode(QFileInfo(databasePath()).path()), 0700);
        const auto storeKey = m_keyStore->loadStoreKey();
        QVERIFY(storeKey);
        QVERIFY(CryptoKitRecoveryKeyManager(&CryptoKitRecoveryKeyManager::secureRandomData)
                    .unwrapStoreKey(*first.descriptor->recoveryWrappedKey, *first.generatedRecoveryKey) == *storeKey);

        writeFile(databasePath(), QByteArray());
        m_log->clear();
        const ProtectedStoreBootstrapResult second = bootstrap().prepare(databasePath());
        QVERIFY(second ==
                (ProtectedStoreBootstrapResult{first.status, descriptorPath(), first.descriptor, std::nullopt}));
        expectEvent(QStringLiteral("protected-store-verify"), AppLogLevel::Info, QStringLiteral("unlocked"));
    }

    void databaseWithoutDescriptorIsUninitializedEveryTime()
    {
        QVERIFY(QDir().mkpath(QFileInfo(databasePath()).path()));
        writeFile(databasePath(), "existing database");
        for (int start = 0; start < 2; ++start) {
            const ProtectedStoreBootstrapResult result = bootstrap().prepare(databasePath());
            QVERIFY(result == (ProtectedStoreBootstrapResult{ProtectedStoreVerificationStatus::uninitialized(),
                                                             descriptorPath(), std::nullopt, std::nullopt}));
        }
        QVERIFY(!QFile::exists(descriptorPath()));
        QVERIFY(!keyItemExists());
        QCOMPARE(m_log->events(QStringLiteral("protected-store-descriptor-missing")).size(), 2);
    }

    void lockedStoresThrowTheirState_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<LockedStoreReason>("reason");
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
        if (change == QLatin1String("delete key"))
            m_keyStore->deleteStoreKey();
        else if (change == QLatin1String("replace key"))
            m_keyStore->saveStoreKey(ProtectedStoreKey(crypto::randomBytes(32)));
        else if (change == QLatin1String("format"))
            descriptor.formatVersion = 2;
        else
            descriptor.verificationCiphertext.truncate(16);
        writeFile(descriptorPath(), json::serialize(descriptor.toJson()));
        const QByteArray keyBefore = m_keyStore->loadStoreKey() ? m_keyStore->loadStoreKey()->data().toByteArray() : "";
        m_log->clear();

        const auto error = prepareError();
        const auto expected =
            CryptoKitProtectedStoreVerifier().lockedState(ProtectedStoreVerificationStatus::locked(reason));
        QVERIFY(error && expected);
        QVERIFY(*error == ProtectedStoreBootstrapError::locked(*expected));
        QCOMPARE(error->description(), expected->message);
        expectEvent(QStringLiteral("protected-store-locked"), AppLogLevel::Warning,
                    QStringLiteral("locked-") + rawValue(reason));
        // A locked store changes nothing.
        QCOMPARE(contentOf(descriptorPath()), json::serialize(descriptor.toJson()));
        QCOMPARE(m_keyStore->loadStoreKey() ? m_keyStore->loadStoreKey()->data().toByteArray() : "", keyBefore);
    }

    void unreadableDescriptorFailsToRead_data()
    {
        QTest::addColumn<QByteArray>("content");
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
        QVERIFY(!keyItemExists());
        QCOMPARE(contentOf(descriptorPath()), content);
    }

    void failedDescriptorWriteRemovesTheNewKey()
    {
        // A plain file where the database's folder belongs: the descriptor cannot be written.
        writeFile(QFileInfo(databasePath()).path(), "in the way");
        const auto error = prepareError();
        QVERIFY(error && *error == ProtectedStoreBootstrapError::descriptorWriteFailed());
        QCOMPARE(error->description(), QStringLiteral("Tovarine could not save protected-store metadata."));
        QVERIFY(!keyItemExists());
        QVERIFY(m_log->events().isEmpty());
    }

    void aLinkedDatabaseFolderIsFollowed()
    {
        // The app's data folder may be a link to the user's own folder elsewhere.
        const QString target = m_folder->path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, QFileInfo(databasePath()).path()));
        const ProtectedStoreBootstrapResult result = bootstrap().prepare(databasePath());
        QVERIFY(result.descriptor);
        const QString descriptorFile = target + QStringLiteral("/Tovarine.sqlite.protection.json");
        QCOMPARE(ProtectedStoreDescriptor::fromJson(json::parseObject(contentOf(descriptorFile))), *result.descriptor);
        QCOMPARE(test::fileMode(target), 0700);
        QVERIFY(keyItemExists());
    }

    void inMemoryDatabaseTouchesNothing()
    {
        // A key item that a careless bootstrap would overwrite.
        const ProtectedStoreKey realKey(crypto::randomBytes(32));
        m_keyStore->saveStoreKey(realKey);
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_folder->path()));
        const ProtectedStoreBootstrapResult result = bootstrap().prepare(QStringLiteral(":memory:"));
        QVERIFY(QDir::setCurrent(workingFolder));

        QVERIFY(result.descriptor);
        QVERIFY(result.generatedRecoveryKey);
        QVERIFY(result.status == ProtectedStoreVerificationStatus::unlocked(result.descriptor->storeID, 1));
        QVERIFY(m_keyStore->loadStoreKey() == realKey);
        QVERIFY(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // Each in-memory start is a store of its own.
        QVERIFY(bootstrap().prepare(QStringLiteral(":memory:")).descriptor->storeID != result.descriptor->storeID);
    }
};

QTEST_GUILESS_MAIN(TestProtectedStoreBootstrap)
#include "TestProtectedStoreBootstrap.moc"
