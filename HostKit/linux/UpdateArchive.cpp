/*
 * Receives a downloaded update into a hidden partial file and gives it its final name only after
 * its length and signature check out. The order is create(), append() for each piece, then
 * verifyAndSave(), which closes the file, so nothing can be appended later. Until the save
 * succeeds the object owns the partial file, and its destructor deletes it.
 */
#include "HostKit/linux/UpdateArchive.h"

#include "HostKit/linux/UpdateFeed.h"
#include "HostKit/linux/Ed25519.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tovarine::hostkit {

namespace {

constexpr int kNameAttempts = 1000;

UpdaterError notSaved()
{
    return UpdaterError::updater(UpdaterErrorCode::ArchiveNotSaved,
                                 QStringLiteral("The update could not be saved in the download folder."));
}

// Moves `from` to `to` only when nothing is at `to`, in one step.
bool renameWithoutReplacing(const QString& from, const QString& to, bool* exists)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    *exists = false;
    // The kernel checks and renames in one call, so no other process can take the name in between.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        *exists = true;
        return false;
    }
    // These two mean the flag or the call is unsupported; other errors would not be cured by the
    // fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(source.constData(), target.constData()) != 0) {
        *exists = errno == EEXIST;
        return false;
    }
    ::unlink(source.constData());
    return true;
}

} // namespace

// m_file is opened on the member, since the parameter `path` has been moved from by then.
PartialArchive::PartialArchive(QString folder, QString path)
    : m_folder(std::move(folder))
    , m_path(std::move(path))
    , m_file(m_path)
{
}

std::unique_ptr<PartialArchive> PartialArchive::create(const QString& folder, UpdaterError* error)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = notSaved();
        return nullptr;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Sixteen hex digits, padded with zeros: the number 42 gives "000000000000002a".
        const QString name = QStringLiteral(".Tovarine-%1.partial")
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        std::unique_ptr<PartialArchive> archive(new PartialArchive(folder, QDir(folder).filePath(name)));
        // NewOnly: created here or not at all, never an existing file or link followed.
        if (archive->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return archive;
        // exists() follows links and says no for a dangling one, so the link is asked about
        // separately. A taken name earns another try; any other failure, such as a folder without
        // write permission, would only repeat.
        if (QFileInfo::exists(archive->m_path) || QFileInfo(archive->m_path).isSymLink())
            continue;
        break;
    }
    *error = notSaved();
    return nullptr;
}

PartialArchive::~PartialArchive()
{
    m_file.close();
    if (!m_saved)
        QFile::remove(m_path);
}

// A short write counts as failure, and m_size then keeps its earlier value.
bool PartialArchive::append(const QByteArray& bytes)
{
    if (m_file.write(bytes) != bytes.size())
        return false;
    m_size += bytes.size();
    return true;
}

std::optional<QString> PartialArchive::verifyAndSave(const UpdateItem& item, const QByteArray& publicKey,
                                                     UpdaterError* error)
{
    // flush() empties Qt's buffer into the kernel and fsync() puts it on the disk, in that order;
    // both need the file still open.
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
        *error = notSaved();
        return std::nullopt;
    }
    m_file.close();

    // What was written, read back: the length and signature are checked on the file itself.
    QFile written(m_path);
    if (!written.open(QIODevice::ReadOnly)) {
        *error = notSaved();
        return std::nullopt;
    }
    if (written.size() != item.archiveLength) {
        *error = UpdaterError::updater(UpdaterErrorCode::ArchiveLengthMismatch,
                                       QStringLiteral("The downloaded update has the wrong size."));
        return std::nullopt;
    }
    uchar* bytes = written.map(0, written.size());
    // A failed mapping, as for an empty file, leaves `bytes` null and counts as an invalid
    // signature.
    const bool valid = bytes && ed25519::verify(publicKey, item.archiveSignature, bytes, written.size());
    if (bytes)
        written.unmap(bytes);
    written.close();
    if (!valid) {
        *error = UpdaterError::updater(UpdaterErrorCode::ArchiveSignatureInvalid,
                                       QStringLiteral("The downloaded update's signature is not valid."));
        return std::nullopt;
    }

    // A taken name moves on to the next number, so an archive saved earlier is kept.
    for (int number = 1; number <= kNameAttempts; ++number) {
        const QString target = QDir(m_folder).filePath(appcast::archiveFileName(item, number));
        bool exists = false;
        if (renameWithoutReplacing(m_path, target, &exists)) {
            // From here the destructor leaves the disk alone.
            m_saved = true;
            return target;
        }
        if (!exists)
            break;
    }
    *error = notSaved();
    return std::nullopt;
}

} // namespace tovarine::hostkit
