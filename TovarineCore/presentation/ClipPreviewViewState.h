#pragma once

#include "model/ClipPreviewContent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// What the preview pane renders. `systemImage` texts name symbols ("photo",
// "doc.text", "trash", ...); the views map them to icons.
namespace tovarine {

/// The information block under a preview's header.
struct ClipPreviewInformationViewState {
    /// Where the clip came from.
    struct Source {
        QString displayName;
        std::optional<QString> bundleIdentifier;

        /// "Unknown" without a bundle identifier.
        static Source unknown();
        /// The application's name trimmed, "Unknown" when it is absent or only white space;
        /// `unknown()` without a source application.
        static Source of(const ClipMetadata& clip);

        friend bool operator==(const Source&, const Source&) = default;
    };

    Source source;
    /// The kind's display name, also for a prompt.
    QString contentType;
    std::optional<qsizetype> characterCount;
    std::optional<qsizetype> wordCount;

    /// With a text: its grapheme clusters and its words (word segments holding a
    /// letter or a digit) counted; without one both counts are absent.
    static ClipPreviewInformationViewState of(const ClipMetadata& clip, const std::optional<QString>& text);

    friend bool operator==(const ClipPreviewInformationViewState&, const ClipPreviewInformationViewState&) = default;
};

struct ClipPreviewViewState {
    /// What fills the pane below the header.
    struct Body {
        struct Loading {
            QString message;
            QString systemImage;
            friend bool operator==(const Loading&, const Loading&) = default;
        };
        struct Text {
            QString text;
            friend bool operator==(const Text&, const Text&) = default;
        };
        struct ImagePreview {
            QByteArray data;
            friend bool operator==(const ImagePreview&, const ImagePreview&) = default;
        };
        struct Image {
            QByteArray data;
            friend bool operator==(const Image&, const Image&) = default;
        };
        struct Group {
            QList<GroupedClipPreviewItem> items;
            friend bool operator==(const Group&, const Group&) = default;
        };
        struct Placeholder {
            QString title;
            QString message;
            QString systemImage;
            friend bool operator==(const Placeholder&, const Placeholder&) = default;
        };
        struct NoSelection {
            friend bool operator==(const NoSelection&, const NoSelection&) = default;
        };

        using Value = std::variant<Loading, Text, ImagePreview, Image, Group, Placeholder, NoSelection>;

        /// The case's payload, or null when the body is another case.
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

        Value value;

        friend bool operator==(const Body&, const Body&) = default;
    };

    /// Appended to a text cut short for fast browsing.
    static QString truncationNotice() { return QStringLiteral("\n\nPreview truncated for fast browsing."); }

    std::optional<ClipID> clipID;
    QString title;
    std::optional<QString> subtitle;
    std::optional<ClipKind> kind;
    std::optional<ClipCategory> category;
    std::optional<Date> createdAt;
    /// The source application's name as stored.
    std::optional<QString> sourceName;
    bool isPinned = false;
    std::optional<ClipPreviewInformationViewState> information;
    Body body;

    /// "No Clip Selected", built once.
    static ClipPreviewViewState noSelection();
    /// The pane for a content the preview service delivered.
    static ClipPreviewViewState of(const ClipPreviewContent& content);

    friend bool operator==(const ClipPreviewViewState&, const ClipPreviewViewState&) = default;
};

} // namespace tovarine
