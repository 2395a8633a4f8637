#pragma once

#include "foundation/Date.h"
#include "model/ClipActionOptions.h"
#include "model/ClipMetadata.h"
#include "model/ClipPayload.h"

#include <QString>

#include <optional>

namespace tovarine {

/// The files written so that another application can open a clip. A file clip opens
/// its own files; a text, link or code clip opens as "<UUID>-<kind>.txt" holding its
/// plain text, an image as "<UUID>-image.<its format's extension>" holding its full
/// bytes. Errors: `PrivacySafeError` invalidState "open-in-empty-text", "-empty-link",
/// "-empty-code", "-empty-image" without content, "open-in-unsupported-group"; the
/// file list's decoding errors; `PlatformError` for file-system failures.
class OpenInTemporaryFileStoring {
public:
    virtual ~OpenInTemporaryFileStoring() = default;

    /// The clip's target, its file written (replacing an earlier one of the same name).
    virtual OpenInTarget temporaryTarget(const ClipMetadata& clip, const ClipPayload& payload) = 0;
    /// The same target with the same checks, without writing anything.
    virtual OpenInTarget plannedTarget(const ClipMetadata& clip, const ClipPayload& payload) const = 0;
    /// Removes the regular files modified before `now` less the maximum age; hidden
    /// files, links and folders stay, and a missing folder is no failure. Stops at the
    /// first failure. Run at start-up and by the hourly maintenance.
    virtual void pruneExpiredFiles(Date now) = 0;
};

class OpenInTemporaryFileStore final : public OpenInTemporaryFileStoring {
public:
    static constexpr double defaultMaxAge = 86400;

    /// "OpenIn" in this user's private temporary folder (made private on the way);
    /// none, with `error`, when that folder cannot be had.
    static std::optional<QString> defaultRootDirectory(QString* error = nullptr);

    /// Files go to `rootDirectory`, created 0700 when first written to, each 0600 and atomically.
    explicit OpenInTemporaryFileStore(QString rootDirectory, double maxAge = defaultMaxAge)
        : m_rootDirectory(std::move(rootDirectory))
        , m_maxAge(maxAge)
    {
    }

    OpenInTarget temporaryTarget(const ClipMetadata& clip, const ClipPayload& payload) override;
    OpenInTarget plannedTarget(const ClipMetadata& clip, const ClipPayload& payload) const override;
    void pruneExpiredFiles(Date now) override;

    const QString& rootDirectory() const { return m_rootDirectory; }
    double maxAge() const { return m_maxAge; }

private:
    QString m_rootDirectory;
    double m_maxAge;
};

} // namespace tovarine
