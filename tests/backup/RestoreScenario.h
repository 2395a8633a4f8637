#pragma once

#include "BackupFixture.h"

#include <QMap>

// A store with an archive of it taken, then changed, and what restores are checked with.
namespace tovarine::test {

/// What the live store holds: every clip and its payload bytes.
using Contents = QMap<QString, QByteArray>;

inline Contents contentsOf(BackupFixture& fixture)
{
    Contents contents;
    for (const ClipMetadata& clip : fixture.clips.recent(1000, true)) {
        const std::optional<ClipPayload> payload = fixture.payloads.payload(clip.id);
        contents.insert(clip.id.text(), payload ? payload->data : QByteArray());
    }
    return contents;
}

inline QString integrityOf(BackupFixture& fixture)
{
    return fixture.database->read([](SQLiteConnection& connection) {
        return connection.fetchValue(QStringLiteral("PRAGMA integrity_check"))->toText();
    });
}

inline QString stagingParent(BackupFixture& fixture)
{
    return fixture.folder.filePath(QStringLiteral(".restore"));
}

/// An archive of a store holding a text clip and an image clip, after which the image
/// clip is deleted for good (its file with it) and another image clip is added.
struct Scenario {
    explicit Scenario(BackupFixture& fixture)
    {
        const ClipID text = fixture.addClip(ClipKind::Text);
        fixture.payloads.put({text, ClipKind::Text, "text", QStringLiteral("text"), std::nullopt});
        const ClipID image = fixture.addImageClip(QByteArray(2000, 'b'));
        archived = contentsOf(fixture);
        archive = fixture.service->createBackup(BackupKind::Manual, Date::fromSecondsSince1970(1772000000));

        fixture.clips.markDeleted(image, Date::now());
        fixture.clips.permanentlyDeleteTrashed();
        fixture.addImageClip(QByteArray(2000, 'c'));
        former = contentsOf(fixture);
        fixture.plan->reset();
    }

    BackupListItem archive;
    Contents archived;
    Contents former;
};

/// Runs statements on the archive's database, leaving it without a log.
inline void changeArchivedDatabase(const BackupListItem& archive, const QStringList& statements)
{
    const auto connection =
        SQLiteConnection::open(archive.url.toLocalFile() + QStringLiteral("/store/Tovarine.sqlite"));
    for (const QString& statement : statements)
        connection->execute(statement);
    connection->execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
}

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void copyFolder(const QString& from, const QString& to)
{
    for (QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

/// What an interrupted restore can leave beside the store.
inline QStringList leftoversBeside(const QString& folder)
{
    QStringList found;
    for (const char* name : {".restore", ".Tovarine.sqlite.restore-incoming", ".Tovarine.sqlite.restore-kept"}) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)))
            found.append(QLatin1String(name));
    }
    return found;
}

} // namespace tovarine::test
