#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "model/ClipboardCandidate.h"
#include "services/LocalClipPreviewService.h"

#include <QException>

namespace tovarine {

void MainClipboardViewModel::hydrateSelectedPreview(const ClipID& id)
{
    CancelToken token = std::make_shared<std::atomic<bool>>(false);
    m_previewHydrationTask = token;
    // The service builds off the main thread; its answer comes back as a queued call.
    const QFuture<void> done = m_previewService.hydratedPreview(id).then(
        QtFuture::Launch::Sync, [token, id, inbox = m_inbox](QFuture<ClipPreviewContent> future) {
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
            Inbox::post([token, id, inbox, content = std::move(content), failure] {
                MainClipboardViewModel* model = inbox->model.data();
                // A late answer for a clip no longer focused is neither shown nor logged.
                if (!model || token->load() || model->m_selectedClipID != id)
                    return;
                if (content) {
                    model->publish(model->m_selectedPreview, ClipPreviewViewState::of(*content),
                                   &MainClipboardViewModel::selectedPreviewChanged);
                    // A failed command's message stays: only an earlier failed hydration's is cleared.
                    if (model->m_errorMessageIsFromHydration)
                        model->setErrorMessage(std::nullopt);
                    return;
                }
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    model->m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("hydrate-preview"),
                                        QStringLiteral("Hydrating selected preview failed"), {}, &error);
                    model->setErrorMessage(PrivacyLogger::userFacingDescription(error));
                    model->m_errorMessageIsFromHydration = true;
                } catch (...) {
                    return;
                }
                const std::optional<ClipMetadata> listed = model->selectedClip();
                model->publish(
                    model->m_selectedPreview,
                    ClipPreviewViewState::of(ClipPreviewContent{ClipPreviewContent::MissingPayload{id, listed}}),
                    &MainClipboardViewModel::selectedPreviewChanged);
            });
        });
    Q_UNUSED(done)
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
