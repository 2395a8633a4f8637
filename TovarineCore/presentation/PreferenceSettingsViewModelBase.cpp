/*
 * Runs the save and the display of a settings change as two steps, the second only after the first
 * succeeds.
 */
#include "presentation/PreferenceSettingsViewModelBase.h"

#include "diagnostics/PrivacyLogger.h"
#include "presentation/Published.h"

namespace tovarine {

void PreferenceSettingsViewModelBase::setMessage(const std::optional<QString>& message)
{
    publish(this, m_message, message, &PreferenceSettingsViewModelBase::messageChanged);
}

bool PreferenceSettingsViewModelBase::saveThenPublish(const std::function<void()>& save,
                                                      const std::function<void()>& show)
{
    try {
        save();
    } catch (const std::exception& error) {
        setMessage(PrivacyLogger::safeDiagnosticDescription(error));
        return false;
    }
    // Called outside the try block, so an exception from `show` would not become a message but
    // reach the caller.
    show();
    setMessage(std::nullopt);
    return true;
}

} // namespace tovarine
