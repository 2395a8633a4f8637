/*
 * Writes an exclusion as a JSON object and reads it back, with one set of key constants serving
 * both directions.
 */
#include "model/AppExclusion.h"

#include "foundation/JsonCoding.h"

namespace tovarine {

namespace {

// These names are part of the stored form, so changing one cuts off data written earlier.
const QString kBundleIdentifier = QStringLiteral("bundleIdentifier");
const QString kName = QStringLiteral("name");
const QString kCreatedAt = QStringLiteral("createdAt");

} // namespace

QJsonObject AppExclusion::toJson() const
{
    QJsonObject object{{kBundleIdentifier, bundleIdentifier}, {kCreatedAt, json::encodeDate(createdAt)}};
    json::putOptional(object, kName, name);
    return object;
}

AppExclusion AppExclusion::fromJson(const QJsonValue& value, const QString& key)
{
    // The name may be missing, while the identifier and the date are required.
    const QJsonObject o = json::decodeObject(value, key);
    QString bundleIdentifier = json::requireString(o, kBundleIdentifier);
    std::optional<QString> name = json::optionalString(o, kName);
    return {std::move(bundleIdentifier), std::move(name), json::requireDate(o, kCreatedAt)};
}

} // namespace tovarine
