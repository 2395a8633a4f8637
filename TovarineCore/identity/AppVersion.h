#pragma once

#include "identity/AppBundle.h"

#include <QString>

#include <optional>

namespace tovarine {

/// A version and build number, each trimmed; a text blank after trimming is absent.
class AppVersionMetadata final {
public:
    AppVersionMetadata(const std::optional<QString>& marketingVersion, const std::optional<QString>& buildNumber);

    const std::optional<QString>& marketingVersion() const { return m_marketingVersion; }
    const std::optional<QString>& buildNumber() const { return m_buildNumber; }

    /// "v1.2 (34)", "v1.2", "build 34", or "v0.0 dev" when both are absent.
    QString displayLabel() const;

    friend bool operator==(const AppVersionMetadata&, const AppVersionMetadata&) = default;

private:
    std::optional<QString> m_marketingVersion;
    std::optional<QString> m_buildNumber;
};

/// Reads the version from a bundle's information.
class BundleAppVersionProvider final {
public:
    explicit BundleAppVersionProvider(AppBundle bundle = AppBundle::main())
        : m_bundle(std::move(bundle))
    {
    }

    const AppBundle& bundle() const { return m_bundle; }
    AppVersionMetadata currentVersion() const;
    QString displayLabel() const { return currentVersion().displayLabel(); }

private:
    AppBundle m_bundle;
};

} // namespace tovarine
