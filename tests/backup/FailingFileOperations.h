#pragma once

#include "backup/BackupFileCopier.h"
#include "backup/BackupFileOperations.h"
#include "foundation/Error.h"
#include "foundation/PrivacySafeError.h"

#include <QSet>
#include <QStringList>

#include <cerrno>
#include <memory>
#include <mutex>

namespace tovarine::test {

/// Which calls fail: the call numbered `failAt` (from 1) of the file operations and the
/// copier together, every call after it too when `keepFailing`, every call of an
/// operation named in `failing`, and the call numbered `failOperationAt` of the operation
/// named `failOperation`. Calls are recorded by name.
struct FailurePlan {
    int failAt = 0;
    bool keepFailing = false;
    QSet<QString> failing;
    QString failOperation;
    int failOperationAt = 0;

    /// Counts afresh from the next call.
    void reset(int newFailAt = 0, bool newKeepFailing = false)
    {
        std::lock_guard lock(mutex);
        failAt = newFailAt;
        keepFailing = newKeepFailing;
        m_calls.clear();
        m_failed.clear();
    }

    QStringList calls() const
    {
        std::lock_guard lock(mutex);
        return m_calls;
    }
    /// The name and path of the call that was refused first, or nothing.
    QString failedCall() const
    {
        std::lock_guard lock(mutex);
        return m_failed;
    }

    /// Records the call and answers whether it must fail.
    bool fails(const QString& operation, const QString& path)
    {
        std::lock_guard lock(mutex);
        m_calls.append(operation);
        const int number = int(m_calls.size());
        const bool fail = failing.contains(operation) ||
                          (failAt > 0 && (number == failAt || (keepFailing && number > failAt))) ||
                          (operation == failOperation && m_calls.count(operation) == failOperationAt);
        if (fail && m_failed.isEmpty())
            m_failed = operation + QLatin1Char(' ') + path;
        return fail;
    }

private:
    mutable std::mutex mutex;
    QStringList m_calls;
    QString m_failed;
};

/// The local file system behind a plan of refusals. `attributes` never fails, as promised.
class FailingFileOperations final : public BackupFileOperations {
public:
    explicit FailingFileOperations(std::shared_ptr<FailurePlan> plan)
        : m_plan(std::move(plan))
    {
    }

    BackupFileAttributes attributes(const QString& path) const override { return m_real.attributes(path); }
    BackupFileAttributes requireAttributes(const QString& path) const override
    {
        check("requireAttributes", path);
        return m_real.requireAttributes(path);
    }
    bool isReadableDirectory(const QString& path) const override { return m_real.isReadableDirectory(path); }
    void createDirectory(const QString& path) const override
    {
        check("createDirectory", path);
        m_real.createDirectory(path);
    }
    QStringList entries(const QString& folder) const override
    {
        check("entries", folder);
        return m_real.entries(folder);
    }
    void removeItem(const QString& path) const override
    {
        check("removeItem", path);
        m_real.removeItem(path);
    }
    void removeTree(const QString& path) const override
    {
        check("removeTree", path);
        m_real.removeTree(path);
    }
    void rename(const QString& from, const QString& to) const override
    {
        check("rename", from);
        m_real.rename(from, to);
    }
    void link(const QString& from, const QString& to) const override
    {
        check("link", from);
        m_real.link(from, to);
    }
    void copyFile(const QString& from, const QString& to) const override
    {
        check("copyFile", from);
        m_real.copyFile(from, to);
    }
    QByteArray readFile(const QString& path, qint64 limit) const override
    {
        check("readFile", path);
        return m_real.readFile(path, limit);
    }
    void writeFileAtomically(const QString& path, const QByteArray& bytes, Durability durability) const override
    {
        check(durability == Durability::Synced ? "writeFileAtomically" : "writeFileAtomically unsynced", path);
        m_real.writeFileAtomically(path, bytes, durability);
    }
    void sync(const QString& path) const override
    {
        check("sync", path);
        m_real.sync(path);
    }

private:
    void check(const char* operation, const QString& path) const
    {
        if (m_plan->fails(QLatin1String(operation), path))
            throw PlatformError(QStringLiteral("POSIX"), EIO, QStringLiteral("refused by the test"));
    }

    std::shared_ptr<FailurePlan> m_plan;
    PosixBackupFileOperations m_real;
};

/// A copier that follows the same plan, as the real copier fails.
class FailingCopier final : public BackupFileCopying {
public:
    FailingCopier(std::shared_ptr<FailurePlan> plan, std::shared_ptr<BackupFileCopying> real)
        : m_plan(std::move(plan))
        , m_real(std::move(real))
    {
    }

    BackupFileCopyOutcome copyBackupFile(const QString& from, const QString& to) override
    {
        if (m_plan->fails(QStringLiteral("copyBackupFile"), to))
            throw PrivacySafeError::persistenceFailed(QStringLiteral("backup-file-copy"));
        return m_real->copyBackupFile(from, to);
    }
    BackupFileCopyOutcome plainCopyOutcome() const override { return m_real->plainCopyOutcome(); }

private:
    std::shared_ptr<FailurePlan> m_plan;
    std::shared_ptr<BackupFileCopying> m_real;
};

} // namespace tovarine::test
