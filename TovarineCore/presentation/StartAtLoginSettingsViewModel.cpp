/*
 * Keeps a status and one line of user text in step with the start-at-login manager. The status
 * shown is read back from the manager, both on refresh and after a switch attempt, so it reflects
 * what the system reports and not what was asked for. The one exception is a system without
 * support, where the switch sets Unavailable itself. The text is then derived from that status,
 * which is why the status has to be set first.
 */
#include "presentation/StartAtLoginSettingsViewModel.h"

#include "identity/AppBrand.h"
#include "presentation/Published.h"

namespace tovarine {

namespace {

QString unavailableText()
{
    return QStringLiteral("Start at Login is unavailable on this system. Open ") + AppBrand::name() +
           QStringLiteral(" manually after you log in.");
}

} // namespace

StartAtLoginSettingsViewModel::StartAtLoginSettingsViewModel(StartAtLoginManaging& manager, PrivacyLogger logger,
                                                             QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_logger(std::move(logger))
{
    // Replaces the Disabled initializer with the real status, since setEnabled decides from
    // m_status before it asks the manager.
    refresh();
}

QString StartAtLoginSettingsViewModel::statusMessage(StartAtLoginStatus status, bool supportsModernLoginItems)
{
    // Missing support outranks the status: even Enabled yields the unavailable text here.
    if (!supportsModernLoginItems)
        return unavailableText();
    switch (status) {
    case StartAtLoginStatus::Enabled:
        return AppBrand::name() + QStringLiteral(" is set to start automatically when you log in.");
    case StartAtLoginStatus::Disabled:
        return AppBrand::name() + QStringLiteral(" will only run after you open it.");
    case StartAtLoginStatus::RequiresApproval:
        return QStringLiteral("Approve ") + AppBrand::name() +
               QStringLiteral(" in your desktop's startup settings to finish enabling Start at Login.");
    // Leaves the switch to share the final return, which also answers a value outside the
    // enumerators.
    case StartAtLoginStatus::Unavailable:
        break;
    case StartAtLoginStatus::MissingLoginItem:
        return QStringLiteral("Turn on Start at Login to add ") + AppBrand::name() +
               QStringLiteral(" to your session's autostart applications.");
    }
    return unavailableText();
}

QString StartAtLoginSettingsViewModel::changeMessage(StartAtLoginStatus status)
{
    switch (status) {
    case StartAtLoginStatus::Enabled:
        return AppBrand::name() + QStringLiteral(" will start automatically when you log in.");
    case StartAtLoginStatus::Disabled:
        return AppBrand::name() + QStringLiteral(" will not start automatically at login.");
    case StartAtLoginStatus::RequiresApproval:
    case StartAtLoginStatus::Unavailable:
    case StartAtLoginStatus::MissingLoginItem:
        break;
    }
    // Passing true is right because setEnabled has already turned away systems without support. A
    // switch-on that ends in RequiresApproval therefore gets the "Approve" line, not a claim of
    // success.
    return statusMessage(status, true);
}

void StartAtLoginSettingsViewModel::refresh()
{
    setStatus(m_manager.status());
    setMessage(statusMessage(m_status, m_manager.supportsModernLoginItems()));
}

void StartAtLoginSettingsViewModel::setEnabled(bool enabled)
{
    if (!m_manager.supportsModernLoginItems()) {
        setStatus(StartAtLoginStatus::Unavailable);
        setMessage(unavailableText());
        return;
    }
    // This tests the last status read, not a fresh one. Once it is Unavailable, only refresh() can
    // lead out of it, so a switch attempt never reaches the manager before that.
    if (m_status == StartAtLoginStatus::Unavailable) {
        setMessage(unavailableText());
        return;
    }
    // A broken entry is still ours: switching off removes it, or the session
    // would keep trying it at every login.
    if (!enabled && m_status == StartAtLoginStatus::Disabled) {
        setMessage(statusMessage(m_status, true));
        return;
    }
    try {
        m_manager.setEnabled(enabled);
    } catch (const std::exception&) {
        m_logger.log(
            AppLogLevel::Error, AppLogCategory::Startup, QStringLiteral("update-start-at-login"),
            QStringLiteral("Updating Start at Login failed"),
            {{QStringLiteral("requestedState"), enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")}});
        // A failed change may have left either state behind, so the status is read again instead
        // of restoring the old one.
        setStatus(m_manager.status());
        setMessage(QStringLiteral("Could not update Start at Login."));
        return;
    }
    setStatus(m_manager.status());
    // Chosen from the status read back, not from `enabled`, so the text cannot contradict the
    // status just published.
    setMessage(changeMessage(m_status));
}

void StartAtLoginSettingsViewModel::setStatus(StartAtLoginStatus status)
{
    publish(this, m_status, status, &StartAtLoginSettingsViewModel::statusChanged);
}

void StartAtLoginSettingsViewModel::setMessage(const std::optional<QString>& message)
{
    publish(this, m_message, message, &StartAtLoginSettingsViewModel::messageChanged);
}

} // namespace tovarine
