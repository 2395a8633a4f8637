#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace tovarine {

class LineLimitedLabel;

/// The banner the studio shows when a paste failed for want of the paste permission:
/// a warning sign, the message (wrapped onto at most three lines), then the ways out:
/// "Copy Instead" and "Open Settings" when their actions are given, and recheck and
/// dismiss buttons. It holds no state; each button runs its action once per press, on
/// the main thread. Its accessible name is the message.
class PermissionRecoveryBanner final : public QWidget {
    Q_OBJECT

public:
    /// `openSettings` and `copyInstead` may be empty: their buttons are then absent
    /// (here no settings pane grants the permission, so the studio often has none).
    PermissionRecoveryBanner(const QString& message, std::function<void()> openSettings, std::function<void()> recheck,
                             std::function<void()> dismiss, std::function<void()> copyInstead = {},
                             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& symbol, const QString& text, const QString& help,
                           std::function<void()> action);
};

} // namespace tovarine
