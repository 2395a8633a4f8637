#pragma once

#include "platform/PermissionTypes.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace tovarine {

/// The row of one input permission: its status symbol, title and use, and on the
/// trailing side its status, with an action button when the permission is not
/// enabled and an action is given. The whole row reads as one accessible element
/// ("Input Monitoring, Not Enabled. Used to ..."). It keeps no state: the settings
/// pane and the onboarding sheet build a new row for every state they show.
class PermissionStatusRow final : public QWidget {
    Q_OBJECT

public:
    /// `action` may be empty: the row then has no button. The button's symbol is
    /// the shield for "Enable", the gear for any other title.
    PermissionStatusRow(const PermissionState& state, const QString& actionTitle, std::function<void()> action,
                        QWidget* parent = nullptr);

    /// The button, when the row has one.
    QPushButton* actionButton() const { return m_actionButton; }

    /// The symbol of a button titled `actionTitle`.
    static QString actionSymbol(const QString& actionTitle);

private:
    QPushButton* m_actionButton = nullptr;
};

/// What the session must offer for each permission, with the way back to Recheck:
/// shown by the Permissions pane and the onboarding sheet.
QString permissionSessionGuidance(const PermissionRecoveryGuidance& guidance);

} // namespace tovarine
