#pragma once

#include "platform/MacPermissionChecker.h"
#include "platform/MacPermissionSettingsHandoff.h"

#include <QList>

namespace tovarine::test {

/// Stores what `refreshReadiness` finds; counts the checks.
class FakeReadinessService final : public MacPermissionReadinessServicing {
public:
    MacPermissionReadinessSnapshot current = MacPermissionReadinessSnapshot::unknown();
    MacPermissionReadinessSnapshot found = MacPermissionReadinessSnapshot::unknown();
    int refreshes = 0;

    MacPermissionReadinessSnapshot currentReadiness() const override { return current; }
    MacPermissionReadinessSnapshot refreshReadiness() override
    {
        ++refreshes;
        current = found;
        return current;
    }
    MacPermissionGrantStatus refreshStatus(MacPermissionKind kind) override
    {
        return refreshReadiness().permissions.state(kind).status;
    }
};

/// Answers as told and records the kinds asked for.
class FakeSettingsOpener final : public MacPermissionSettingsOpening {
public:
    bool opens = false;
    QList<MacPermissionKind> requests;

    bool openSettings(MacPermissionKind kind) override
    {
        requests.append(kind);
        return opens;
    }
};

} // namespace tovarine::test
