#pragma once

#include "model/ClipPayload.h"
#include "foundation/Date.h"
#include "model/Identifiers.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// One item of a grouped clip: its own content, copied from another clip.
struct GroupedClipItem {
    GroupedClipItemID id;
    /// The grouped clip (kind group) it belongs to.
    ClipID groupClipID;
    /// The clip it was copied from; cleared when that clip is deleted.
    std::optional<ClipID> sourceClipID;
    /// Its place in the group, distinct within one group; ascending order.
    qint64 position = 0;
    /// Text, image, link or code content; its clipID is the group's when read back.
    ClipPayload payload;
    std::optional<QString> displayTitle;
    Date createdAt;

    friend bool operator==(const GroupedClipItem&, const GroupedClipItem&) = default;
};

/// The counts of a group's items and the title made from them.
struct GroupedClipDescriptor {
    static constexpr qsizetype titleLimit = 72;

    /// The counts of `kinds`, without a title.
    explicit GroupedClipDescriptor(const QList<ClipKind>& kinds);
    /// The counts of the items' kinds and the title composed from their titles
    /// in position order: "A + B", then " + <n> more" beyond the second.
    explicit GroupedClipDescriptor(const QList<GroupedClipItem>& items);

    /// Items of any kind.
    qint64 itemCount = 0;
    /// Text, link and code items.
    qint64 textLikeCount = 0;
    qint64 imageCount = 0;
    std::optional<QString> displayTitle;

    /// The title, else "Grouped Clip" for one item, else "<n> Clips". Never empty.
    QString safeTitle() const;
    /// "2 images, 1 text item", else "<n> grouped items". Never empty.
    QString safeSummary() const;

    /// An item's title: the capped text of text, link and code payloads, the
    /// capped source title of an image, none for other kinds.
    static std::optional<QString> itemDisplayTitle(const ClipPayload& payload,
                                                   const std::optional<QString>& sourceTitle);
    /// One line of at most `limit` characters and `ClipTextLimits::titleCodeUnits`
    /// code units (plus "..." when cut), cut as a captured title is; none when
    /// nothing but white space is left.
    static std::optional<QString> capped(const std::optional<QString>& text, qsizetype limit);

    friend bool operator==(const GroupedClipDescriptor&, const GroupedClipDescriptor&) = default;
};

} // namespace tovarine
