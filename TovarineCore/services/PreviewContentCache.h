#pragma once

#include "model/ClipPreviewContent.h"
#include "model/Identifiers.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <mutex>
#include <optional>

namespace tovarine {

/// Recently built previews, kept in memory so that a clip selected again shows
/// at once. Least recently used first out, bounded by 48 entries and by 16 MiB
/// of counted content bytes; an entry serves only while the clip keeps the
/// content fingerprint it was stored with. Every operation takes one lock for
/// its own work and never fails, so any thread may call any of them.
class PreviewContentCache final {
public:
    /// What the cache holds at one moment.
    struct Snapshot {
        /// Least recently used first.
        QList<ClipID> order;
        qsizetype entryCount = 0;
        qint64 totalBytes = 0;
        /// The entries' own byte sizes, summed afresh.
        qint64 entryBytes = 0;
    };

    PreviewContentCache() = default;
    PreviewContentCache(const PreviewContentCache&) = delete;
    PreviewContentCache& operator=(const PreviewContentCache&) = delete;

    /// The content stored for `metadata.id` when it was stored under the same
    /// content fingerprint, exactly as stored; a hit makes it the most recently
    /// used. A stale entry stays where it is.
    std::optional<ClipPreviewContent> content(const ClipMetadata& metadata);
    /// Stores `content` for `metadata.id` under its content fingerprint, replacing
    /// that clip's earlier entry, then evicts from the least recently used end
    /// until both bounds hold. A content over 16 MiB is refused and changes nothing.
    void set(const ClipPreviewContent& content, const ClipMetadata& metadata);
    /// Drops the entries of `ids`; unknown ids are ignored. No value drops everything.
    void invalidate(const std::optional<QSet<ClipID>>& ids);

    Snapshot snapshot() const;

    /// What a content costs: the UTF-8 bytes of its texts and its image bytes;
    /// 0 for a content with neither. The metadata counts for nothing.
    static qint64 byteSize(const ClipPreviewContent& content);

private:
    struct Entry {
        QString fingerprint;
        ClipPreviewContent content;
        qint64 byteSize = 0;
    };

    /// Under the lock.
    void touch(const ClipID& id);
    void evict();

    mutable std::mutex m_mutex;
    QHash<ClipID, Entry> m_entries;
    QList<ClipID> m_order;
    qint64 m_totalBytes = 0;
};

} // namespace tovarine
