/*
 * Checks the store that keeps clip payloads as encrypted files under a base folder. A path
 * strategy turns a clip ID and a component into a relative path and refuses paths that would lead
 * out of the folder, and a policy decides which payloads go to files at all. A write is staged as
 * an encrypted temporary file and then committed to a version path of its own, giving a reference
 * with that path and the plaintext size. Reading takes the reference back, decrypts the file and
 * compares the size. Each test gets a new temporary folder and a random key.
 */
#include "storage/crypto/Crypto.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "support/ErrorTesting.h"
#include "support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

// Needed for the kind column of the policy table, since QTest keeps columns as QVariant.
Q_DECLARE_METATYPE(tovarine::ClipKind)

namespace {

// Written in capitals, while paths use the lower-case form. The folder 0a is the first two digits
// of the ID.
const ClipID sampleID = *ClipID::fromText(u"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
const QString samplePayloadPath = QStringLiteral("Payloads/0a/0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9/payload.bin");

// Takes a new random key on each call, so two stores built with it cannot read each other's files.
std::shared_ptr<const PayloadEncrypting> randomKeyEncryptor()
{
    return std::make_shared<CryptoKitPayloadEncryptor>(
        std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32))));
}

// A file that cannot be opened reads as empty, so existence has to be shown some other way.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so the bytes replace the old content, and the QFile closes on
// return, before the caller goes on. QVERIFY needs a function that returns void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestExternalPayloadFiles final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<EncryptedExternalPayloadStore> m_store;

    // One level below the temporary folder, which leaves room for a link target that exists yet
    // lies outside the store.
    QString base() const { return m_folder->path() + QStringLiteral("/store"); }
    // Hidden files are listed too, so a leftover whose name starts with a dot would not be missed.
    QStringList stagedFiles() const { return QDir(m_store->stagingDirectory()).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void init()
    {
        // Replacing the folder object also deletes the folder of the test before.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(base()));
        m_store =
            std::make_unique<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(base()), randomKeyEncryptor());
    }

    void referencesFollowTheLayout()
    {
        const ExternalPayloadPathStrategy strategy(base());
        QCOMPARE(strategy.reference(sampleID, ExternalPayloadComponent::Payload, 7),
                 (ExternalPayloadReference{samplePayloadPath, 7}));
        QCOMPARE(strategy.reference(sampleID, ExternalPayloadComponent::Preview, 0).relativePath,
                 QStringLiteral("Payloads/0a/0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9/preview.bin"));
        // A version puts its name after a dash, where the plain path has the component alone.
        QCOMPARE(strategy.versionPath(sampleID, ExternalPayloadComponent::Preview, QStringLiteral("g1")),
                 QStringLiteral("Payloads/0a/0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9/preview-g1.bin"));
        QCOMPARE(strategy.payloadRootURL(), base() + QStringLiteral("/Payloads"));
        QCOMPARE(strategy.url(samplePayloadPath), base() + QLatin1Char('/') + samplePayloadPath);
        QCOMPARE(rawValue(ExternalPayloadComponent::Preview), QStringLiteral("preview"));
    }

    void pathsThatCouldLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        // There are two codes: a path is invalid by its text alone, and escaped when the text is
        // fine but a link on disk leads outside.
        const QString invalid = test::invalidState("external-payload-invalid-path");
        const QString escaped = test::invalidState("external-payload-escaped-path");
        QTest::newRow("valid") << samplePayloadPath << "no error";
        QTest::newRow("two pieces") << "Payloads/x"
                                    << "no error";
        // At least one piece has to follow the folder name.
        QTest::newRow("folder name alone") << "Payloads" << invalid;
        QTest::newRow("empty") << "" << invalid;
        QTest::newRow("leading slash") << "/Payloads/0a/x/payload.bin" << invalid;
        QTest::newRow("trailing slash") << "Payloads/0a/x/" << invalid;
        QTest::newRow("doubled slash") << "Payloads/0a//payload.bin" << invalid;
        QTest::newRow("dot dot") << "Payloads/../../etc/passwd" << invalid;
        QTest::newRow("dot") << "Payloads/./x/payload.bin" << invalid;
        // On Unix a backslash is an ordinary character in a file name, yet the path is refused.
        QTest::newRow("backslash") << "Payloads/0a\\..\\x/payload.bin" << invalid;
        QTest::newRow("other folder") << "Other/0a/x/payload.bin" << invalid;
        QTest::newRow("folder name in other case") << "payloads/0a/x/payload.bin" << invalid;
        QTest::newRow("link leading out") << "Payloads/out/x/payload.bin" << escaped;
        // A link whose target does not exist is refused like one that leads out, not taken for a
        // path yet to be created.
        QTest::newRow("dangling link") << "Payloads/dangling/payload.bin" << escaped;
        // Links as such are allowed; what decides is where they lead.
        QTest::newRow("link staying inside") << "Payloads/in/payload.bin"
                                             << "no error";
    }

    void pathsThatCouldLeaveTheFolderAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        // init has just made a new folder, so each row has to set up its links again.
        QVERIFY(QDir().mkpath(base() + QStringLiteral("/Payloads/inside")));
        QVERIFY(QFile::link(m_folder->path(), base() + QStringLiteral("/Payloads/out")));
        QVERIFY(
            QFile::link(m_folder->path() + QStringLiteral("/missing"), base() + QStringLiteral("/Payloads/dangling")));
        QVERIFY(QFile::link(base() + QStringLiteral("/Payloads/inside"), base() + QStringLiteral("/Payloads/in")));
        const ExternalPayloadPathStrategy strategy(base());
        QCOMPARE(test::failureOf([&] { strategy.url(path); }), outcome);
        // False for refused paths as well as for good ones with no file behind them: exists gives
        // an answer where url throws.
        QCOMPARE(m_store->exists({path, 1}), false);
    }

    void policySendsImagesAndLargeFileListsToFiles_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("externalizesImages");
        QTest::addColumn<bool>("external");
        // Images go by the switch and not by size: 10 bytes go to a file with it on, and 4 MiB
        // stay with it off.
        QTest::newRow("small image") << ClipKind::Image << qsizetype(10) << true << true;
        QTest::newRow("large image kept when images stay") << ClipKind::Image << qsizetype(1 << 22) << false << false;
        // Far above the threshold, yet text stays, as does the group in the next row.
        QTest::newRow("large text") << ClipKind::Text << qsizetype(10'000'000) << true << false;
        QTest::newRow("large group") << ClipKind::Group << qsizetype(1 << 20) << true << false;
        // The threshold of 262,144 bytes, or 256 KiB, is inclusive: one byte less stays, and the
        // exact size goes to a file.
        QTest::newRow("file list below threshold") << ClipKind::File << qsizetype(262'143) << true << false;
        QTest::newRow("file list at threshold") << ClipKind::File << qsizetype(262'144) << true << true;
    }

    void policySendsImagesAndLargeFileListsToFiles()
    {
        QFETCH(ClipKind, kind);
        QFETCH(qsizetype, size);
        QFETCH(bool, externalizesImages);
        QFETCH(bool, external);
        // The text and preview hold 300,000 each, over the threshold, so the file list of 262,143
        // bytes would be sent to a file if they counted.
        const ExternalPayloadStoragePolicy policy{262'144, externalizesImages};
        // Only the data counts: a large plain text or preview changes nothing.
        const ClipPayload payload{sampleID, kind, QByteArray(size, 'x'), QString(300'000, QLatin1Char('t')),
                                  QByteArray(300'000, 'p')};
        QCOMPARE(policy.shouldExternalize(payload), external);
    }

    void stageThenCommit()
    {
        const QByteArray plaintext = crypto::randomBytes(1000);
        const ExternalPayloadStagedWrite staged =
            m_store->stageWrite(plaintext, sampleID, ExternalPayloadComponent::Payload);
        QCOMPARE(stagedFiles().size(), 1);
        QVERIFY(stagedFiles().first().endsWith(QLatin1String(".tmp")));
        // 1000 bytes of plaintext plus the 28 that sealing adds.
        QCOMPARE(QFileInfo(staged.temporaryURL).size(), 1028);
        QCOMPARE(staged.encryptedByteSize, 1028);
        QCOMPARE(staged.plaintextByteSize, 1000);
        // Access for the owner alone has to hold from staging on, not just after the commit.
        QCOMPARE(test::fileMode(staged.temporaryURL), 0600);
        // The staged file becomes a version of its own, named by the staged file's random part.
        const QString versionPath = m_store->pathStrategy().versionPath(
            sampleID, ExternalPayloadComponent::Payload, QFileInfo(staged.temporaryURL).completeBaseName());
        QCOMPARE(staged.relativePath, versionPath);
        const QString finalPath = base() + QLatin1Char('/') + versionPath;
        // Nothing is at the final path until the commit, so a reader cannot meet a half-written
        // version there.
        QVERIFY(!QFile::exists(finalPath));

        const ExternalPayloadReference reference = m_store->commit(staged);
        // The reference records the plaintext size of 1000, not the 1028 bytes on disk, because
        // read compares the decrypted size with it.
        QCOMPARE(reference, (ExternalPayloadReference{versionPath, 1000}));
        QVERIFY(stagedFiles().isEmpty());
        QCOMPARE(QFileInfo(finalPath).size(), 1028);
        QCOMPARE(test::fileMode(finalPath), 0600);
        for (const QString& folder :
             {QStringLiteral("/Payloads"), QStringLiteral("/Payloads/.staging"), QStringLiteral("/Payloads/0a"),
              QStringLiteral("/Payloads/0a/0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9")})
            QCOMPARE(test::fileMode(base() + folder), 0700);
        // The file must not hold the first 16 plaintext bytes. contentOf gives nothing for an
        // unreadable file, which would pass here too, but the read below shows that the file can
        // be opened.
        QVERIFY(!contentOf(finalPath).contains(plaintext.left(16)));
        QCOMPARE(m_store->read(reference), plaintext);
        QVERIFY(m_store->exists(reference));
    }

    void eachWriteIsANewVersion()
    {
        const ExternalPayloadReference first = m_store->write("first", sampleID, ExternalPayloadComponent::Preview);
        const ExternalPayloadReference second = m_store->write("second", sampleID, ExternalPayloadComponent::Preview);
        // The clip and component are the same but the version name is new, so a reference handed
        // out earlier keeps its content.
        QVERIFY(first.relativePath != second.relativePath);
        QCOMPARE(m_store->read(first), QByteArray("first"));
        QCOMPARE(m_store->read(second), QByteArray("second"));
        QCOMPARE(second.byteSize, 6);
    }

    void readFailuresKeepTheirCodes()
    {
        // Names the plain payload.bin path. Writes go to version paths, so no file is there.
        const ExternalPayloadReference missing = m_store->reference(sampleID, ExternalPayloadComponent::Payload, 5);
        QCOMPARE(test::failureOf([&] { m_store->read(missing); }), test::invalidState("external-payload-missing-file"));
        QCOMPARE(test::failureOf([&] {
                     m_store->read({QStringLiteral("Payloads/../x"), 1});
                 }),
                 test::invalidState("external-payload-invalid-path"));

        const ExternalPayloadReference written = m_store->write("hello", sampleID, ExternalPayloadComponent::Payload);
        const QString path = m_store->pathStrategy().url(written);
        QByteArray sealed = contentOf(path);
        // The file has 33 bytes, 5 for hello and 28 added by sealing, so index 14 lies well inside
        // it. One flipped bit is enough for authentication to fail.
        sealed[14] = char(sealed[14] ^ 0x01);
        writeFile(path, sealed);
        QCOMPARE(test::failureOf([&] { m_store->read(written); }), test::encryptionFailed("decrypt-payload"));
        const EncryptedExternalPayloadStore otherKey(ExternalPayloadPathStrategy(base()), randomKeyEncryptor());
        // A second version is written because the first is now damaged and would fail under the
        // right key too.
        const ExternalPayloadReference intact = m_store->write("hello", sampleID, ExternalPayloadComponent::Payload);
        QCOMPARE(test::failureOf([&] { otherKey.read(intact); }), test::encryptionFailed("decrypt-payload"));
        // A file that opens, yet not to the size its row recorded, is not the version the row was written with.
        QCOMPARE(test::failureOf([&] {
                     // hello has 5 bytes and this reference claims 4, so decryption succeeds and
                     // the size comparison refuses it.
                     m_store->read({intact.relativePath, 4});
                 }),
                 test::invalidState("external-payload-size-mismatch"));
    }

    void deleteAndExists()
    {
        const ExternalPayloadReference reference = m_store->write("x", sampleID, ExternalPayloadComponent::Payload);
        QVERIFY(m_store->exists(reference));
        m_store->remove(reference);
        QVERIFY(!m_store->exists(reference));
        // Removing what is already gone is not an error, so a removal can be repeated.
        QCOMPARE(test::failureOf([&] { m_store->remove(reference); }), QStringLiteral("no error"));
        // Emptied folders stay.
        QVERIFY(QFileInfo(base() + QStringLiteral("/Payloads/0a")).isDir());
    }

    void diagnosticsHoldNoPath()
    {
        const ExternalPayloadReference reference = m_store->write("abc", sampleID, ExternalPayloadComponent::Payload);
        // The depth counts pieces: Payloads, 0a, the ID and the file name make 4. The size is the
        // plaintext length of abc. Comparing the whole map also rules out an extra entry that
        // would hold the path.
        const QMap<QString, QString> expected{{QStringLiteral("payloadStorage"), QStringLiteral("external")},
                                              {QStringLiteral("relativePathDepth"), QStringLiteral("4")},
                                              {QStringLiteral("byteSize"), QStringLiteral("3")},
                                              {QStringLiteral("exists"), QStringLiteral("true")}};
        QCOMPARE(m_store->sanitizedDiagnostics(reference), expected);
    }

    void failedWritesLeaveNothingStaged()
    {
        // Brings about a failure between taking the plaintext and having bytes to store. decrypt
        // is there because the interface demands it.
        struct FailingEncryptor final : PayloadEncrypting {
            QByteArray encrypt(const QByteArray&) const override
            {
                throw PrivacySafeError::encryptionFailed(QStringLiteral("encrypt-payload"));
            }
            QByteArray decrypt(const QByteArray&) const override { return {}; }
        };
        // Uses the same base folder as m_store, so stagedFiles sees whatever this store leaves
        // behind.
        const EncryptedExternalPayloadStore failing(ExternalPayloadPathStrategy(base()),
                                                    std::make_shared<FailingEncryptor>());
        QCOMPARE(test::failureOf([&] { failing.stageWrite("x", sampleID, ExternalPayloadComponent::Payload); }),
                 test::encryptionFailed("encrypt-payload"));
        QVERIFY(stagedFiles().isEmpty());

        // A plain file where the clip's folder belongs makes the commit fail.
        const ExternalPayloadStagedWrite staged = m_store->stageWrite("x", sampleID, ExternalPayloadComponent::Payload);
        // The blocker takes the place of the folder 0a, which the commit has to make. The write is
        // staged first, and staging does not create that folder, so the name is still free.
        writeFile(base() + QStringLiteral("/Payloads/0a"), "blocker");
        QCOMPARE(test::failureOf([&] { m_store->commit(staged); }), test::persistenceFailed("external-payload-commit"));
        // A failed commit removes its staged file as well.
        QVERIFY(stagedFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestExternalPayloadFiles)
#include "TestExternalPayloadFiles.moc"
