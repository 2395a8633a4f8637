/*
 * Replaces a file in a fixed order: remove the old target, try a copy-on-write clone if preferred,
 * then fall back to a plain copy. The outcome tells which way worked, and whether a plain copy was
 * a fallback or the chosen mode.
 */
#include "backup/BackupFileCopier.h"

#include "foundation/PrivacySafeError.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

APFSCloneBackupFileCopier::APFSCloneBackupFileCopier(std::shared_ptr<const BackupFileOperations> fileManager,
                                                     bool prefersClones)
    : m_fileManager(std::move(fileManager))
    , m_prefersClones(prefersClones)
{
}

BackupFileCopyOutcome APFSCloneBackupFileCopier::plainCopyOutcome() const
{
    return m_prefersClones ? BackupFileCopyOutcome::FallbackCopied : BackupFileCopyOutcome::CopyOnly;
}

BackupFileCopyOutcome APFSCloneBackupFileCopier::copyBackupFile(const QString& from, const QString& to)
{
    // The clone creates its target with O_EXCL, so an existing file has to go first.
    if (m_fileManager->attributes(to).kind != BackupFileKind::Missing)
        m_fileManager->removeItem(to);
    if (m_prefersClones && clone(from, to))
        return BackupFileCopyOutcome::CloneBacked;
    try {
        m_fileManager->copyFile(from, to);
    } catch (const std::exception&) {
        throw PrivacySafeError::persistenceFailed(QStringLiteral("backup-file-copy"));
    }
    return plainCopyOutcome();
}

bool APFSCloneBackupFileCopier::clone(const QString& from, const QString& to) const
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A link as the last path component fails to open, which counts as a failed clone.
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    bool cloned = false;
    if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode)) {
        const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out >= 0) {
            cloned = ::ioctl(out, FICLONE, in) == 0;
            if (::close(out) != 0)
                cloned = false;
            // The empty file must not stay behind, since it would block a following copy that
            // insists on creating its target.
            if (!cloned)
                ::unlink(target.constData());
        }
    }
    ::close(in);
    return cloned;
}

} // namespace tovarine
