#pragma once

#include "support/StoreFixture.h"

#include "storage/crypto/Crypto.h"
#include "storage/files/ExternalPayloadFiles.h"
#include "storage/files/PayloadFileLedger.h"
#include "storage/crypto/PayloadEncryption.h"
#include "storage/repositories/SQLiteClipRepository.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <memory>

namespace tovarine::test {

inline std::shared_ptr<const PayloadEncrypting> randomKeyEncryptor()
{
    return std::make_shared<CryptoKitPayloadEncryptor>(
        std::make_shared<InMemoryEncryptionKeyStore>(SymmetricKeyData(crypto::randomBytes(32))));
}

/// A migrated store with its payload folder beside the database, sealed under a random key.
struct PayloadStoreFixture : StoreFixture {
    /// A clip row for payloads and items to belong to.
    ClipID addClip(ClipKind kind = ClipKind::Text)
    {
        const ClipMetadata clip = makeClip(1718000000 + double(++clipCount), kind);
        clips.insert(clip);
        return clip.id;
    }

    QString absolutePath(const QString& relativePath) const { return folder.filePath(relativePath); }

    /// The relative paths of the files under "Payloads" outside the staging folder, sorted.
    QStringList payloadFiles() const
    {
        QStringList paths;
        const QDir base(folder.path());
        for (QDirIterator it(folder.filePath(QStringLiteral("Payloads")), QDir::Files | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = base.relativeFilePath(it.next());
            if (!path.startsWith(QLatin1String("Payloads/.staging/")))
                paths.append(path);
        }
        paths.sort();
        return paths;
    }

    /// Staged files left in the staging folder.
    QStringList stagedFiles() const { return QDir(files->stagingDirectory()).entryList(QDir::Files | QDir::Hidden); }

    /// The relative paths that payload and group-item rows name, sorted.
    QStringList namedFiles()
    {
        QStringList paths = database->read(
            [](SQLiteConnection& connection) { return PayloadFileLedger::referencedPaths(connection).values(); });
        paths.sort();
        return paths;
    }

    /// The folder that holds the files of a clip (or of a group item, by its identifier), with a trailing "/".
    QString clipFolder(const ClipID& clipID) const
    {
        const QString unversioned = files->reference(clipID, ExternalPayloadComponent::Payload, 0).relativePath;
        return unversioned.left(unversioned.lastIndexOf(QLatin1Char('/')) + 1);
    }

    /// The error summary of the one "database-read" event logged, which names the failure's code.
    QString loggedReadFailure() const
    {
        const auto events = log.events(QStringLiteral("database-read"));
        return events.size() == 1 ? events[0].errorSummary().value_or(QString()) : QStringLiteral("no single event");
    }

    /// Makes every insert into and update of `table` fail, as a full disk would.
    void refuseWrites(const QString& table)
    {
        for (const char* event : {"INSERT", "UPDATE"})
            execute(
                QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(table, QLatin1String(event)));
    }

    void allowWrites(const QString& table)
    {
        for (const char* event : {"INSERT", "UPDATE"})
            execute(QStringLiteral("DROP TRIGGER refuse_%1_%2").arg(table, QLatin1String(event)));
    }

    /// One row of `table` by its key column, as stored.
    SQLiteRow row(const QString& table, const QString& keyColumn, const QString& key)
    {
        return database->read([&](SQLiteConnection& connection) {
            return connection.fetchOne(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key})
                .value();
        });
    }

    std::shared_ptr<const PayloadEncrypting> encryptor = randomKeyEncryptor();
    std::shared_ptr<EncryptedExternalPayloadStore> files =
        std::make_shared<EncryptedExternalPayloadStore>(ExternalPayloadPathStrategy(folder.path()), encryptor);
    SQLiteClipRepository clips{*database};
    int clipCount = 0;
};

} // namespace tovarine::test
