#pragma once

#include "backup/BackupServicing.h"
#include "foundation/Error.h"
#include "services/DeletionServices.h"
#include "services/ExclusionService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/SearchServices.h"

// What the studio and the settings run on when the store could not be opened.
// Reads answer nothing; operations that would have stored, removed or pasted
// something fail with an invalidState code, so no view model reports a success
// that did not happen. Every service here is stateless, logs nothing and may be
// called from any thread.
namespace tovarine {

/// The start-up failure as the search results show it: its description is the
/// message, unchanged.
class StartupFailureError final : public Error {
public:
    explicit StartupFailureError(QString message)
        : m_message(std::move(message))
    {
    }

    const QString& message() const { return m_message; }

    QString typeName() const override { return QStringLiteral("Tovarine.StartupFailureError"); }
    QString domain() const override { return typeName(); }
    qint64 code() const override { return 1; }
    QString localizedDescription() const override { return m_message; }
    QString description() const override { return m_message; }

private:
    QString m_message;
};

/// Every search and every page throws `StartupFailureError` with the message.
class StartupFailureSearchService final : public SearchServicing {
public:
    explicit StartupFailureSearchService(QString message)
        : m_message(std::move(message))
    {
    }

    QList<ClipMetadata> search(const SearchQuery& query) override;

private:
    QString m_message;
};

/// No exclusions; changes are dropped.
class EmptyExclusionService final : public ExclusionServicing {
public:
    void addExclusion(const AppExclusion&) override {}
    void removeExclusion(const QString&) override {}
    QList<AppExclusion> allExclusions() override { return {}; }
    bool isExcluded(const std::optional<SourceApplication>&) override { return false; }
};

/// Every preview is a missing payload carrying the id and no metadata.
class EmptyPreviewService final : public ClipPreviewServicing {
public:
    ClipPreviewContent preview(const ClipID& id) override;
    /// Answers on a pool thread, like a real hydration; never fails.
    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override;
    /// Nothing to hydrate: an already finished future.
    QFuture<void> prefetchPreviews(const QList<ClipID>& ids) override;
    void invalidatePreviews(const std::optional<QSet<ClipID>>&) override {}
};

/// Every operation throws invalidState "paste-unavailable": nothing reaches the
/// clipboard, and the panel must not hide as if it had.
class EmptyPasteService final : public PasteServicing {
public:
    void copyClip(const ClipID& id) override;
    void pasteClip(const ClipID& id) override;
    void pastePlainText(const ClipID& id) override;
};

/// Pinning is accepted and changes nothing.
class EmptyPinService final : public PinServicing {
public:
    void setPinned(const ClipID&, bool) override {}
};

/// Every operation throws invalidState "storage-unavailable": a clear reported as
/// done would tell the user their history is gone while it is still on disk.
class EmptyDeletionService final : public DeletionServicing {
public:
    void deleteClip(const ClipID& id) override;
    void deleteClips(const QList<ClipID>& ids) override;
    void clearHistory(bool keepPinned) override;
    void emptyTrash() override;
};

/// The folder probe succeeds (so automatic backups can still be switched on); no
/// archives; creating, revealing and restoring throw invalidState
/// "backup-unavailable"; the automatic check finds nothing due.
class EmptyBackupService final : public BackupServicing {
public:
    BackupDestinationValidationResult validateBackupDestination() override
    {
        return BackupDestinationValidationResult::success();
    }
    BackupListItem createBackup(BackupKind kind, Date at) override;
    QList<BackupListItem> listBackups() override { return {}; }
    BackupValidationStatus validateBackup(const QUuid&) override { return BackupValidationStatus::Unreadable; }
    QUrl revealURL(const QUuid& id) override;
    void deleteBackups(const QSet<QUuid>&) override {}
    void restoreBackup(const QUuid& id) override;
    std::optional<BackupListItem> runAutomaticBackupIfNeeded(Date) override { return std::nullopt; }
    void pruneAutomaticBackups(Date) override {}
};

} // namespace tovarine
