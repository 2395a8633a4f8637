#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovarine::hostkit {

/// One installed application as the desktop's application registry describes it.
struct DesktopApplication {
    /// The desktop-file id as the registry gives it ("org.example.Editor.desktop");
    /// empty when it has none.
    QString id;
    /// The desktop file's path; empty when it has none.
    QString filePath;
    /// The registry's display name; empty when it has none.
    QString displayName;
    /// A themed icon's name or an icon file's path; empty when it has none.
    QString icon;

    friend bool operator==(const DesktopApplication&, const DesktopApplication&) = default;
};

/// The installed applications, the defaults for file types and URL schemes, and
/// launching. Callable from any thread; nothing is cached here. No call throws.
class DesktopApplications {
public:
    virtual ~DesktopApplications() = default;

    /// The MIME type guessed from a file name alone (no file is read).
    virtual QString contentTypeForFileName(const QString& fileName) = 0;
    /// The default application for a MIME type; none when no application handles it.
    virtual std::optional<DesktopApplication> defaultForContentType(const QString& contentType) = 0;
    /// The default application for a URL scheme; none when no application handles it.
    virtual std::optional<DesktopApplication> defaultForURIScheme(const QString& scheme) = 0;
    /// Every application that handles a MIME type ("x-scheme-handler/<scheme>" for a
    /// scheme), in the registry's order; empty when none.
    virtual QList<DesktopApplication> allForContentType(const QString& contentType) = 0;
    /// Every installed application meant to be shown to the user, in the registry's order.
    virtual QList<DesktopApplication> allApplications() = 0;
    /// The installed application of a desktop-file id; none when the registry has
    /// none, and none without asking it when `isDesktopFileId(id)` is false.
    virtual std::optional<DesktopApplication> applicationForId(const QString& id) = 0;

    /// Starts the default application of `uri` with it. False, with `error` (when
    /// given), when there is none or it cannot be started.
    virtual bool launchDefaultForURI(const QString& uri, QString* error) = 0;
    /// Starts the application of the desktop file at `desktopFilePath` once, with all
    /// `uris`. False, with `error`, when the file names no application or the start fails.
    virtual bool launchURIs(const QString& desktopFilePath, const QStringList& uris, QString* error) = 0;
};

/// Whether `id` may be looked up as a desktop-file id: it ends in ".desktop",
/// holds no "/" and no control character, does not start with "." and is at most
/// 255 bytes in UTF-8. Ids come from stored rows and from other programs' windows,
/// so every lookup by id goes through this check first.
bool isDesktopFileId(const QString& id);

/// The registry of the desktop's shared application database (GIO).
std::unique_ptr<DesktopApplications> createDesktopApplications();

} // namespace tovarine::hostkit
