#include "storage/repositories/ClipRows.h"

#include "foundation/PrivacySafeError.h"

namespace tovarine::clip_rows {

namespace {

[[noreturn]] void unreadable()
{
    throw PrivacySafeError::persistenceFailed(QStringLiteral("map-clip-record"));
}

template <class T> T required(const std::optional<T>& value)
{
    if (!value)
        unreadable();
    return *value;
}

ClipMetadata read(const SQLiteRow& row)
{
    const auto id = required(ClipID::fromText(row.text(QStringLiteral("id"))));
    const auto kind = required(clipKindFromRawValue(row.text(QStringLiteral("kind"))));
    const auto deletionState = required(clipDeletionStateFromRawValue(row.text(QStringLiteral("deletion_state"))));
    const auto category = required(clipCategoryFromRawValue(row.text(QStringLiteral("category"))));
    const auto source =
        required(clipCategoryAssignmentSourceFromRawValue(row.text(QStringLiteral("category_assignment_source"))));

    std::optional<UserClipCategoryID> userCategoryID;
    if (const auto text = row.optionalText(QStringLiteral("user_category_id")))
        userCategoryID = UserClipCategoryID::fromText(*text);

    std::optional<ClipImageMetadata> image;
    const ClipImageMetadata imageValues{row.optionalInteger(QStringLiteral("image_width")),
                                        row.optionalInteger(QStringLiteral("image_height")),
                                        row.optionalInteger(QStringLiteral("image_byte_size"))};
    if (imageValues.width || imageValues.height || imageValues.byteSize)
        image = imageValues;

    return ClipMetadata(
        id, kind, row.text(QStringLiteral("title")), row.text(QStringLiteral("summary")),
        row.optionalText(QStringLiteral("friendly_title")),
        SourceApplication{row.optionalText(QStringLiteral("source_bundle_id")),
                          row.optionalText(QStringLiteral("source_name"))},
        row.date(QStringLiteral("created_at")), row.date(QStringLiteral("updated_at")),
        row.optionalDate(QStringLiteral("pinned_at")), deletionState, row.text(QStringLiteral("content_fingerprint")),
        category, source, row.optionalReal(QStringLiteral("category_confidence")),
        row.optionalReal(QStringLiteral("category_order")),
        row.integer(QStringLiteral("is_prompt")) == 1 || category == ClipCategory::Prompts, userCategoryID, image);
}

} // namespace

QString storedCategory(ClipCategory category)
{
    return category == ClipCategory::Prompts ? rawValue(ClipCategory::Text) : rawValue(category);
}

SQLiteRecord record(const ClipMetadata& clip)
{
    const SourceApplication source = clip.sourceApplication.value_or(SourceApplication{});
    const ClipImageMetadata image = clip.imageMetadata.value_or(ClipImageMetadata{});
    SQLiteRecord record(table, idColumn);
    record.set(QStringLiteral("id"), clip.id.text())
        .set(QStringLiteral("kind"), rawValue(clip.kind))
        .set(QStringLiteral("title"), clip.title)
        .set(QStringLiteral("summary"), clip.summary)
        .set(QStringLiteral("friendly_title"), clip.friendlyTitle)
        .set(QStringLiteral("source_bundle_id"), source.bundleIdentifier)
        .set(QStringLiteral("source_name"), source.localizedName)
        .set(QStringLiteral("created_at"), clip.createdAt)
        .set(QStringLiteral("updated_at"), clip.updatedAt)
        .set(QStringLiteral("pinned_at"), clip.pinnedAt)
        .set(QStringLiteral("deletion_state"), rawValue(clip.deletionState))
        .set(QStringLiteral("content_fingerprint"), clip.contentFingerprint)
        .set(QStringLiteral("category"), storedCategory(clip.category))
        .set(QStringLiteral("category_assignment_source"), rawValue(clip.categoryAssignmentSource))
        .set(QStringLiteral("category_confidence"), clip.categoryConfidence)
        .set(QStringLiteral("category_order"), clip.categoryOrder)
        .set(QStringLiteral("is_prompt"), clip.isPrompt || clip.category == ClipCategory::Prompts)
        .set(QStringLiteral("user_category_id"),
             clip.userCategoryID ? SQLiteValue(clip.userCategoryID->text()) : SQLiteValue())
        .set(QStringLiteral("image_width"), image.width)
        .set(QStringLiteral("image_height"), image.height)
        .set(QStringLiteral("image_byte_size"), image.byteSize);
    return record;
}

ClipMetadata metadata(const SQLiteRow& row)
{
    try {
        return read(row);
    } catch (const PrivacySafeError&) {
        throw;
    } catch (const std::exception&) {
        // A missing column or a value of the wrong type fails the row like a bad value.
        unreadable();
    }
}

QList<ClipMetadata> metadata(const QList<SQLiteRow>& rows)
{
    QList<ClipMetadata> clips;
    clips.reserve(rows.size());
    for (const SQLiteRow& row : rows)
        clips.append(metadata(row));
    return clips;
}

Condition filterCondition(const ClipFilter& filter, const QString& prefix)
{
    const QString active = rawValue(ClipDeletionState::Active);
    const QString state = prefix + QStringLiteral("deletion_state = ?");
    const auto ofKind = [&](ClipKind kind) {
        return Condition{state + QStringLiteral(" AND ") + prefix + QStringLiteral("kind = ?"),
                         {active, rawValue(kind)}};
    };
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
        return {state, {active}};
    case ClipFilter::Kind::Pinned:
        return {state + QStringLiteral(" AND ") + prefix + QStringLiteral("pinned_at IS NOT NULL"), {active}};
    case ClipFilter::Kind::Prompts:
        // A constant, so the index of prompts (partial on is_prompt = 1) serves it.
        return {state + QStringLiteral(" AND ") + prefix + QStringLiteral("is_prompt = 1"), {active}};
    case ClipFilter::Kind::Images:
        return ofKind(ClipKind::Image);
    case ClipFilter::Kind::Text:
        return ofKind(ClipKind::Text);
    case ClipFilter::Kind::Links:
        return ofKind(ClipKind::Link);
    case ClipFilter::Kind::Code:
        return ofKind(ClipKind::Code);
    case ClipFilter::Kind::Files:
        return ofKind(ClipKind::File);
    case ClipFilter::Kind::Trash:
        return {state, {rawValue(ClipDeletionState::Deleted)}};
    case ClipFilter::Kind::UserCategory:
        break;
    }
    return {state + QStringLiteral(" AND ") + prefix + QStringLiteral("user_category_id = ?"),
            {active, filter.userCategoryID() ? SQLiteValue(filter.userCategoryID()->text()) : SQLiteValue()}};
}

} // namespace tovarine::clip_rows
