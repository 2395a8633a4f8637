#pragma once

#include "model/ClipKind.h"
#include "foundation/Date.h"
#include "model/Identifiers.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovarine {

/// The application that owned the clipboard when a clip was captured.
struct SourceApplication {
    std::optional<QString> bundleIdentifier = std::nullopt;
    std::optional<QString> localizedName = std::nullopt;

    QJsonObject toJson() const;
    static SourceApplication fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const SourceApplication&, const SourceApplication&) = default;
};

/// Facts about an image clip.
struct ClipImageMetadata {
    std::optional<qint64> width = std::nullopt;
    std::optional<qint64> height = std::nullopt;
    std::optional<qint64> byteSize = std::nullopt;

    /// True when at least one of the three facts is known.
    bool hasDisplayableValue() const { return width || height || byteSize; }

    QJsonObject toJson() const;
    static ClipImageMetadata fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const ClipImageMetadata&, const ClipImageMetadata&) = default;
};

/// The prompt classifier's verdict.
struct PromptClassification {
    bool isPrompt = false;
    double confidence = 0.0;

    static constexpr PromptClassification notPrompt() { return {false, 0.0}; }

    friend bool operator==(const PromptClassification&, const PromptClassification&) = default;
};

/// One clip's listed attributes (one row of the clip table). `id` is the
/// identity; every other field may change in a copy.
struct ClipMetadata {
    /// All eighteen fields in order; an absent `category` becomes defaultCategory(kind).
    ClipMetadata(ClipID id, ClipKind kind, QString title, QString summary, std::optional<QString> friendlyTitle,
                 std::optional<SourceApplication> sourceApplication, Date createdAt, Date updatedAt,
                 std::optional<Date> pinnedAt, ClipDeletionState deletionState, QString contentFingerprint,
                 std::optional<ClipCategory> category, ClipCategoryAssignmentSource categoryAssignmentSource,
                 std::optional<double> categoryConfidence, std::optional<double> categoryOrder, bool isPrompt,
                 std::optional<UserClipCategoryID> userCategoryID, std::optional<ClipImageMetadata> imageMetadata);

    ClipID id;
    ClipKind kind;
    QString title;
    QString summary;
    std::optional<QString> friendlyTitle;
    std::optional<SourceApplication> sourceApplication;
    Date createdAt;
    Date updatedAt;
    std::optional<Date> pinnedAt;
    ClipDeletionState deletionState;
    QString contentFingerprint;
    ClipCategory category;
    ClipCategoryAssignmentSource categoryAssignmentSource;
    std::optional<double> categoryConfidence;
    std::optional<double> categoryOrder;
    bool isPrompt;
    std::optional<UserClipCategoryID> userCategoryID;
    std::optional<ClipImageMetadata> imageMetadata;

    /// Active and not a file clip: only such clips may get an expansion shortcut.
    bool isExpansionAssignableTarget() const
    {
        return deletionState == ClipDeletionState::Active && kind != ClipKind::File;
    }

    /// Strict: every non-optional member must be present and valid; no defaults.
    QJsonObject toJson() const;
    static ClipMetadata fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const ClipMetadata&, const ClipMetadata&) = default;
};

} // namespace tovarine
