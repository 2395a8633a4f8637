#pragma once

#include <QString>

#include <functional>

// Starting the application when the user logs in: the session's autostart entry
// "com.hollbeck.tovarine.desktop" stands for the login item.
namespace tovarine {

enum class StartAtLoginStatus {
    Enabled,
    Disabled,
    /// Never reported here: no session asks the user to approve an entry.
    RequiresApproval,
    Unavailable,
    /// An entry of ours the session cannot start.
    MissingLoginItem,
};

class StartAtLoginManaging {
public:
    virtual ~StartAtLoginManaging() = default;

    /// Reads the current state; never throws.
    virtual StartAtLoginStatus status() const = 0;
    /// Registers (true) or removes (false) the login item. Throws
    /// `PrivacySafeError` when the change cannot be made; nothing changed then.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool supportsModernLoginItems() const = 0;
};

/// The autostart entry in `folder`, naming `executable` (an absolute path).
/// Status: unsupported gives `Unavailable`; no entry, or one the session skips
/// ("Hidden=true", "X-GNOME-Autostart-enabled=false"), `Disabled`; an unreadable
/// or invalid entry, or one whose program is missing, `MissingLoginItem`; else
/// `Enabled`. Switching on writes the entry anew (atomically, 0600); switching
/// off removes any entry of ours, a broken one included, so the session stops
/// trying it at every login.
class AutostartStartAtLoginManager final : public StartAtLoginManaging {
public:
    static constexpr char kEntryFileName[] = "com.hollbeck.tovarine.desktop";

    /// Defaults: supported, the session's autostart folder, this process's program.
    AutostartStartAtLoginManager();
    AutostartStartAtLoginManager(std::function<bool()> supportsModernLoginItems, QString folder, QString executable);

    StartAtLoginStatus status() const override;
    /// Unsupported: invalidState "start-at-login-unavailable". A failed write:
    /// platformFailed "write-autostart-entry"; a failed removal: platformFailed
    /// "remove-autostart-entry".
    void setEnabled(bool enabled) override;
    bool supportsModernLoginItems() const override;

    QString entryPath() const;

private:
    std::function<bool()> m_supportsModernLoginItems;
    QString m_folder;
    QString m_executable;
};

} // namespace tovarine
