#include "model/UserClipCategory.h"

#include "foundation/PrivacySafeError.h"
#include "foundation/JsonCoding.h"
#include "model/TextRules.h"

namespace tovarine {

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kNormalizedName = QStringLiteral("normalizedName");
const QString kSortOrder = QStringLiteral("sortOrder");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");

bool isWhiteSpaceCharacter(const QString& grapheme)
{
    return !grapheme.isEmpty() && text::isWhiteSpace(QStringView(grapheme).toUcs4().constFirst());
}

/// The pieces between runs of white space, joined with one space and trimmed.
QString collapsedWhiteSpace(const QString& rawName)
{
    QStringList pieces;
    QString piece;
    for (const QString& character : text::graphemes(rawName)) {
        if (!isWhiteSpaceCharacter(character)) {
            piece += character;
            continue;
        }
        if (!piece.isEmpty())
            pieces.append(piece);
        piece.clear();
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return text::trimmed(pieces.join(QLatin1Char(' ')));
}

} // namespace

QString UserClipCategory::displayNameFrom(const QString& rawName)
{
    // A joining space followed by a combining mark forms one white-space character with it,
    // which the next pass drops: repeat until the name stays as it is, so that a stored name
    // validates to itself. Each further pass only shortens the name.
    QString name = collapsedWhiteSpace(rawName);
    for (QString again = collapsedWhiteSpace(name); again != name; again = collapsedWhiteSpace(name))
        name = again;
    // Folding drops every combining mark: a name of marks alone would have no comparison form.
    if (name.isEmpty() || text::foldForComparison(name).isEmpty())
        throw PrivacySafeError::invalidState(QStringLiteral("category-name-empty"));
    if (text::graphemeCount(name) > maximumNameLength)
        throw PrivacySafeError::invalidState(QStringLiteral("category-name-too-long"));
    return name;
}

QString UserClipCategory::normalizedNameFrom(const QString& rawName)
{
    return text::foldForComparison(displayNameFrom(rawName));
}

UserClipCategory UserClipCategory::validated(UserClipCategoryID id, const QString& rawName, double sortOrder,
                                             Date createdAt, Date updatedAt)
{
    QString name = displayNameFrom(rawName);
    QString normalized = text::foldForComparison(name);
    return {id, std::move(name), std::move(normalized), sortOrder, createdAt, updatedAt};
}

QJsonObject UserClipCategory::toJson() const
{
    return {
        {kId, id.toJson()},
        {kName, name},
        {kNormalizedName, normalizedName},
        {kSortOrder, sortOrder},
        {kCreatedAt, json::encodeDate(createdAt)},
        {kUpdatedAt, json::encodeDate(updatedAt)},
    };
}

UserClipCategory UserClipCategory::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject o = json::decodeObject(value, key);
    UserClipCategoryID id = UserClipCategoryID::fromJson(json::require(o, kId), kId);
    QString name = json::requireString(o, kName);
    QString normalized = json::requireString(o, kNormalizedName);
    const double sortOrder = json::requireDouble(o, kSortOrder);
    const Date createdAt = json::requireDate(o, kCreatedAt);
    const Date updatedAt = json::requireDate(o, kUpdatedAt);
    return {id, std::move(name), std::move(normalized), sortOrder, createdAt, updatedAt};
}

} // namespace tovarine
