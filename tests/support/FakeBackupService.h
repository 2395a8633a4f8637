#pragma once

#include "backup/BackupServicing.h"
#include "foundation/PrivacySafeError.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace tovarine::test {

/// A valid manual archive made `day` days after a fixed date, with an id of its own.
inline BackupListItem backupItem(int day)
{
    BackupListItem value;
    value.id = QUuid::createUuid();
    value.createdAt = Date::fromSecondsSince1970(1772000000.0 + day * 86400);
    value.appVersion = QStringLiteral("1.0");
    return value;
}

/// A backup service that answers what the test sets, records what it is asked and, while
/// `holding`, keeps a creation waiting (while `holdingCheck`, a folder check; while
/// `holdingList`, a listing). Called from the view model's worker thread.
class FakeBackupService final : public BackupServicing {
public:
    BackupDestinationValidationResult validateBackupDestination() override
    {
        std::unique_lock lock(m_mutex);
        calls.append(QStringLiteral("validate"));
        // Held there, a check on the main thread would hang the test rather than fail it.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            checkedOnMainThread = true;
            return {destination, QStringLiteral("default-app-container")};
        }
        m_released.wait(lock, [this] { return !holdingCheck; });
        return {destination, QStringLiteral("default-app-container")};
    }
    BackupListItem createBackup(BackupKind kind, Date) override
    {
        std::unique_lock lock(m_mutex);
        calls.append(QStringLiteral("create ") + rawValue(kind));
        m_released.wait(lock, [this] { return !holding; });
        throwIfSet(failure);
        return backupItem(0);
    }
    QList<BackupListItem> listBackups() override
    {
        std::unique_lock lock(m_mutex);
        calls.append(QStringLiteral("list"));
        m_released.wait(lock, [this] { return !holdingList; });
        throwIfSet(listFailure);
        return listed;
    }
    BackupValidationStatus validateBackup(const QUuid&) override { return BackupValidationStatus::Valid; }
    QUrl revealURL(const QUuid& id) override
    {
        std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("reveal"));
        throwIfSet(failure);
        return QUrl::fromLocalFile(QStringLiteral("/backups/") + id.toString(QUuid::WithoutBraces));
    }
    void deleteBackups(const QSet<QUuid>& ids) override
    {
        std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("delete %1").arg(ids.size()));
        throwIfSet(failure);
    }
    void restoreBackup(const QUuid&) override
    {
        {
            std::lock_guard lock(m_mutex);
            calls.append(QStringLiteral("restore"));
            throwIfSet(failure);
        }
        if (duringRestore)
            duringRestore();
    }
    std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date now) override
    {
        std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("automatic"));
        automaticTimes.append(now.secondsSince1970());
        throwIfSet(failure);
        return automatic;
    }
    void pruneAutomaticBackups(Date) override {}

    /// Lets a held creation or check finish.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            holding = false;
            holdingCheck = false;
            holdingList = false;
        }
        m_released.notify_all();
    }
    bool wasCalled(const QString& call)
    {
        std::lock_guard lock(m_mutex);
        return calls.contains(call);
    }
    QStringList takeCalls()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(calls, {});
    }

    BackupDestinationValidationStatus destination = BackupDestinationValidationStatus::Success;
    QList<BackupListItem> listed;
    std::optional<PrivacySafeError> failure;
    std::optional<PrivacySafeError> listFailure;
    std::optional<BackupListItem> automatic;
    bool holding = false;
    bool holdingCheck = false;
    bool holdingList = false;
    bool checkedOnMainThread = false;
    QStringList calls;
    /// The time each automatic check was asked with, in seconds since 1970.
    QList<double> automaticTimes;
    /// Runs on the worker inside a restore.
    std::function<void()> duringRestore;

private:
    static void throwIfSet(const std::optional<PrivacySafeError>& error)
    {
        if (error)
            throw *error;
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
};

} // namespace tovarine::test
