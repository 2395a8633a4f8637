#pragma once

#include "diagnostics/PrivacyLogger.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tovarine {

/// "{class=…,title=…,visible=…,key=…,main=…,level=…,canKey=…,canMain=…}", without a
/// space: the title's spaces are written "_". Key is holding the focus window;
/// nothing is ever main on Linux; level 25 is the stays-on-top flag, else 0.
QString windowAuditDescription(const QWidget& window);

/// The trail of focus diagnostics of the shell: silent unless the switch was on when
/// the process asked first. Main thread only.
class ShellFocusAudit final {
public:
    using FrontmostBundle = std::function<std::optional<QString>()>;

    ShellFocusAudit(bool enabled, PrivacyLogger logger, FrontmostBundle frontmostBundle);

    /// The process's trail: the switch read once, the process's focus-audit logger,
    /// the frontmost application of the display.
    static ShellFocusAudit& shared();

    bool isEnabled() const { return m_enabled; }

    void note(const QString& message) const;
    void appSnapshot(const QString& event) const;
    void windowEvent(const QString& event, const QWidget& window) const;
    void windowList(const QString& event) const;

private:
    QString frontmost() const;
    void write(const QString& message) const;

    bool m_enabled;
    PrivacyLogger m_logger;
    FrontmostBundle m_frontmostBundle;
};

} // namespace tovarine
