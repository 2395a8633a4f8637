/*
 * Gives permissions, their statuses and the workflows that depend on them their stored names and
 * user-facing texts, and derives from a snapshot what the user can do now. Each workflow maps to a
 * single required permission; a readiness pairs the workflow with that permission's state, and the
 * messages and summary follow from the pair. Lookups go through `PermissionsSnapshot::state`,
 * which answers even for a kind the snapshot lacks. The code here changes no stored state; its
 * shared lists and guidance are built once, on first use.
 */
#include "platform/PermissionTypes.h"

#include "foundation/RawValue.h"

namespace tovarine {

namespace {

// One table serves writing, parsing and listing the kinds, so a new kind needs an entry here as
// well as in the enum. The texts are the raw values: changing one means text written earlier no
// longer matches when it is read back.
const RawValueEntry<PermissionKind> kKinds[] = {
    {PermissionKind::InputMonitoring, "inputMonitoring"},
    {PermissionKind::Accessibility, "accessibility"},
};

const RawValueEntry<PermissionGrantStatus> kStatuses[] = {
    {PermissionGrantStatus::Enabled, "enabled"},
    {PermissionGrantStatus::NotEnabled, "notEnabled"},
    {PermissionGrantStatus::Unknown, "unknown"},
};

const RawValueEntry<PermissionWorkflow> kWorkflows[] = {
    {PermissionWorkflow::PasteIntoApps, "pasteIntoApps"},
    {PermissionWorkflow::PasteQueue, "pasteQueue"},
};

} // namespace

QString rawValue(PermissionKind kind)
{
    return rawValueIn(kKinds, kind);
}

std::optional<PermissionKind> permissionKindFromRawValue(QStringView text)
{
    // Text that matches no entry has to be expected here, hence the optional result; callers
    // decide what an unrecognised name means.
    return fromRawValueIn(kKinds, text);
}

const QList<PermissionKind>& allMacPermissionKinds()
{
    static const QList<PermissionKind> cases = casesIn(kKinds);
    return cases;
}

// A two-way choice: a kind other than Input Monitoring gets the Accessibility text. The icon and
// usage texts below choose the same way, so a third kind would need a branch in each of them.
QString title(PermissionKind kind)
{
    return kind == PermissionKind::InputMonitoring ? QStringLiteral("Input Monitoring")
                                                   : QStringLiteral("Accessibility");
}

QString systemImage(PermissionKind kind)
{
    return kind == PermissionKind::InputMonitoring ? QStringLiteral("keyboard") : QStringLiteral("figure");
}

QString usageDescription(PermissionKind kind)
{
    return kind == PermissionKind::InputMonitoring
               ? QStringLiteral(
                     "Used to hear paste shortcuts and text expansion triggers while you work in other apps.")
               : QStringLiteral("Used to paste into other apps.");
}

QString rawValue(PermissionGrantStatus status)
{
    return rawValueIn(kStatuses, status);
}

std::optional<PermissionGrantStatus> permissionGrantStatusFromRawValue(QStringView text)
{
    return fromRawValueIn(kStatuses, text);
}

QString label(PermissionGrantStatus status)
{
    // There is no default on purpose of coverage: a compiler that checks enum switches can then
    // point out a status without a label.
    switch (status) {
    case PermissionGrantStatus::Enabled:
        return QStringLiteral("Enabled");
    case PermissionGrantStatus::NotEnabled:
        return QStringLiteral("Not Enabled");
    case PermissionGrantStatus::Unknown:
        return QStringLiteral("Unknown");
    }
    // Reached only by a value that none of the cases names; the label is then a null string.
    return {};
}

QString systemImage(PermissionGrantStatus status)
{
    switch (status) {
    case PermissionGrantStatus::Enabled:
        return QStringLiteral("checkmark.circle");
    case PermissionGrantStatus::NotEnabled:
        return QStringLiteral("exclamationmark.circle");
    case PermissionGrantStatus::Unknown:
        return QStringLiteral("questionmark.circle");
    }
    return {};
}

// Lists both kinds explicitly. `state` would answer `Unknown` for an empty list too, but code that
// walks `permissions` itself finds two entries this way.
PermissionsSnapshot PermissionsSnapshot::unknown()
{
    return {{{PermissionKind::InputMonitoring, PermissionGrantStatus::Unknown},
             {PermissionKind::Accessibility, PermissionGrantStatus::Unknown}}};
}

// The first entry wins if a kind is listed twice, and a missing kind reads as `Unknown`. Callers
// can therefore ask for a kind without checking that it is there, and the order of the list does
// not matter.
PermissionState PermissionsSnapshot::state(PermissionKind kind) const
{
    for (const PermissionState& entry : permissions) {
        if (entry.kind == kind)
            return entry;
    }
    return {kind, PermissionGrantStatus::Unknown};
}

bool PermissionsSnapshot::allRequiredPermissionsEnabled() const
{
    return state(PermissionKind::InputMonitoring).isEnabled() && state(PermissionKind::Accessibility).isEnabled();
}

QString rawValue(PermissionWorkflow workflow)
{
    return rawValueIn(kWorkflows, workflow);
}

std::optional<PermissionWorkflow> permissionWorkflowFromRawValue(QStringView text)
{
    return fromRawValueIn(kWorkflows, text);
}

const QList<PermissionWorkflow>& allMacPermissionWorkflows()
{
    static const QList<PermissionWorkflow> cases = casesIn(kWorkflows);
    return cases;
}

QString title(PermissionWorkflow workflow)
{
    return workflow == PermissionWorkflow::PasteIntoApps ? QStringLiteral("Paste into other apps")
                                                         : QStringLiteral("Paste Queue");
}

// The single place that ties a workflow to its permission; `readiness` relies on it. The message
// functions below have to agree with it, since their texts name the permission that is needed.
PermissionKind requiredPermission(PermissionWorkflow workflow)
{
    return workflow == PermissionWorkflow::PasteIntoApps ? PermissionKind::Accessibility
                                                         : PermissionKind::InputMonitoring;
}

QString readyMessage(PermissionWorkflow workflow)
{
    return workflow == PermissionWorkflow::PasteIntoApps ? QStringLiteral("Paste into other apps is ready.")
                                                         : QStringLiteral("Paste Queue keyboard listening is ready.");
}

// The second text speaks of more than Paste Queue because the same permission also serves paste
// shortcuts and text expansion, and `summary` shows it as the message for Input Monitoring as a
// whole.
QString unavailableMessage(PermissionWorkflow workflow)
{
    return workflow == PermissionWorkflow::PasteIntoApps
               ? QStringLiteral("Paste into other apps needs paste permission.")
               : QStringLiteral(
                     "Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste Queue.");
}

QString PermissionWorkflowReadiness::statusMessage() const
{
    return isReady() ? readyMessage(workflow) : unavailableMessage(workflow);
}

// No check has happened yet, so there is no time and no revocation. A first refresh compared
// against this reports none either, since nothing in it is `Enabled`.
PermissionReadinessSnapshot PermissionReadinessSnapshot::unknown()
{
    return {PermissionsSnapshot::unknown(), std::nullopt, {}};
}

// Gives two rows in a fixed order whatever the snapshot holds: the checker stores Accessibility
// first, yet Input Monitoring is still the first row, and a missing kind shows as `Unknown`.
QList<PermissionState> PermissionReadinessSnapshot::rows() const
{
    return {permissions.state(PermissionKind::InputMonitoring), permissions.state(PermissionKind::Accessibility)};
}

// The required permission is looked up here, so a readiness cannot pair a workflow with the wrong
// permission's state.
PermissionWorkflowReadiness PermissionReadinessSnapshot::readiness(PermissionWorkflow workflow) const
{
    return {workflow, permissions.state(requiredPermission(workflow))};
}

PermissionWorkflowReadiness PermissionReadinessSnapshot::pasteReadiness() const
{
    return readiness(PermissionWorkflow::PasteIntoApps);
}

PermissionWorkflowReadiness PermissionReadinessSnapshot::pasteQueueReadiness() const
{
    return readiness(PermissionWorkflow::PasteQueue);
}

// Reports one problem at a time, Input Monitoring first. With both permissions missing, the user
// sees the Input Monitoring text; once that is granted, the paste text; and the ready text only
// when both are enabled.
QString PermissionReadinessSnapshot::summary() const
{
    if (!permissions.state(PermissionKind::InputMonitoring).isEnabled())
        return pasteQueueReadiness().statusMessage();
    if (permissions.state(PermissionKind::Accessibility).isEnabled())
        return QStringLiteral("Tovarine permissions are ready.");
    return pasteReadiness().statusMessage();
}

// Without a path of its own, Input Monitoring falls back to the general privacy path.
PermissionRecoveryGuidance PermissionRecoveryGuidance::make(QString settingsAppName, QString accessibilityPath,
                                                            std::optional<QString> inputMonitoringPath,
                                                            QString privacyPath)
{
    PermissionRecoveryGuidance guidance;
    guidance.settingsAppName = std::move(settingsAppName);
    guidance.accessibilityPath = std::move(accessibilityPath);
    // Must stay ahead of the next line: the fallback copies `privacyPath`, which is moved from
    // there.
    guidance.inputMonitoringPath = inputMonitoringPath ? std::move(*inputMonitoringPath) : privacyPath;
    guidance.privacyPath = std::move(privacyPath);
    return guidance;
}

// The version has no influence here. The values are phrases that describe the session needed, not
// menu paths, so text built around them has to read well with a phrase.
PermissionRecoveryGuidance PermissionRecoveryGuidance::guidance(int osMajorVersion)
{
    Q_UNUSED(osMajorVersion)
    return make(QStringLiteral("X11 session"), QStringLiteral("an X11 session whose display server offers XTEST"),
                QStringLiteral("an X11 session whose display server offers RECORD"),
                QStringLiteral("an X11 session whose display server offers XTEST and RECORD (Wayland offers neither)"));
}

const PermissionRecoveryGuidance& PermissionRecoveryGuidance::current()
{
    // The 0 is a filler for the ignored version. The static is initialised once even if several
    // threads call at the same time, and the reference stays valid until the program exits.
    static const PermissionRecoveryGuidance session = guidance(0);
    return session;
}

} // namespace tovarine
