#pragma once

#include "platform/PermissionChecker.h"
#include "platform/PermissionSettingsHandoff.h"

#include <QList>

namespace tovarine::test {

/// Stores what `refreshReadiness` finds; counts the checks.
class FakeReadinessService final : public PermissionReadinessServicing {
public:
    PermissionReadinessSnapshot current = PermissionReadinessSnapshot::unknown();
    PermissionReadinessSnapshot found = PermissionReadinessSnapshot::unknown();
    int refreshes = 0;

    PermissionReadinessSnapshot currentReadiness() const override { return current; }
    PermissionReadinessSnapshot refreshReadiness() override
    {
        ++refreshes;
        current = found;
        return current;
    }
    PermissionGrantStatus refreshStatus(PermissionKind kind) override
    {
        // Asking about one kind runs the full refresh: it adds one to `refreshes` and replaces the
        // whole snapshot.
        return refreshReadiness().permissions.state(kind).status;
    }
};

/// Answers as told and records the kinds asked for.
class FakeSettingsOpener final : public PermissionSettingsOpening {
public:
    bool opens = false;
    QList<PermissionKind> requests;

    bool openSettings(PermissionKind kind) override
    {
        // Recorded before answering, so a refused request is listed too.
        requests.append(kind);
        return opens;
    }
};

} // namespace tovarine::test
