#pragma once

#include "HostKit/ApplicationWorkspace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tovarine::test {

/// An application whose answers the test sets; it counts activation requests.
class FakeRunningApplication final : public hostkit::RunningApplication {
public:
    explicit FakeRunningApplication(std::optional<QString> identifier, std::optional<QString> name = std::nullopt,
                                    qint64 processIdentifier = 0);

    std::optional<QString> identifier() const override { return m_identifier; }
    std::optional<QString> localizedName() const override { return m_name; }
    QString windowClass() const override { return m_identifier.value_or(QString()); }
    QString windowName() const override { return m_name.value_or(QString()); }
    qint64 processIdentifier() const override { return m_processIdentifier; }
    quintptr windowId() const override
    {
        return windowIdOverride != 0 ? windowIdOverride : reinterpret_cast<quintptr>(this);
    }
    bool isTerminated() const override { return terminated; }
    bool isActive() const override { return active; }
    bool activate() override;

    bool terminated = false;
    bool active = false;
    /// Whether `activate()` also makes it active.
    bool comesForwardWhenActivated = false;
    int activationRequests = 0;
    /// Non-zero: the window id it names, as when the server hands one on to a new client.
    quintptr windowIdOverride = 0;

private:
    std::optional<QString> m_identifier;
    std::optional<QString> m_name;
    qint64 m_processIdentifier = 0;
};

using FakeRunningApplicationPtr = std::shared_ptr<FakeRunningApplication>;

/// A workspace the test drives: it names the frontmost application the test set,
/// lists the applications the test added and records each lookup.
class FakeApplicationWorkspace final : public hostkit::ApplicationWorkspace {
public:
    hostkit::RunningApplicationPtr frontmostApplication() override { return frontmost; }
    bool namesActiveWindow() override { return namesActive; }
    hostkit::RunningApplicationPtr clipboardOwnerApplication() override { return clipboardOwner; }
    QList<hostkit::RunningApplicationPtr> runningApplications(const QString& identifier) override;

    /// Makes `application` frontmost and active (the former one inactive) and
    /// announces it, as a window manager's activation would.
    void activate(const FakeRunningApplicationPtr& application);

    hostkit::RunningApplicationPtr frontmost;
    hostkit::RunningApplicationPtr clipboardOwner;
    /// Whether it answers as a window manager that names the active window.
    bool namesActive = true;
    QList<FakeRunningApplicationPtr> running;
    /// Every identifier asked for through `runningApplications`, in order.
    QStringList lookups;
};

} // namespace tovarine::test
