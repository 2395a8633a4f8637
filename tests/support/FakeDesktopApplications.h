#pragma once

#include "HostKit/DesktopApplications.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace tovarine::test {

/// An application registry the test fills: defaults and lists by MIME type and by
/// scheme, and content types by file extension. Records every lookup and launch.
class FakeDesktopApplications final : public hostkit::DesktopApplications {
public:
    /// One launch: the desktop file's path (empty for a default launch) and its URIs.
    struct Launch {
        QString desktopFilePath;
        QStringList uris;
        friend bool operator==(const Launch&, const Launch&) = default;
    };

    QString contentTypeForFileName(const QString& fileName) override;
    std::optional<hostkit::DesktopApplication> defaultForContentType(const QString& contentType) override;
    std::optional<hostkit::DesktopApplication> defaultForURIScheme(const QString& scheme) override;
    QList<hostkit::DesktopApplication> allForContentType(const QString& contentType) override;
    QList<hostkit::DesktopApplication> allApplications() override;
    /// An application of `installed` with that id.
    std::optional<hostkit::DesktopApplication> applicationForId(const QString& id) override;
    bool launchDefaultForURI(const QString& uri, QString* error) override;
    bool launchURIs(const QString& desktopFilePath, const QStringList& uris, QString* error) override;

    /// Every lookup in order: "type:<file name>", "default:<type>", "scheme:<scheme>", "all:<type>",
    /// "id:<id>".
    QStringList lookups() const;
    QList<Launch> launches() const;

    /// By lower-case extension; anything else is "application/octet-stream".
    QHash<QString, QString> contentTypes;
    QHash<QString, hostkit::DesktopApplication> defaults;
    QHash<QString, hostkit::DesktopApplication> schemeDefaults;
    QHash<QString, QList<hostkit::DesktopApplication>> applicationsByType;
    QList<hostkit::DesktopApplication> installed;
    /// URIs whose default launch fails.
    QStringList failingURIs;
    /// Every default launch fails, as with no application for the scheme.
    bool noDefaultHandlers = false;

private:
    void record(QString lookup);

    mutable std::mutex m_mutex;
    QStringList m_lookups;
    QList<Launch> m_launches;
};

} // namespace tovarine::test
