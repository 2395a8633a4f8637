/*
 * Supplies the texts, raw values and lookups behind the permission values, and derives from them
 * what the user is told. Each workflow maps to one permission; a readiness snapshot looks up the
 * state of that permission and picks the ready or the unavailable message from it. Lookups go
 * through MacPermissionsSnapshot::state(), which gives missing entries one meaning everywhere. The
 * recovery guidance is separate: fixed texts that say what the display server must offer.
 */
#include "platform/MacPermissions.h"

#include "foundation/RawValue.h"

namespace tovarine {

namespace {

// One table serves both directions, so writing a kind and reading it back agree. The list of all
// kinds is taken from it too, so the rows must keep Input Monitoring first.
const RawValueEntry<MacPermissionKind> kKinds[] = {
    {MacPermissionKind::InputMonitoring, "inputMonitoring"},
    {MacPermissionKind::Accessibility, "accessibility"},
};

const RawValueEntry<MacPermissionGrantStatus> kStatuses[] = {
    {MacPermissionGrantStatus::Enabled, "enabled"},
    {MacPermissionGrantStatus::NotEnabled, "notEnabled"},
    {MacPermissionGrantStatus::Unknown, "unknown"},
};

// The row order is also the order of allMacPermissionWorkflows().
const RawValueEntry<MacPermissionWorkflow> kWorkflows[] = {
    {MacPermissionWorkflow::PasteIntoApps, "pasteIntoApps"},
    {MacPermissionWorkflow::PasteQueue, "pasteQueue"},
};

} // namespace

QString rawValue(MacPermissionKind kind)
{
    return rawValueIn(kKinds, kind);
}

std::optional<MacPermissionKind> macPermissionKindFromRawValue(QStringView text)
{
    return fromRawValueIn(kKinds, text);
}

const QList<MacPermissionKind>& allMacPermissionKinds()
{
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const QList<MacPermissionKind> cases = casesIn(kKinds);
    return cases;
}

QString title(MacPermissionKind kind)
{
    // A two-way choice, as in the functions below: a kind added to the enum would silently get the
    // Accessibility text until these are extended.
    return kind == MacPermissionKind::InputMonitoring ? QStringLiteral("Input Monitoring")
                                                      : QStringLiteral("Accessibility");
}

QString systemImage(MacPermissionKind kind)
{
    return kind == MacPermissionKind::InputMonitoring ? QStringLiteral("keyboard") : QStringLiteral("figure");
}

QString usageDescription(MacPermissionKind kind)
{
    return kind == MacPermissionKind::InputMonitoring
               ? QStringLiteral(
                     "Used to hear paste shortcuts and text expansion triggers while you work in other apps.")
               : QStringLiteral("Used to paste into other apps.");
}

QString rawValue(MacPermissionGrantStatus status)
{
    return rawValueIn(kStatuses, status);
}

std::optional<MacPermissionGrantStatus> macPermissionGrantStatusFromRawValue(QStringView text)
{
    return fromRawValueIn(kStatuses, text);
}

QString label(MacPermissionGrantStatus status)
{
    // No default case, so a compiler can warn when a new status is left out. The empty text after
    // the switch is reached only by a value outside the enum.
    switch (status) {
    case MacPermissionGrantStatus::Enabled:
        return QStringLiteral("Enabled");
    case MacPermissionGrantStatus::NotEnabled:
        return QStringLiteral("Not Enabled");
    case MacPermissionGrantStatus::Unknown:
        return QStringLiteral("Unknown");
    }
    return {};
}

QString systemImage(MacPermissionGrantStatus status)
{
    switch (status) {
    case MacPermissionGrantStatus::Enabled:
        return QStringLiteral("checkmark.circle");
    case MacPermissionGrantStatus::NotEnabled:
        return QStringLiteral("exclamationmark.circle");
    case MacPermissionGrantStatus::Unknown:
        return QStringLiteral("questionmark.circle");
    }
    return {};
}

MacPermissionsSnapshot MacPermissionsSnapshot::unknown()
{
    return {{{MacPermissionKind::InputMonitoring, MacPermissionGrantStatus::Unknown},
             {MacPermissionKind::Accessibility, MacPermissionGrantStatus::Unknown}}};
}

MacPermissionState MacPermissionsSnapshot::state(MacPermissionKind kind) const
{
    // The scan stops at the first match: with Accessibility listed as Enabled and again as
    // NotEnabled, the result is Enabled.
    for (const MacPermissionState& entry : permissions) {
        if (entry.kind == kind)
            return entry;
    }
    // A missing kind becomes Unknown instead of an error, so an empty list is valid and grants
    // nothing.
    return {kind, MacPermissionGrantStatus::Unknown};
}

bool MacPermissionsSnapshot::allRequiredPermissionsEnabled() const
{
    // Both must be Enabled. Unknown is not enough, so this is false for a snapshot that was never
    // filled.
    return state(MacPermissionKind::InputMonitoring).isEnabled() && state(MacPermissionKind::Accessibility).isEnabled();
}

QString rawValue(MacPermissionWorkflow workflow)
{
    return rawValueIn(kWorkflows, workflow);
}

std::optional<MacPermissionWorkflow> macPermissionWorkflowFromRawValue(QStringView text)
{
    return fromRawValueIn(kWorkflows, text);
}

const QList<MacPermissionWorkflow>& allMacPermissionWorkflows()
{
    static const QList<MacPermissionWorkflow> cases = casesIn(kWorkflows);
    return cases;
}

QString title(MacPermissionWorkflow workflow)
{
    return workflow == MacPermissionWorkflow::PasteIntoApps ? QStringLiteral("Paste into other apps")
                                                            : QStringLiteral("Paste Queue");
}

// Ties a feature to its permission: pasting posts keys and needs Accessibility, while Paste Queue
// listens for keys and needs Input Monitoring. readiness() relies on this mapping.
MacPermissionKind requiredPermission(MacPermissionWorkflow workflow)
{
    return workflow == MacPermissionWorkflow::PasteIntoApps ? MacPermissionKind::Accessibility
                                                            : MacPermissionKind::InputMonitoring;
}

QString readyMessage(MacPermissionWorkflow workflow)
{
    return workflow == MacPermissionWorkflow::PasteIntoApps
               ? QStringLiteral("Paste into other apps is ready.")
               : QStringLiteral("Paste Queue keyboard listening is ready.");
}

QString unavailableMessage(MacPermissionWorkflow workflow)
{
    // The second text names more than Paste Queue because the other listening features hang on the
    // same permission.
    return workflow == MacPermissionWorkflow::PasteIntoApps
               ? QStringLiteral("Paste into other apps needs paste permission.")
               : QStringLiteral(
                     "Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste Queue.");
}

QString MacPermissionWorkflowReadiness::statusMessage() const
{
    return isReady() ? readyMessage(workflow) : unavailableMessage(workflow);
}

MacPermissionReadinessSnapshot MacPermissionReadinessSnapshot::unknown()
{
    // The empty date tells a snapshot that was never checked from a check that found both kinds
    // Unknown.
    return {MacPermissionsSnapshot::unknown(), std::nullopt, {}};
}

QList<MacPermissionState> MacPermissionReadinessSnapshot::rows() const
{
    // Looked up by kind instead of copied from the list, so the rows keep their order even though
    // the checker lists Accessibility first.
    return {permissions.state(MacPermissionKind::InputMonitoring), permissions.state(MacPermissionKind::Accessibility)};
}

MacPermissionWorkflowReadiness MacPermissionReadinessSnapshot::readiness(MacPermissionWorkflow workflow) const
{
    return {workflow, permissions.state(requiredPermission(workflow))};
}

MacPermissionWorkflowReadiness MacPermissionReadinessSnapshot::pasteReadiness() const
{
    return readiness(MacPermissionWorkflow::PasteIntoApps);
}

MacPermissionWorkflowReadiness MacPermissionReadinessSnapshot::pasteQueueReadiness() const
{
    return readiness(MacPermissionWorkflow::PasteQueue);
}

QString MacPermissionReadinessSnapshot::summary() const
{
    // Only one need is shown at a time. With both permissions missing the text is the Input
    // Monitoring one; once that is granted, the next call names the paste permission.
    if (!permissions.state(MacPermissionKind::InputMonitoring).isEnabled())
        return pasteQueueReadiness().statusMessage();
    if (permissions.state(MacPermissionKind::Accessibility).isEnabled())
        return QStringLiteral("Tovarine permissions are ready.");
    return pasteReadiness().statusMessage();
}

MacPermissionRecoveryGuidance MacPermissionRecoveryGuidance::make(QString settingsAppName, QString accessibilityPath,
                                                                  std::optional<QString> inputMonitoringPath,
                                                                  QString privacyPath)
{
    MacPermissionRecoveryGuidance guidance;
    guidance.settingsAppName = std::move(settingsAppName);
    guidance.accessibilityPath = std::move(accessibilityPath);
    // The fallback copies privacyPath and must stay above the line that moves it away, or the
    // field could end up empty. A path that is given but empty is kept as it is.
    guidance.inputMonitoringPath = inputMonitoringPath ? std::move(*inputMonitoringPath) : privacyPath;
    guidance.privacyPath = std::move(privacyPath);
    return guidance;
}

MacPermissionRecoveryGuidance MacPermissionRecoveryGuidance::guidance(int osMajorVersion)
{
    // The version is ignored, so each argument gives equal guidance.
    Q_UNUSED(osMajorVersion)
    return make(QStringLiteral("X11 session"), QStringLiteral("an X11 session whose display server offers XTEST"),
                QStringLiteral("an X11 session whose display server offers RECORD"),
                QStringLiteral("an X11 session whose display server offers XTEST and RECORD (Wayland offers neither)"));
}

const MacPermissionRecoveryGuidance& MacPermissionRecoveryGuidance::current()
{
    // The 0 is arbitrary, as guidance() does not read it. Initialisation of a local static is
    // thread-safe, so the first call may come from any thread.
    static const MacPermissionRecoveryGuidance session = guidance(0);
    return session;
}

} // namespace tovarine
