/*
 * Turns a bundle's optional version texts into one display label. Trimming happens once, in the
 * constructor, so the label code need only ask whether each part is present.
 */
#include "identity/AppVersion.h"

#include "model/TextRules.h"

namespace tovarine {

AppVersionMetadata::AppVersionMetadata(const std::optional<QString>& marketingVersion,
                                       const std::optional<QString>& buildNumber)
    : m_marketingVersion(text::trimmedNonEmpty(marketingVersion))
    , m_buildNumber(text::trimmedNonEmpty(buildNumber))
{
}

QString AppVersionMetadata::displayLabel() const
{
    // Both parts are tested first, since either single test would also match here and drop the
    // other part. "1.2" with a blank build number falls through to "v1.2".
    if (m_marketingVersion && m_buildNumber)
        return QStringLiteral("v%1 (%2)").arg(*m_marketingVersion, *m_buildNumber);
    if (m_marketingVersion)
        return QStringLiteral("v") + *m_marketingVersion;
    if (m_buildNumber)
        return QStringLiteral("build ") + *m_buildNumber;
    return QStringLiteral("v0.0 dev");
}

AppVersionMetadata BundleAppVersionProvider::currentVersion() const
{
    return AppVersionMetadata(m_bundle.shortVersion, m_bundle.buildVersion);
}

} // namespace tovarine
