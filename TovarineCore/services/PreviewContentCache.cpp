/*
 * Keeps previews in memory within a limit on entries and one on bytes, dropping the least recently
 * used first. A map holds the content by clip id, a list holds the ids from oldest to latest use,
 * and a running total counts the bytes. The three have to change together under the mutex; touch
 * and evict take no lock themselves and rely on their caller holding it.
 */
#include "services/PreviewContentCache.h"

#include "model/ClipboardCandidate.h"

namespace tovarine {

namespace {

constexpr qsizetype kMaximumItems = PreviewPerformanceLimits::previewCacheMaximumItems;
constexpr qint64 kMaximumBytes = PreviewPerformanceLimits::previewCacheMaximumBytes;

// Counts encoded bytes, not characters: "é" counts as 2.
qint64 utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

} // namespace

std::optional<ClipPreviewContent> PreviewContentCache::content(const ClipMetadata& metadata)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(metadata.id);
    // A changed fingerprint means the clip's content has changed, so the entry is a miss. It stays
    // in place until it is replaced, invalidated or evicted.
    if (found == m_entries.cend() || found->fingerprint != metadata.contentFingerprint)
        return std::nullopt;
    touch(metadata.id);
    return found->content;
}

void PreviewContentCache::set(const ClipPreviewContent& content, const ClipMetadata& metadata)
{
    // Measured before the lock, so a large group or image never holds it up.
    const qint64 size = byteSize(content);
    // A preview over the whole budget would push out every other entry and then itself, so it is
    // turned away before anything changes.
    if (size > kMaximumBytes)
        return;

    const std::lock_guard lock(m_mutex);
    // The replaced entry's size comes off first: going from 300 to 500 bytes adds 200 to the
    // total, not 500.
    if (const auto found = m_entries.constFind(metadata.id); found != m_entries.cend())
        m_totalBytes -= found->byteSize;
    m_entries.insert(metadata.id, Entry{metadata.contentFingerprint, content, size});
    m_totalBytes += size;
    // Marked as latest before evicting, so older entries go first.
    touch(metadata.id);
    evict();
}

void PreviewContentCache::invalidate(const std::optional<QSet<ClipID>>& ids)
{
    const std::lock_guard lock(m_mutex);
    // No set means everything; an empty set removes nothing.
    if (!ids) {
        m_entries.clear();
        m_order.clear();
        m_totalBytes = 0;
        return;
    }
    for (const ClipID& id : *ids) {
        if (const auto found = m_entries.constFind(id); found != m_entries.cend()) {
            m_totalBytes -= found->byteSize;
            m_entries.erase(found);
        }
    }
    m_order.removeIf([&ids](const ClipID& id) { return ids->contains(id); });
}

PreviewContentCache::Snapshot PreviewContentCache::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    Snapshot snapshot{m_order, m_entries.size(), m_totalBytes, 0};
    // Summed afresh from the entries, so it can be compared with the running total.
    for (const Entry& entry : m_entries)
        snapshot.entryBytes += entry.byteSize;
    return snapshot;
}

qint64 PreviewContentCache::byteSize(const ClipPreviewContent& content)
{
    using Content = ClipPreviewContent;
    if (const auto* preview = content.as<Content::TextPreview>())
        return utf8Size(preview->text);
    if (const auto* text = content.as<Content::Text>())
        return utf8Size(text->text);
    if (const auto* image = content.as<Content::ImagePreview>())
        return image->data.size();
    if (const auto* image = content.as<Content::Image>())
        return image->data.size();
    if (const auto* group = content.as<Content::Group>()) {
        qint64 total = 0;
        for (const GroupedClipPreviewItem& item : group->items) {
            if (item.text)
                total += utf8Size(*item.text);
            if (item.imageData)
                total += item.imageData->size();
        }
        return total;
    }
    // Other kinds count as 0 bytes and are limited only by the number of entries.
    return 0;
}

void PreviewContentCache::touch(const ClipID& id)
{
    if (!m_order.isEmpty() && m_order.constLast() == id)
        return;
    // Removing before appending keeps each id in the list once, so an eviction cannot meet a
    // recently used id at its old place.
    m_order.removeAll(id);
    m_order.append(id);
}

void PreviewContentCache::evict()
{
    // One pass may not be enough: a large new preview can displace several small ones.
    while ((m_entries.size() > kMaximumItems || m_totalBytes > kMaximumBytes) && !m_order.isEmpty()) {
        const ClipID oldest = m_order.takeFirst();
        if (const auto found = m_entries.constFind(oldest); found != m_entries.cend()) {
            m_totalBytes -= found->byteSize;
            m_entries.erase(found);
        }
    }
}

} // namespace tovarine
