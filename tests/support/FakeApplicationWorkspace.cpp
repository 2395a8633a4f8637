/*
 * Implements scripted applications and the workspace that lists and activates them. Activating
 * through the workspace updates both applications and notifies observers, while an application's
 * own `activate` changes only itself and leaves `frontmost` alone.
 */
#include "support/FakeApplicationWorkspace.h"

namespace tovarine::test {

FakeRunningApplication::FakeRunningApplication(std::optional<QString> identifier, std::optional<QString> name,
                                               qint64 processIdentifier)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_processIdentifier(processIdentifier)
{
}

// A live application reports success even when `comesForwardWhenActivated` is false and it stays
// inactive.
bool FakeRunningApplication::activate()
{
    ++activationRequests;
    if (comesForwardWhenActivated && !terminated)
        active = true;
    return !terminated;
}

QList<hostkit::RunningApplicationPtr> FakeApplicationWorkspace::runningApplications(const QString& identifier)
{
    lookups.append(identifier);
    QList<hostkit::RunningApplicationPtr> found;
    for (const FakeRunningApplicationPtr& application : std::as_const(running)) {
        if (application->identifier() == identifier)
            found.append(application);
    }
    return found;
}

void FakeApplicationWorkspace::activate(const FakeRunningApplicationPtr& application)
{
    // Cleared before the new flag is set, so activating the frontmost application again leaves it
    // active.
    if (auto* former = dynamic_cast<FakeRunningApplication*>(frontmost.get()))
        former->active = false;
    application->active = true;
    frontmost = application;
    // Announced last, so observers already see the new `frontmost`.
    notifyActivation(application);
}

} // namespace tovarine::test
