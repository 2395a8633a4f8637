#pragma once

#include "platform/PermissionTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tovarine {

class PermissionReadinessServicing;
class PermissionSettingsOpening;

/// The one model of the two input permissions: the latest readiness snapshot, a
/// status line, and the permission whose loss the user has not dismissed yet.
/// It checks again on request, hands a permission off to where it is granted and
/// words the guidance. Kinds the user dismissed or handed off are remembered for
/// the life of the process. Main thread only; nothing throws.
class PermissionsSettingsViewModel final : public QObject {
    Q_OBJECT

public:
    /// Checks nothing: shows `initial` and its summary. Both collaborators are
    /// held, not owned.
    PermissionsSettingsViewModel(PermissionReadinessServicing& readinessService,
                                 PermissionSettingsOpening& settingsOpener,
                                 PermissionReadinessSnapshot initial = PermissionReadinessSnapshot::unknown(),
                                 QObject* parent = nullptr);

    const PermissionReadinessSnapshot& readiness() const { return m_readiness; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<PermissionKind>& attentionKind() const { return m_attentionKind; }

    /// Checks again; a permission lost since the previous check is named in the
    /// message and, unless dismissed before, becomes the attention kind.
    void refresh();
    /// Checks again and shows the summary; a loss still sets the attention kind.
    void recheck();
    void dismissAttention();
    void openSystemSettings(PermissionKind kind);

    /// The time of the latest check in the user's locale and time zone.
    QString lastCheckedText() const;
    /// Only after Input Monitoring was handed off while it is still not enabled.
    std::optional<QString> inputMonitoringGuidance() const;

Q_SIGNALS:
    void readinessChanged();
    void messageChanged();
    void attentionKindChanged();
    /// Once per check, hand-off or dismissal that changed any of the three, after
    /// them all: for a view that draws them together.
    void statusChanged();

private:
    void check(bool namesRevocation);
    bool setReadiness(const PermissionReadinessSnapshot& readiness);
    bool setMessage(const std::optional<QString>& message);
    bool setAttentionKind(const std::optional<PermissionKind>& kind);
    void finishChange(bool changed);

    PermissionReadinessServicing& m_readinessService;
    PermissionSettingsOpening& m_settingsOpener;
    PermissionReadinessSnapshot m_readiness;
    std::optional<QString> m_message;
    std::optional<PermissionKind> m_attentionKind;
    QList<PermissionKind> m_dismissedAttentionKinds;
    QList<PermissionKind> m_attemptedPermissionKinds;
};

} // namespace tovarine
