#pragma once

#include "foundation/PrivacySafeError.h"
#include "presentation/StartAtLoginManager.h"

#include <QStringList>

#include <optional>

namespace tovarine::test {

/// A login-item manager with a status the test sets. A change records
/// "setEnabled(true|false)", then fails when told to, else leaves the status at
/// `statusAfterChange` (when set) or at what the change asked for.
class FakeStartAtLoginManager final : public StartAtLoginManaging {
public:
    StartAtLoginStatus current = StartAtLoginStatus::Disabled;
    bool supported = true;
    bool failsChange = false;
    std::optional<StartAtLoginStatus> statusAfterChange;
    QStringList calls;
    mutable int statusReads = 0;

    StartAtLoginStatus status() const override
    {
        ++statusReads;
        return current;
    }
    bool supportsModernLoginItems() const override { return supported; }
    void setEnabled(bool enabled) override
    {
        calls.append(enabled ? QStringLiteral("setEnabled(true)") : QStringLiteral("setEnabled(false)"));
        if (failsChange)
            throw PrivacySafeError::platformFailed(QStringLiteral("write-autostart-entry"));
        current = statusAfterChange.value_or(enabled ? StartAtLoginStatus::Enabled : StartAtLoginStatus::Disabled);
    }
};

} // namespace tovarine::test
