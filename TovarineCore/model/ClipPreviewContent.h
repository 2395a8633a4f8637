#pragma once

#include "model/ClipKind.h"
#include "model/ClipMetadata.h"
#include "model/Identifiers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tovarine {

/// One item of a grouped clip's preview.
struct GroupedClipPreviewItem final {
    GroupedClipItemID id;
    int position = 0;
    ClipKind kind = ClipKind::Text;
    QString title;
    /// The item's text, for text-like items.
    std::optional<QString> text;
    /// The item's image bytes, for image items.
    std::optional<QByteArray> imageData;
    bool isTruncated = false;

    friend bool operator==(const GroupedClipPreviewItem&, const GroupedClipPreviewItem&) = default;
};

/// What the preview service delivers for one clip.
struct ClipPreviewContent final {
    /// Not ready yet: built from the listed metadata while the content loads.
    struct Loading {
        ClipMetadata metadata;
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    /// Text prepared for fast browsing; `isTruncated` tells that it was cut short.
    struct TextPreview {
        ClipMetadata metadata;
        QString text;
        bool isTruncated = false;
        friend bool operator==(const TextPreview&, const TextPreview&) = default;
    };
    /// The clip's whole text.
    struct Text {
        ClipMetadata metadata;
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    /// The encoded bytes of a bounded preview image.
    struct ImagePreview {
        ClipMetadata metadata;
        QByteArray data;
        friend bool operator==(const ImagePreview&, const ImagePreview&) = default;
    };
    /// The encoded bytes of the image itself.
    struct Image {
        ClipMetadata metadata;
        QByteArray data;
        friend bool operator==(const Image&, const Image&) = default;
    };
    /// The items of a grouped clip, in order.
    struct Group {
        ClipMetadata metadata;
        QList<GroupedClipPreviewItem> items;
        friend bool operator==(const Group&, const Group&) = default;
    };
    /// The clip is no longer in the active history.
    struct Deleted {
        ClipMetadata metadata;
        friend bool operator==(const Deleted&, const Deleted&) = default;
    };
    /// The stored content is not available; no metadata when the clip itself was not found.
    struct MissingPayload {
        ClipID id;
        std::optional<ClipMetadata> metadata;
        friend bool operator==(const MissingPayload&, const MissingPayload&) = default;
    };
    /// The content cannot be previewed.
    struct Unsupported {
        ClipMetadata metadata;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };

    using Value =
        std::variant<Loading, TextPreview, Text, ImagePreview, Image, Group, Deleted, MissingPayload, Unsupported>;

    /// The case's payload, or null when the content is another case.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    /// The metadata the content carries; null only for a missing payload without it.
    const ClipMetadata* metadata() const
    {
        return std::visit(
            [](const auto& content) -> const ClipMetadata* {
                using Case = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Case, MissingPayload>)
                    return content.metadata ? &*content.metadata : nullptr;
                else
                    return &content.metadata;
            },
            value);
    }

    Value value;

    friend bool operator==(const ClipPreviewContent&, const ClipPreviewContent&) = default;
};

} // namespace tovarine
