/*
 * Answers service calls without any store behind them. A search throws the stored start-up
 * message, previews report a missing payload through one helper, and pasting, deleting and the
 * backup operations here end in a shared function that throws the code it is given.
 */
#include "main/StartupFallbackServices.h"

#include "foundation/PrivacySafeError.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tovarine {

namespace {

ClipPreviewContent missingPayload(const ClipID& id)
{
    return ClipPreviewContent{ClipPreviewContent::MissingPayload{id, std::nullopt}};
}

// Marked as never returning so that functions with a result, such as creating a backup, can end in
// this call without a return statement. The code is read as Latin-1.
[[noreturn]] void fail(const char* operation)
{
    throw PrivacySafeError::invalidState(QString::fromLatin1(operation));
}

} // namespace

QList<ClipMetadata> StartupFailureSearchService::search(const SearchQuery&)
{
    throw StartupFailureError(m_message);
}

ClipPreviewContent EmptyPreviewService::preview(const ClipID& id)
{
    return missingPayload(id);
}

QFuture<ClipPreviewContent> EmptyPreviewService::hydratedPreview(const ClipID& id)
{
    // The id is captured by value because the caller's reference may be gone when the pool thread
    // runs.
    return QtConcurrent::run([id] { return missingPayload(id); });
}

QFuture<void> EmptyPreviewService::prefetchPreviews(const QList<ClipID>&)
{
    return QtFuture::makeReadyFuture();
}

void EmptyPasteService::copyClip(const ClipID&)
{
    fail("paste-unavailable");
}

void EmptyPasteService::pasteClip(const ClipID&)
{
    fail("paste-unavailable");
}

void EmptyPasteService::pastePlainText(const ClipID&)
{
    fail("paste-unavailable");
}

void EmptyDeletionService::deleteClip(const ClipID&)
{
    fail("storage-unavailable");
}

void EmptyDeletionService::deleteClips(const QList<ClipID>&)
{
    fail("storage-unavailable");
}

void EmptyDeletionService::clearHistory(bool)
{
    fail("storage-unavailable");
}

void EmptyDeletionService::emptyTrash()
{
    fail("storage-unavailable");
}

BackupListItem EmptyBackupService::createBackup(BackupKind, Date)
{
    fail("backup-unavailable");
}

QUrl EmptyBackupService::revealURL(const QUuid&)
{
    fail("backup-unavailable");
}

void EmptyBackupService::restoreBackup(const QUuid&)
{
    fail("backup-unavailable");
}

} // namespace tovarine
