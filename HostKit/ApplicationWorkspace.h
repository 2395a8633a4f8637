#pragma once

#include "HostKit/ObserverList.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine::hostkit {

/// An application as the window manager shows it, held through one of its
/// top-level windows: the handle keeps that window and never follows the
/// application to another. Main thread only.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    /// The desktop-file id (with ".desktop") of the installed entry the window
    /// claims (`_GTK_APPLICATION_ID`, then `_KDE_NET_WM_DESKTOP_FILE`), else of the
    /// entry that matches its class, by name or by its "StartupWMClass"; else the
    /// class itself. This process's windows give this application's own
    /// identifier. No value when the window claims no installed entry and names no class.
    virtual std::optional<QString> identifier() const = 0;
    /// The desktop entry's name, else the window's class, else the window's name.
    virtual std::optional<QString> localizedName() const = 0;
    /// The class part of the window's `WM_CLASS`; empty when it has none.
    virtual QString windowClass() const = 0;
    /// The window's own name (its title); empty when it has none.
    virtual QString windowName() const = 0;
    /// The process showing the window on this machine, as the X server tells of its
    /// client (else as the window names it); 0 when none is known, as for a window of
    /// another machine.
    virtual qint64 processIdentifier() const = 0;
    /// Whether the desktop entry of `identifier()` lists it among terminal emulators.
    virtual bool hasTerminalEntry() const { return false; }
    virtual quintptr windowId() const = 0;

    /// True once the window is gone or its process has ended. Asks the server.
    virtual bool isTerminated() const = 0;
    /// True while the window is the active window. Asks the server.
    virtual bool isActive() const = 0;
    /// Asks the window manager to activate the window, as a user action would.
    /// False when the request could not be sent (the window is gone, no server).
    virtual bool activate() = 0;
};

using RunningApplicationPtr = std::shared_ptr<RunningApplication>;

/// The frontmost application, its changes and the running applications. Main
/// thread only.
///
/// Not a QObject: HostKit is linked into the framework and into tests alike, and
/// a meta-object would then exist twice in one process.
class ApplicationWorkspace {
public:
    using ActivationObserver = std::function<void(const RunningApplicationPtr&)>;

    virtual ~ApplicationWorkspace() = default;

    /// The application of the active window; none when no window is active.
    virtual RunningApplicationPtr frontmostApplication() = 0;
    /// Whether the window manager names the active window, so that the frontmost
    /// application and the notices follow the keyboard. Asks the server.
    virtual bool namesActiveWindow() { return false; }
    /// The application whose copy the clipboard holds: the top-level window of the
    /// owner's application, found through the owner window's client leader, else
    /// its process (`_NET_WM_PID`), else the X client that made it; that
    /// application's active window when it has several. None when nobody owns the
    /// clipboard or no managed window of the owner's application is found.
    virtual RunningApplicationPtr clipboardOwnerApplication() = 0;
    /// The application that made the clipboard's copy: the owner's application,
    /// else (the owner unresolved) the frontmost one; none when neither is found.
    virtual RunningApplicationPtr copyingApplication()
    {
        if (RunningApplicationPtr owner = clipboardOwnerApplication())
            return owner;
        return frontmostApplication();
    }
    /// One handle per managed top-level window whose identifier equals
    /// `identifier` exactly, in the window manager's order; empty when none.
    virtual QList<RunningApplicationPtr> runningApplications(const QString& identifier) = 0;

    /// Calls `observer` on the main thread, once per change, each time another
    /// window becomes the active one, until the returned token is removed.
    quint64 addActivationObserver(ActivationObserver observer) { return m_observers.add(std::move(observer)); }
    /// Unknown tokens (and 0) are ignored.
    void removeActivationObserver(quint64 token) { m_observers.remove(token); }

protected:
    void notifyActivation(const RunningApplicationPtr& application) { m_observers.notify(application); }

private:
    ObserverList<const RunningApplicationPtr&> m_observers;
};

/// The workspace of this process's display: EWMH over X11 when Qt runs on "xcb",
/// else one with no frontmost application, no running applications and no notices.
/// `ownIdentifier` is what this process's windows are called.
std::unique_ptr<ApplicationWorkspace> createApplicationWorkspace(const QString& ownIdentifier);

} // namespace tovarine::hostkit
