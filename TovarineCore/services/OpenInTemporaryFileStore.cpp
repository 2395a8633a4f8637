/*
 * Turns a clip into something another application can open: a file clip yields its own URLs, the
 * other supported kinds a file in one folder. A single planning step, which writes nothing, picks
 * the target or the path and bytes; the writing and the non-writing entry points both go through
 * it, so they agree on names and errors. Pruning looks at the folder alone and judges files by
 * modification time, without knowing which clips they came from.
 */
#include "services/OpenInTemporaryFileStore.h"

#include "HostKit/AppFolders.h"
#include "foundation/PrivacySafeError.h"
#include "model/FileListPayload.h"
#include "services/ImageSource.h"
#include "storage/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <variant>

namespace tovarine {

namespace {

const QString kDomain = QStringLiteral("TovarineCore.OpenInTemporaryFiles");

/// A file still to be written.
struct PlannedFile {
    QString path;
    QByteArray content;
};

/// Handlers are chosen by the file's name, so the name says what the bytes are.
QString imageExtension(const QByteArray& data)
{
    const QByteArray format = ImageSource(data).format();
    if (format == "jpeg")
        return QStringLiteral("jpg");
    // An image whose format comes back empty is not refused; it is written under a tiff name.
    if (format.isEmpty())
        return QStringLiteral("tiff");
    return QString::fromLatin1(format);
}

// Holds either a finished target or a file to write, never both, so callers test for the target
// first.
std::variant<OpenInTarget, PlannedFile> plan(const QString& root, const ClipMetadata& clip, const ClipPayload& payload)
{
    if (clip.kind == ClipKind::File)
        return OpenInTarget::urlList(FileListPayload::fromData(payload.data).fileURLs());
    if (clip.kind == ClipKind::Group)
        throw PrivacySafeError::invalidState(QStringLiteral("open-in-unsupported-group"));
    const QString word = rawValue(clip.kind);
    QByteArray content;
    QString extension = QStringLiteral("txt");
    if (clip.kind == ClipKind::Image) {
        content = payload.data;
        extension = imageExtension(content);
    } else if (payload.plainText) {
        content = payload.plainText->toUtf8();
    }
    // One check covers absent text, empty text and an image without bytes; text of blanks alone
    // still passes.
    if (content.isEmpty())
        throw PrivacySafeError::invalidState(QStringLiteral("open-in-empty-") + word);
    // The name depends only on clip, kind and extension, so opening the same text clip again
    // replaces its file and restarts its age for pruning.
    return PlannedFile{
        root + QLatin1Char('/') + clip.id.text() + QLatin1Char('-') + word + QLatin1Char('.') + extension, content};
}

} // namespace

std::optional<QString> OpenInTemporaryFileStore::defaultRootDirectory(QString* error)
{
    const std::optional<QString> folder = hostkit::privateTemporaryFolder(error);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/OpenIn");
}

OpenInTarget OpenInTemporaryFileStore::temporaryTarget(const ClipMetadata& clip, const ClipPayload& payload)
{
    auto planned = plan(m_rootDirectory, clip, payload);
    if (auto* target = std::get_if<OpenInTarget>(&planned))
        return *target;
    const PlannedFile& file = std::get<PlannedFile>(planned);
    // Reached only once planning has succeeded, so a refused clip leaves no folder behind.
    makePrivateFolder(m_rootDirectory);
    writePrivateFileAtomically(file.path, file.content);
    return OpenInTarget::temporaryFile(QUrl::fromLocalFile(file.path));
}

OpenInTarget OpenInTemporaryFileStore::plannedTarget(const ClipMetadata& clip, const ClipPayload& payload) const
{
    auto planned = plan(m_rootDirectory, clip, payload);
    if (auto* target = std::get_if<OpenInTarget>(&planned))
        return *target;
    return OpenInTarget::temporaryFile(QUrl::fromLocalFile(std::get<PlannedFile>(planned).path));
}

void OpenInTemporaryFileStore::pruneExpiredFiles(Date now)
{
    const QFileInfo root(m_rootDirectory);
    // exists() follows links, so a dangling link counts as missing; the second test sends it on to
    // the error below.
    if (!root.exists() && !root.isSymLink())
        return;
    if (!root.isDir() || !root.isReadable())
        throw PlatformError(kDomain, 0, QStringLiteral("The temporary folder cannot be listed."));
    const Date cutoff = now.addingSeconds(-m_maxAge);
    // Without QDir::Hidden the listing skips hidden entries.
    const QFileInfoList entries =
        QDir(m_rootDirectory).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // isFile() is also true for a link to a file, hence the separate link test.
        if (!entry.isFile() || entry.isSymLink())
            continue;
        const QDateTime modified = entry.lastModified();
        // The comparison is strict: with a maximum age of 86400 seconds, a file exactly that old
        // stays and one a second older goes. A file without a readable time stays too.
        if (!modified.isValid() || !(Date::fromDateTime(modified) < cutoff))
            continue;
        QFile file(entry.filePath());
        if (!file.remove())
            throw PlatformError(kDomain, 0, file.errorString());
    }
}

} // namespace tovarine
