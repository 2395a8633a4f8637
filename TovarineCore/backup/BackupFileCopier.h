#pragma once

#include "backup/BackupFileOperations.h"
#include "model/BackupArchive.h"

#include <QString>

#include <memory>

namespace tovarine {

/// Copies one store file into or out of an archive.
class BackupFileCopying {
public:
    virtual ~BackupFileCopying() = default;

    /// Replaces whatever file is at `to` with a copy of the regular file at `from`, a
    /// copy-on-write clone where the file system can make one. Throws a removal error
    /// unchanged, or persistenceFailed "backup-file-copy" when the copy fails.
    virtual BackupFileCopyOutcome copyBackupFile(const QString& from, const QString& to) = 0;

    /// What a file written by other means than this copier counts as: a copy, which
    /// is a fallback when clones are preferred.
    virtual BackupFileCopyOutcome plainCopyOutcome() const { return BackupFileCopyOutcome::FallbackCopied; }
};

/// Clones with `ioctl(FICLONE)` into a new 0600 file; a plain copy where the file
/// system cannot clone (or the files lie on different file systems).
class APFSCloneBackupFileCopier final : public BackupFileCopying {
public:
    APFSCloneBackupFileCopier(std::shared_ptr<const BackupFileOperations> fileManager, bool prefersClones);

    BackupFileCopyOutcome copyBackupFile(const QString& from, const QString& to) override;
    BackupFileCopyOutcome plainCopyOutcome() const override;

private:
    bool clone(const QString& from, const QString& to) const;

    std::shared_ptr<const BackupFileOperations> m_fileManager;
    bool m_prefersClones;
};

} // namespace tovarine
