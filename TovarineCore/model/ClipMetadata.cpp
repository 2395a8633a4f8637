/*
 * Carries a clip's listed attributes to and from JSON, together with the source application and
 * image facts nested inside it. Writer and reader of each type share the key constants below, so
 * both sides must change together. The clip's reader decodes every member and hands them to the
 * one constructor, which is also where a clip built in code gets a category if none was given.
 * Reading is strict: one bad required member rejects the whole clip, unlike the lenient list
 * preferences.
 */
#include "model/ClipMetadata.h"

#include "foundation/JsonCoding.h"

namespace tovarine {

namespace {

const QString kBundleIdentifier = QStringLiteral("bundleIdentifier");
const QString kLocalizedName = QStringLiteral("localizedName");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kByteSize = QStringLiteral("byteSize");

// These strings are the stored format. Renaming a required one makes fromJson reject clips written
// before the change.
const QString kId = QStringLiteral("id");
const QString kKind = QStringLiteral("kind");
const QString kTitle = QStringLiteral("title");
const QString kSummary = QStringLiteral("summary");
const QString kFriendlyTitle = QStringLiteral("friendlyTitle");
const QString kSourceApplication = QStringLiteral("sourceApplication");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kPinnedAt = QStringLiteral("pinnedAt");
const QString kDeletionState = QStringLiteral("deletionState");
const QString kContentFingerprint = QStringLiteral("contentFingerprint");
const QString kCategory = QStringLiteral("category");
const QString kCategoryAssignmentSource = QStringLiteral("categoryAssignmentSource");
const QString kCategoryConfidence = QStringLiteral("categoryConfidence");
const QString kCategoryOrder = QStringLiteral("categoryOrder");
const QString kIsPrompt = QStringLiteral("isPrompt");
const QString kUserCategoryID = QStringLiteral("userCategoryID");
const QString kImageMetadata = QStringLiteral("imageMetadata");

} // namespace

QJsonObject SourceApplication::toJson() const
{
    QJsonObject object;
    json::putOptional(object, kBundleIdentifier, bundleIdentifier);
    json::putOptional(object, kLocalizedName, localizedName);
    return object;
}

SourceApplication SourceApplication::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    // Filled by position, and both members have the same type, so swapping them would compile and
    // exchange identifier and name.
    return {json::optionalString(object, kBundleIdentifier), json::optionalString(object, kLocalizedName)};
}

QJsonObject ClipImageMetadata::toJson() const
{
    QJsonObject object;
    json::putOptional(object, kWidth, width);
    json::putOptional(object, kHeight, height);
    json::putOptional(object, kByteSize, byteSize);
    return object;
}

ClipImageMetadata ClipImageMetadata::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::decodeObject(value, key);
    // Width, height and byte size share one type and are matched by position only; keep the
    // declaration order. Each may be absent without the others.
    return {json::optionalInteger(object, kWidth), json::optionalInteger(object, kHeight),
            json::optionalInteger(object, kByteSize)};
}

// In the initializers the plain names mean the parameters, so category.value_or works on the
// optional argument, not on the member. An image clip without a category gets Images and a group
// gets Text, while a given category is kept even if it doesn't fit the kind. isPrompt is stored as
// passed and not derived from a Prompts category, or the reverse. Several parameters have been
// moved from by the time the body runs, so code added there must read the members through this.
ClipMetadata::ClipMetadata(ClipID id, ClipKind kind, QString title, QString summary,
                           std::optional<QString> friendlyTitle, std::optional<SourceApplication> sourceApplication,
                           Date createdAt, Date updatedAt, std::optional<Date> pinnedAt,
                           ClipDeletionState deletionState, QString contentFingerprint,
                           std::optional<ClipCategory> category, ClipCategoryAssignmentSource categoryAssignmentSource,
                           std::optional<double> categoryConfidence, std::optional<double> categoryOrder, bool isPrompt,
                           std::optional<UserClipCategoryID> userCategoryID,
                           std::optional<ClipImageMetadata> imageMetadata)
    : id(id)
    , kind(kind)
    , title(std::move(title))
    , summary(std::move(summary))
    , friendlyTitle(std::move(friendlyTitle))
    , sourceApplication(std::move(sourceApplication))
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , pinnedAt(pinnedAt)
    , deletionState(deletionState)
    , contentFingerprint(std::move(contentFingerprint))
    , category(category.value_or(defaultCategory(kind)))
    , categoryAssignmentSource(categoryAssignmentSource)
    , categoryConfidence(categoryConfidence)
    , categoryOrder(categoryOrder)
    , isPrompt(isPrompt)
    , userCategoryID(userCategoryID)
    , imageMetadata(imageMetadata)
{
}

QJsonObject ClipMetadata::toJson() const
{
    // These eleven members are the ones fromJson requires, so they are written unconditionally.
    // The other seven are optional and follow below, since an initializer list can't skip an
    // entry. QJsonObject sorts its keys, so the order here doesn't affect the output.
    QJsonObject object{
        {kId, id.toJson()},
        {kKind, rawValue(kind)},
        {kTitle, title},
        {kSummary, summary},
        {kCreatedAt, json::encodeDate(createdAt)},
        {kUpdatedAt, json::encodeDate(updatedAt)},
        {kDeletionState, rawValue(deletionState)},
        {kContentFingerprint, contentFingerprint},
        {kCategory, rawValue(category)},
        {kCategoryAssignmentSource, rawValue(categoryAssignmentSource)},
        {kIsPrompt, isPrompt},
    };
    json::putOptional(object, kFriendlyTitle, friendlyTitle);
    // Tests for the application as a whole, not for its names: one with neither name still writes
    // an object and so stays distinct from no application.
    if (sourceApplication)
        object.insert(kSourceApplication, sourceApplication->toJson());
    json::putOptional(object, kPinnedAt, pinnedAt);
    json::putOptional(object, kCategoryConfidence, categoryConfidence);
    json::putOptional(object, kCategoryOrder, categoryOrder);
    if (userCategoryID)
        object.insert(kUserCategoryID, userCategoryID->toJson());
    // As with the application, image facts that are present but all unknown are still written as
    // an object.
    if (imageMetadata)
        object.insert(kImageMetadata, imageMetadata->toJson());
    return object;
}

ClipMetadata ClipMetadata::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject o = json::decodeObject(value, key);
    // Arguments follow the constructor's order. Neighbours such as title and summary, createdAt
    // and updatedAt, or confidence and order share a type, so a swap would go unnoticed by the
    // compiler. C++ leaves the order of evaluating them open, so with several bad members it isn't
    // fixed which one is reported. Category is required here, so the constructor's fallback to
    // defaultCategory never applies to a clip read from JSON: an image clip without a category is
    // rejected, not filed under Images.
    return ClipMetadata(
        ClipID::fromJson(json::require(o, kId), kId), json::requireEnum(o, kKind, clipKindFromRawValue),
        json::requireString(o, kTitle), json::requireString(o, kSummary), json::optionalString(o, kFriendlyTitle),
        json::decodeOptional<SourceApplication>(o, kSourceApplication, SourceApplication::fromJson),
        json::requireDate(o, kCreatedAt), json::requireDate(o, kUpdatedAt), json::optionalDate(o, kPinnedAt),
        json::requireEnum(o, kDeletionState, clipDeletionStateFromRawValue),
        json::requireString(o, kContentFingerprint), json::requireEnum(o, kCategory, clipCategoryFromRawValue),
        json::requireEnum(o, kCategoryAssignmentSource, clipCategoryAssignmentSourceFromRawValue),
        json::optionalDouble(o, kCategoryConfidence), json::optionalDouble(o, kCategoryOrder),
        json::requireBool(o, kIsPrompt),
        json::decodeOptional<UserClipCategoryID>(
            o, kUserCategoryID,
            [](const QJsonValue& v, const QString& k) { return UserClipCategoryID::fromJson(v, k); }),
        json::decodeOptional<ClipImageMetadata>(o, kImageMetadata, ClipImageMetadata::fromJson));
}

} // namespace tovarine
