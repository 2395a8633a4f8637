#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "presentation/StartAtLoginManager.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tovarine {

/// The Start at Login switch of the General pane and of onboarding: mirrors the
/// manager's status with one line for the user and carries out the switch. The
/// status is always published before the message. Main thread only; nothing
/// throws.
class StartAtLoginSettingsViewModel final : public QObject {
    Q_OBJECT

public:
    /// Reads the status at once. The manager is held, not owned.
    StartAtLoginSettingsViewModel(StartAtLoginManaging& manager, PrivacyLogger logger, QObject* parent = nullptr);

    StartAtLoginStatus status() const { return m_status; }
    const std::optional<QString>& message() const { return m_message; }
    StartAtLoginManaging& manager() const { return m_manager; }

    /// Reads the status and its message again.
    void refresh();
    /// Switching off while nothing of ours is registered only rewrites the
    /// message; anything else asks the manager. A failed change is logged
    /// ("update-start-at-login") and shows "Could not update Start at Login.".
    void setEnabled(bool enabled);

    static QString statusMessage(StartAtLoginStatus status, bool supportsModernLoginItems);
    /// The line after a change that succeeded.
    static QString changeMessage(StartAtLoginStatus status);

Q_SIGNALS:
    void statusChanged();
    void messageChanged();

private:
    void setStatus(StartAtLoginStatus status);
    void setMessage(const std::optional<QString>& message);

    StartAtLoginManaging& m_manager;
    const PrivacyLogger m_logger;
    StartAtLoginStatus m_status = StartAtLoginStatus::Disabled;
    std::optional<QString> m_message;
};

} // namespace tovarine
