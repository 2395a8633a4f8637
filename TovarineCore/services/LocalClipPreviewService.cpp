/*
 * Builds what the preview pane shows for a clip, either at once from metadata and cache or by
 * reading the stored clip. Full reads meet in `hydratedContent`, which checks for a missing or
 * trashed clip before it loads the payload and then picks a builder by kind. `preview` calls it
 * directly and leaves the cache alone, while the pool jobs go through `hydrate`, which also stores
 * cacheable results and logs timing. `lightweightPreview` later answers from that cache, so a
 * prefetch pays off only through what `hydrate` stored. The repositories and the cache are used
 * from worker threads as well as the caller's.
 */
#include "services/LocalClipPreviewService.h"

#include "model/ClipboardCandidate.h"
#include "model/FileListPayload.h"
#include "services/PreviewContentCache.h"
#include "services/PreviewImageRenderer.h"
#include "services/PreviewPerformanceDiagnostic.h"
#include "services/PreviewTextFormatter.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/GroupedClipRepository.h"
#include "storage/repositories/PayloadRepository.h"

#include <QPromise>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace tovarine {

namespace {

using Content = ClipPreviewContent;

constexpr qsizetype kTextLimit = PreviewPerformanceLimits::initialTextPreviewCharacters;
// Counted in bytes, and it rejects nothing: a larger image is still shown, but as a kind of
// content that is not cached.
constexpr qint64 kImageBudget = PreviewPerformanceLimits::thumbnailEncodedByteBudget;

/// The whole text when it is within the limit, else its first characters, cut.
Content cappedText(const ClipMetadata& metadata, const QString& text)
{
    // The limit covers everything shown as text here: clip text, file lists, summaries and the
    // text of group items.
    CappedPreview capped = PreviewTextFormatter::cappedPreview(text, kTextLimit);
    if (capped.isTruncated)
        return {Content::TextPreview{metadata, std::move(capped.value), true}};
    return {Content::Text{metadata, text}};
}

/// The bounded preview of an image's bytes, else the bytes themselves.
QByteArray boundedImage(const ClipPayload& payload)
{
    // The full `data` is used only when `previewData` has no value; whichever is chosen is also
    // the fallback when the renderer returns nothing.
    const QByteArray source = payload.previewData.value_or(payload.data);
    return PreviewImageRenderer::boundedPreviewData(source).value_or(source);
}

Content imageContent(const ClipMetadata& metadata, const ClipPayload& payload)
{
    QByteArray bytes = boundedImage(payload);
    if (bytes.isEmpty())
        return {Content::Unsupported{metadata}};
    // Bounding can still leave an image over the budget, for instance when the renderer gave
    // nothing and the source came back. Exactly `kImageBudget` bytes gives `ImagePreview`, which
    // is cached; one byte more gives `Image`, which is read again on each hydration.
    if (bytes.size() > kImageBudget)
        return {Content::Image{metadata, std::move(bytes)}};
    return {Content::ImagePreview{metadata, std::move(bytes)}};
}

Content fileContent(const ClipMetadata& metadata, const ClipPayload& payload)
{
    QString text;
    // Only decoding the list is guarded. The captured text is a second choice, so `Unsupported` is
    // answered only when both the list and that text fail.
    try {
        text = FileListPayload::fromData(payload.data).plainTextRepresentation();
    } catch (const std::exception&) {
        // A list that no longer decodes still has the text it was captured with.
        if (!payload.plainText || payload.plainText->isEmpty())
            return {Content::Unsupported{metadata}};
        text = *payload.plainText;
    }
    return cappedText(metadata, text);
}

Content groupContent(const ClipMetadata& metadata, const ClipID& id, GroupedClipRepository* groupedClips)
{
    QList<GroupedClipItem> items = groupedClips ? groupedClips->items(id) : QList<GroupedClipItem>();
    // Covers a null repository as well as a group without items. The summary comes back as
    // ordinary text and so may be cached, unlike a real `Group`.
    if (items.isEmpty())
        return cappedText(metadata, metadata.summary);
    // Positions 2, 0, 1 come out as 0, 1, 2. The sort is stable, so items sharing a position keep
    // the order in which the repository returned them.
    std::stable_sort(items.begin(), items.end(),
                     [](const GroupedClipItem& a, const GroupedClipItem& b) { return a.position < b.position; });
    QList<GroupedClipPreviewItem> previewItems;
    previewItems.reserve(items.size());
    for (const GroupedClipItem& item : items)
        previewItems.append(LocalClipPreviewService::groupPreviewItem(item));
    return {Content::Group{metadata, std::move(previewItems)}};
}

/// Capped texts and bounded images within the budget are worth keeping; a full
/// image, a group and every placeholder are not.
bool isCacheable(const Content& content)
{
    return content.as<Content::TextPreview>() || content.as<Content::Text>() || content.as<Content::ImagePreview>();
}

} // namespace

ClipPreviewContent ClipPreviewServicing::lightweightPreview(const ClipID& id,
                                                            const std::optional<ClipMetadata>& visibleClip)
{
    if (!visibleClip)
        return {Content::MissingPayload{id, std::nullopt}};
    if (visibleClip->deletionState == ClipDeletionState::Deleted)
        return {Content::Deleted{*visibleClip}};
    return {Content::Loading{*visibleClip}};
}

LocalClipPreviewService::LocalClipPreviewService(ClipRepository& clips, PayloadRepository& payloads,
                                                 GroupedClipRepository* groupedClips, PreviewContentCache& cache,
                                                 std::optional<PrivacyLogger> logger)
    : m_clips(clips)
    , m_payloads(payloads)
    , m_groupedClips(groupedClips)
    , m_cache(cache)
    , m_logger(std::move(logger))
{
}

LocalClipPreviewService::~LocalClipPreviewService()
{
    // Jobs capture `this`, so none may outlive the object. Queued jobs are waited for too: a
    // prefetch that nobody cancels is walked to its end before destruction goes on.
    m_pool.waitForDone();
}

ClipPreviewContent LocalClipPreviewService::preview(const ClipID& id)
{
    return hydratedContent(id, m_clips, m_payloads, m_groupedClips);
}

ClipPreviewContent LocalClipPreviewService::lightweightPreview(const ClipID& id,
                                                               const std::optional<ClipMetadata>& visibleClip)
{
    // Neither a missing nor a trashed clip is answered from the cache.
    if (!visibleClip || visibleClip->deletionState == ClipDeletionState::Deleted)
        return ClipPreviewServicing::lightweightPreview(id, visibleClip);
    // The lookup takes the whole metadata rather than the id, so that content cached for an
    // earlier state of the clip can be told apart.
    if (std::optional<Content> cached = m_cache.content(*visibleClip))
        return std::move(*cached);
    // A summary cannot stand in for a picture, so an uncached image stays at `Loading` until it is
    // hydrated.
    if (visibleClip->kind == ClipKind::Image)
        return {Content::Loading{*visibleClip}};
    CappedPreview capped = PreviewTextFormatter::cappedPreview(visibleClip->summary, kTextLimit);
    // Always a `TextPreview`, even when uncut, because the summary is only an excerpt. The flag
    // says whether the summary was cut, not whether the clip holds more text.
    return {Content::TextPreview{*visibleClip, std::move(capped.value), capped.isTruncated}};
}

QFuture<ClipPreviewContent> LocalClipPreviewService::hydratedPreview(const ClipID& id)
{
    // `QPromise` can only be moved; sharing it keeps the lambda copyable and the promise alive
    // until the job ends.
    auto promise = std::make_shared<QPromise<ClipPreviewContent>>();
    QFuture<ClipPreviewContent> future = promise->future();
    // `QFuture` relies on the started state, so it is set before the job is queued and before the
    // caller gets the future.
    promise->start();
    m_pool.start([this, id, promise] {
        try {
            promise->addResult(hydrate(id));
        } catch (...) {
            // An exception must not leave a pool job, so it is handed to whoever reads the future.
            // `finish` follows on both paths and wakes the waiters.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<void> LocalClipPreviewService::prefetchPreviews(const QList<ClipID>& ids)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // One task walks the list, so prefetching never competes with itself for the store.
    m_pool.start([this, ids, promise] {
        for (const ClipID& id : ids) {
            // Checked between clips only. With three ids and a cancel during the second, the
            // second is completed and cached and the third is never read.
            if (promise->isCanceled())
                break;
            // The catch sits inside the loop, so one unreadable clip does not keep the ids after
            // it from being cached. The returned content is dropped; the filled cache is the
            // result.
            try {
                hydrate(id);
            } catch (...) {
                // Prefetching is best effort: the clip's own hydration reports its failure.
            }
        }
        promise->finish();
    });
    return future;
}

void LocalClipPreviewService::invalidatePreviews(const std::optional<QSet<ClipID>>& ids)
{
    m_cache.invalidate(ids);
}

ClipPreviewContent LocalClipPreviewService::hydratedContent(const ClipID& id, ClipRepository& clips,
                                                            PayloadRepository& payloads,
                                                            GroupedClipRepository* groupedClips)
{
    const std::optional<ClipMetadata> metadata = clips.find(id);
    if (!metadata)
        return {Content::MissingPayload{id, std::nullopt}};
    if (metadata->deletionState == ClipDeletionState::Deleted)
        return {Content::Deleted{*metadata}};
    const std::optional<ClipPayload> payload = payloads.payload(id);
    if (!payload)
        return {Content::MissingPayload{id, metadata}};

    // Image, file and group clips return from their own builders; the text-like kinds break out to
    // the shared text path below.
    switch (metadata->kind) {
    case ClipKind::Image:
        return imageContent(*metadata, *payload);
    case ClipKind::File:
        return fileContent(*metadata, *payload);
    case ClipKind::Group:
        return groupContent(*metadata, id, groupedClips);
    case ClipKind::Text:
    case ClipKind::Link:
    case ClipKind::Code:
        break;
    }
    // Only `plainText` counts here: a text-like clip without it is `Unsupported`, whatever its
    // `data` holds.
    if (!payload->plainText || payload->plainText->isEmpty())
        return {Content::Unsupported{*metadata}};
    return cappedText(*metadata, *payload->plainText);
}

GroupedClipPreviewItem LocalClipPreviewService::groupPreviewItem(const GroupedClipItem& item)
{
    const ClipKind kind = item.payload.kind;
    GroupedClipPreviewItem preview{
        item.id,
        int(item.position),
        kind,
        GroupedClipDescriptor::capped(item.displayTitle, GroupedClipDescriptor::titleLimit).value_or(displayName(kind)),
        std::nullopt,
        std::nullopt,
        false};
    // Text is capped per item, not per group: ten long items can each reach the limit. An item
    // without text gets an empty string, not a placeholder. Kinds matching neither branch keep
    // only title and position.
    if (isGroupTextLikeKind(kind)) {
        CappedPreview capped =
            PreviewTextFormatter::cappedPreview(item.payload.textContent().value_or(QString()), kTextLimit);
        preview.text = std::move(capped.value);
        preview.isTruncated = capped.isTruncated;
    } else if (kind == ClipKind::Image) {
        preview.imageData = boundedImage(item.payload);
    }
    return preview;
}

ClipPreviewContent LocalClipPreviewService::hydrate(const ClipID& id) const
{
    const auto started = std::chrono::steady_clock::now();
    ClipPreviewContent content = hydratedContent(id, m_clips, m_payloads, m_groupedClips);
    // An exception from `hydratedContent` skips this and the log, so failures are never cached.
    // The dereference relies on `isCacheable`: the three kinds it accepts are all built with
    // metadata, whereas a missing clip has none.
    if (isCacheable(content))
        m_cache.set(content, *content.metadata());
    if (m_logger) {
        // Taken after the cache store, so the time covers reading, building and storing.
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
        // Nothing cancels a started hydration, so it always reports as finished.
        const PreviewPerformanceDiagnostic diagnostic{previewKind(content),
                                                      previewByteSizeBucket(PreviewContentCache::byteSize(content)),
                                                      previewSource(content),
                                                      elapsed.count(),
                                                      false,
                                                      std::nullopt};
        m_logger->log(AppLogLevel::Debug, AppLogCategory::General, QStringLiteral("unspecified"),
                      diagnostic.description());
    }
    return content;
}

} // namespace tovarine
