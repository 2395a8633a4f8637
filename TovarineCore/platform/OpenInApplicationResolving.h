#pragma once

#include "model/ClipActionOptions.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// Which applications open a target, and opening it. Every failure is a
/// `PrivacySafeError`: invalidState "open-in-empty-target" for a target without a
/// URL (before anything else), platformFailed "open-in-default" when an application
/// cannot be started, invalidState "open-in-missing-application-url" for a chosen
/// application without a location, invalidState "open-in-application-picker-cancelled"
/// when the user chose none. Nothing is logged.
class OpenInApplicationResolving {
public:
    virtual ~OpenInApplicationResolving() = default;

    /// The default application and the others for the target's first URL. Any thread.
    virtual OpenInResolvedApplications applications(const OpenInTarget& target) = 0;
    /// Without an application each URL opens in order in its default application,
    /// stopping at the first that fails (those before it stay open); with one, all
    /// URLs open in it at once. Any thread.
    virtual void open(const OpenInTarget& target, const std::optional<OpenInApplicationViewState>& application) = 0;
    /// Lets the user choose any installed application, then opens the target with it.
    /// Other threads wait while the main thread asks.
    virtual void openWithApplicationPicker(const OpenInTarget& target) = 0;
};

/// An installed application offered by the picker.
struct OpenInApplicationChoice {
    OpenInApplicationViewState application;
    /// A themed icon's name or an icon file's path; empty when it has none.
    QString icon;

    friend bool operator==(const OpenInApplicationChoice&, const OpenInApplicationChoice&) = default;
};

/// Asks the user for one application. Main thread only.
class OpenInApplicationPickerPresenting {
public:
    virtual ~OpenInApplicationPickerPresenting() = default;

    /// The chosen one of `choices` (given sorted by name); none when the user
    /// dismissed the question without choosing.
    virtual std::optional<OpenInApplicationViewState>
    chooseApplication(const QList<OpenInApplicationChoice>& choices) = 0;
};

/// Chooses nothing, as a user who dismisses every question; for a container built
/// without a user interface.
class NoopOpenInApplicationPicker final : public OpenInApplicationPickerPresenting {
public:
    std::optional<OpenInApplicationViewState> chooseApplication(const QList<OpenInApplicationChoice>&) override
    {
        return std::nullopt;
    }
};

} // namespace tovarine
