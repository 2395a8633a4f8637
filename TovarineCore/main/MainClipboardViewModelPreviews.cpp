#include "main/MainClipboardViewModel.h"

#include "model/ClipboardCandidate.h"
#include "services/LocalClipPreviewService.h"

#include <QException>
#include <QFutureWatcher>

namespace tovarine {

void MainClipboardViewModel::hydrateSelectedPreview(const ClipID& id)
{
    CancelToken token = std::make_shared<std::atomic<bool>>(false);
    m_previewHydrationTask = token;
    // Watched, never continued: the service finishes the future on its own thread, and a
    // continuation attached while that thread is between marking the future finished and
    // running what is attached runs twice. The watcher hears of the end under the
    // future's own lock, exactly once, on this thread. A child of the model, it goes
    // with it, and an answer that arrives later finds no one to tell.
    auto* watcher = new QFutureWatcher<ClipPreviewContent>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token, id] {
        watcher->deleteLater();
        // A late answer for a clip no longer focused is neither shown nor logged.
        if (token->load() || m_selectedClipID != id)
            return;
        QFuture<ClipPreviewContent> future = watcher->future();
        std::optional<ClipPreviewContent> content;
        std::exception_ptr failure;
        try {
            future.waitForFinished();
            if (future.resultCount() == 0)
                return; // the service gave up: a cancellation
            content = future.result();
        } catch (const QUnhandledException& wrapped) {
            // The pool wraps errors it does not know; the original is inside.
            failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (content) {
            publish(m_selectedPreview, ClipPreviewViewState::of(*content),
                    &MainClipboardViewModel::selectedPreviewChanged);
            // A failed command's message stays: only an earlier failed hydration's is cleared.
            if (m_errorMessageIsFromHydration)
                setErrorMessage(std::nullopt);
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("hydrate-preview"),
                         QStringLiteral("Hydrating selected preview failed"), {}, &error);
            setErrorMessage(PrivacyLogger::userFacingDescription(error));
            m_errorMessageIsFromHydration = true;
        } catch (...) {
            return;
        }
        const std::optional<ClipMetadata> listed = selectedClip();
        publish(m_selectedPreview,
                ClipPreviewViewState::of(ClipPreviewContent{ClipPreviewContent::MissingPayload{id, listed}}),
                &MainClipboardViewModel::selectedPreviewChanged);
    });
    watcher->setFuture(m_previewService.hydratedPreview(id));
}

void MainClipboardViewModel::prefetchNeighborPreviews(const ClipID& id)
{
    qsizetype index = -1;
    for (qsizetype row = 0; row < m_clips.size(); ++row) {
        if (m_clips[row].id == id) {
            index = row;
            break;
        }
    }
    if (index < 0)
        return;
    const qsizetype radius = PreviewPerformanceLimits::neighborPrefetchRadius;
    const qsizetype lower = std::max<qsizetype>(index - radius, 0);
    const qsizetype upper = std::min(index + radius, m_clips.size() - 1);
    QList<ClipID> neighbors;
    for (qsizetype row = lower; row <= upper; ++row) {
        if (m_clips[row].id != id)
            neighbors.append(m_clips[row].id);
    }
    if (neighbors.isEmpty())
        return;
    m_previewPrefetch = m_previewService.prefetchPreviews(neighbors);
}

} // namespace tovarine
