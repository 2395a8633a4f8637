#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ClipPreviewContent.h"
#include "model/GroupedClip.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QThreadPool>

#include <optional>

// The preview pane's content at two speeds. A lightweight preview comes from the
// listed metadata and the preview cache alone, on the caller's thread, without
// touching storage. A hydrated preview reads and opens the stored clip on a worker
// thread, caps its text, bounds its image and fills the cache. Storage errors reach
// the caller unchanged; nothing here logs a failure.
namespace tovarine {

class ClipRepository;
class GroupedClipRepository;
class PayloadRepository;
class PreviewContentCache;

class ClipPreviewServicing {
public:
    virtual ~ClipPreviewServicing() = default;

    /// The hydrated content, built on the caller's thread. Throws what storage throws.
    virtual ClipPreviewContent preview(const ClipID& id) = 0;
    /// From `visibleClip` and the cache only; never fails. This default answers a
    /// missing payload without a clip, `deleted` for a trashed one, else `loading`.
    virtual ClipPreviewContent lightweightPreview(const ClipID& id, const std::optional<ClipMetadata>& visibleClip);
    /// The hydrated content, built on a worker thread; the future carries the
    /// content or the storage error. Cancelling the future only gives up waiting:
    /// the work goes on and still fills the cache.
    virtual QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) = 0;
    /// Hydrates the previews of `ids` one after another, in the given order, on a
    /// worker thread, dropping every result and error. Cancelling the returned
    /// future stops it before the next id; the one being read is finished.
    virtual QFuture<void> prefetchPreviews(const QList<ClipID>& ids) = 0;
    /// Forgets the previews of `ids`; no value forgets every preview.
    virtual void invalidatePreviews(const std::optional<QSet<ClipID>>& ids) = 0;
};

class LocalClipPreviewService final : public ClipPreviewServicing {
public:
    /// Without `groupedClips` a grouped clip previews as its summary. With a
    /// logger, every hydration on a worker thread logs one timing line at debug
    /// level. The referenced objects outlive the service.
    LocalClipPreviewService(ClipRepository& clips, PayloadRepository& payloads, GroupedClipRepository* groupedClips,
                            PreviewContentCache& cache, std::optional<PrivacyLogger> logger = std::nullopt);
    /// Waits for the hydrations still running.
    ~LocalClipPreviewService() override;

    LocalClipPreviewService(const LocalClipPreviewService&) = delete;
    LocalClipPreviewService& operator=(const LocalClipPreviewService&) = delete;

    ClipPreviewContent preview(const ClipID& id) override;
    /// The cached content when the clip's fingerprint still matches, else a capped
    /// excerpt of the summary, or `loading` for an image.
    ClipPreviewContent lightweightPreview(const ClipID& id, const std::optional<ClipMetadata>& visibleClip) override;
    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override;
    QFuture<void> prefetchPreviews(const QList<ClipID>& ids) override;
    void invalidatePreviews(const std::optional<QSet<ClipID>>& ids) override;

    /// The full content of the stored clip: a missing clip or payload, the trash,
    /// or the clip's capped text, bounded image or ordered group items. Reads no
    /// payload of a trashed clip. Throws what the repositories throw.
    static ClipPreviewContent hydratedContent(const ClipID& id, ClipRepository& clips, PayloadRepository& payloads,
                                              GroupedClipRepository* groupedClips);
    /// One item of a grouped clip's preview.
    static GroupedClipPreviewItem groupPreviewItem(const GroupedClipItem& item);

private:
    /// One hydration: build, cache what may be cached, log the timing.
    ClipPreviewContent hydrate(const ClipID& id) const;

    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    GroupedClipRepository* m_groupedClips;
    PreviewContentCache& m_cache;
    std::optional<PrivacyLogger> m_logger;
    // Last, so that it is destroyed first: its destructor waits for the jobs that
    // still use the members above.
    QThreadPool m_pool;
};

} // namespace tovarine
