#pragma once

#include "foundation/Date.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovarine {

/// Where the update machinery stands, as the General pane shows it.
struct SoftwareUpdateAvailability {
    enum class Kind { Failed, Idle, Checking, NoUpdateFound, ManagedByAppStore };

    Kind kind = Kind::Idle;
    /// Failed only: the sentence shown to the user.
    QString failureText;

    static SoftwareUpdateAvailability failed(QString text) { return {Kind::Failed, std::move(text)}; }
    static SoftwareUpdateAvailability idle() { return {Kind::Idle, {}}; }
    static SoftwareUpdateAvailability checking() { return {Kind::Checking, {}}; }
    static SoftwareUpdateAvailability noUpdateFound() { return {Kind::NoUpdateFound, {}}; }
    static SoftwareUpdateAvailability managedByAppStore() { return {Kind::ManagedByAppStore, {}}; }

    /// Two failures are equal when their texts are.
    friend bool operator==(const SoftwareUpdateAvailability&, const SoftwareUpdateAvailability&) = default;
};

/// The application's update manager as the settings read it. Its state may
/// change on any thread; `changed()` is emitted after `status` or
/// `lastUpdateCheckDate` changed, on the thread that changed it, so a receiver
/// connects queued to its own thread. Nothing here throws.
class SoftwareUpdateManaging : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
    /// None before the first check.
    virtual std::optional<Date> lastUpdateCheckDate() const = 0;
    virtual SoftwareUpdateAvailability status() const = 0;
    virtual QUrl releaseNotesURL() const = 0;
    virtual QUrl manualDownloadURL() const = 0;
    /// Starts a check, or brings a running check's window forward. A manager
    /// that cannot check reports it through `status`.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace tovarine
