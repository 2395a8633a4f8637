#pragma once

#include "identity/AppVersion.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovarine {

/// The content of the About pane.
struct AppAboutInfo final {
    struct FeatureHighlight final {
        QString id;
        QString title;
        QString detail;
        /// A symbol name the settings window maps to an icon.
        QString systemImage;

        friend bool operator==(const FeatureHighlight&, const FeatureHighlight&) = default;
    };

    struct Link final {
        QString id;
        QString title;
        QString systemImage;
        QUrl url;

        friend bool operator==(const Link&, const Link&) = default;
    };

    QString appName;
    QString productDescription;
    QString versionLabel;
    QString originStory;
    QString privacyStatement;
    QList<FeatureHighlight> featureHighlights;
    QList<FeatureHighlight> privacyHighlights;
    QString makerName;
    QString makerLocation;
    QString makerDescription;
    QString copyright;
    Link website;
    Link privacyPolicy;
    Link termsOfService;
    Link support;
    QString acknowledgementsTitle;
    QString acknowledgementsMessage;

    /// Website, privacy policy, terms of service, support.
    QList<Link> externalLinks() const { return {website, privacyPolicy, termsOfService, support}; }

    friend bool operator==(const AppAboutInfo&, const AppAboutInfo&) = default;
};

/// Builds the About information; the application passes a provider over its own
/// build, no override and the current calendar year.
class AppAboutInfoProvider final {
public:
    AppAboutInfoProvider(BundleAppVersionProvider versionProvider, std::optional<QString> versionLabelOverride,
                         int currentYear)
        : m_versionProvider(std::move(versionProvider))
        , m_versionLabelOverride(std::move(versionLabelOverride))
        , m_currentYear(currentYear)
    {
    }

    /// Built anew on every call; the override, when given, replaces the bundle's label.
    AppAboutInfo info() const;

private:
    BundleAppVersionProvider m_versionProvider;
    std::optional<QString> m_versionLabelOverride;
    int m_currentYear;
};

} // namespace tovarine
