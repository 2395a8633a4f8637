#pragma once

#include "platform/OpenInApplicationResolving.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace tovarine {

namespace hostkit {
class DesktopApplications;
struct DesktopApplication;
} // namespace hostkit

/// Resolved applications by file extension or URL scheme, for the whole process.
/// Entries are only added: an application installed or made the default later
/// shows after a restart. Any thread.
class OpenInApplicationsCache final {
public:
    static OpenInApplicationsCache& shared();

    /// "file:extension:<lower-cased extension>" ("file:extension:none" without one)
    /// for a file URL, "url:scheme:<lower-cased scheme>" for another URL; none for
    /// a URL without a scheme, which is looked up each time.
    static std::optional<QString> key(const QUrl& url);

    std::optional<OpenInResolvedApplications> value(const QString& key) const;
    /// A later store for the same key wins.
    void store(const QString& key, const OpenInResolvedApplications& value);
    /// Forgets every entry; for tests.
    void removeAll();

private:
    mutable std::mutex m_lock;
    QHash<QString, OpenInResolvedApplications> m_values;
};

/// The open-in resolver over the desktop's application registry: desktop-file ids
/// stand in for bundle identifiers, the desktop file's location for the application's.
class OpenInApplicationResolver final : public OpenInApplicationResolving {
public:
    OpenInApplicationResolver(std::shared_ptr<hostkit::DesktopApplications> applications,
                              std::shared_ptr<OpenInApplicationPickerPresenting> picker);

    OpenInResolvedApplications applications(const OpenInTarget& target) override;
    void open(const OpenInTarget& target, const std::optional<OpenInApplicationViewState>& application) override;
    void openWithApplicationPicker(const OpenInTarget& target) override;

    /// The entry of an installed application: `id` and `bundleIdentifier` its
    /// desktop-file id (else `id` its file's path), `applicationURL` its desktop file,
    /// `displayName` the registry's name, else the file's name without ".desktop".
    static OpenInApplicationViewState entry(const hostkit::DesktopApplication& application);

private:
    std::optional<OpenInApplicationViewState> askOnMainThread(const QList<OpenInApplicationChoice>& choices);

    std::shared_ptr<hostkit::DesktopApplications> m_applications;
    std::shared_ptr<OpenInApplicationPickerPresenting> m_picker;
};

} // namespace tovarine
