#pragma once

#include "foundation/PrivacySafeError.h"
#include "model/AppExclusion.h"

#include <QString>

#include <optional>

namespace tovarine {

namespace hostkit {
class DesktopApplications;
struct DesktopApplication;
} // namespace hostkit

/// One row of the exclusions list.
struct AppExclusionRowViewState {
    /// The desktop-file id; the row's identity.
    QString id;
    QString bundleIdentifier;
    QString displayName;
    /// A themed icon's name or an icon file's path; none when not installed or
    /// the entry names none.
    std::optional<QString> icon;
    /// An installed application has this id.
    bool isResolved = false;

    friend bool operator==(const AppExclusionRowViewState&, const AppExclusionRowViewState&) = default;
};

/// What the user picked, as it is stored: the desktop-file id exactly as the
/// registry gives it (".desktop" included) and the name to show.
struct ResolvedExclusionApplication {
    QString bundleIdentifier;
    QString displayName;

    friend bool operator==(const ResolvedExclusionApplication&, const ResolvedExclusionApplication&) = default;
};

/// The picked file is no installed application: invalidState "invalid-application".
class AppExclusionApplicationResolverError final : public PrivacySafeError {
public:
    static AppExclusionApplicationResolverError invalidApplication() { return {}; }

private:
    AppExclusionApplicationResolverError()
        : PrivacySafeError(Kind::InvalidState, QStringLiteral("invalid-application"))
    {
    }
};

/// Reads installed applications for the exclusions list. Main thread.
class AppExclusionApplicationResolving {
public:
    virtual ~AppExclusionApplicationResolving() = default;
    /// The application of the desktop entry at `path`. Throws
    /// `AppExclusionApplicationResolverError` for anything else.
    virtual ResolvedExclusionApplication resolveApplication(const QString& path) = 0;
    /// The row of a stored exclusion; never throws.
    virtual AppExclusionRowViewState rowState(const AppExclusion& exclusion) = 0;
};

/// The resolver over the desktop's application registry. A picked file counts
/// when its name ends in ".desktop" (any case) and it is, once links are
/// followed, the file of an application the registry shows. A stored id is looked
/// up only when it passes `hostkit::isDesktopFileId`. Nothing is launched.
class DesktopAppExclusionApplicationResolver final : public AppExclusionApplicationResolving {
public:
    /// Held, not owned.
    explicit DesktopAppExclusionApplicationResolver(hostkit::DesktopApplications& applications);

    ResolvedExclusionApplication resolveApplication(const QString& path) override;
    AppExclusionRowViewState rowState(const AppExclusion& exclusion) override;

    /// The registry's name when not blank, else `fallback` when not blank, else
    /// the file name of `path` without its extension. Texts are returned untrimmed.
    static QString displayName(const hostkit::DesktopApplication& application, const QString& path,
                               const std::optional<QString>& fallback);

private:
    hostkit::DesktopApplications& m_applications;
};

} // namespace tovarine
