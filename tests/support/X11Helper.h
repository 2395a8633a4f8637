#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Another X client for tests labelled x11, run from the helper program. Every
// wait here keeps this process's event loop turning: the toolkit serves our own
// clipboard content from the main thread, so a blocking wait would starve the
// helper reading it.
namespace tovarine::test {

/// A format and its bytes, in the order offered.
using ClipboardContent = QList<QPair<QString, QByteArray>>;

/// A helper process that owns the clipboard until this object goes away.
class ClipboardOwner final {
public:
    /// Starts the helper and waits until it owns the clipboard (`owns()` says
    /// whether it got there). With `stopAnswering` it then never answers a request.
    explicit ClipboardOwner(const ClipboardContent& content, bool stopAnswering = false);
    ~ClipboardOwner();

    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owns() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

/// What a helper reading the clipboard saw.
struct ClipboardReading {
    QStringList formats;
    /// The requested format's bytes; empty when none was requested.
    QByteArray data;
};

/// Reads the clipboard through a helper process; no value when the helper failed.
std::optional<ClipboardReading> readClipboard(const QString& format = {});

/// A helper process that holds grabs of one key on the root window until this
/// object goes away, as another application holding a global shortcut would.
class KeyGrabHolder final {
public:
    /// `keysym` is an X keysym name ("v"); each entry of `modifierSets` one grab
    /// ("ctrl+alt", "ctrl+alt+numlock"). `holds()` says whether every grab succeeded.
    KeyGrabHolder(const QString& keysym, const QStringList& modifierSets);
    ~KeyGrabHolder();

    KeyGrabHolder(const KeyGrabHolder&) = delete;
    KeyGrabHolder& operator=(const KeyGrabHolder&) = delete;

    bool holds() const { return m_holds; }

private:
    QProcess m_process;
    bool m_holds = false;
};

/// Locks or unlocks Num Lock on the test display; false when the helper failed.
bool setNumLock(bool on);

/// A helper process showing a window that drags `content` away when the pointer is
/// pressed and moved in it, as another application's drag would, until this object
/// goes away.
class HelperDragSource final {
public:
    /// Asks for the window at `topLeft` and waits until it is shown; `ready()` says
    /// whether it got there.
    HelperDragSource(const ClipboardContent& content, QPoint topLeft);
    ~HelperDragSource();

    HelperDragSource(const HelperDragSource&) = delete;
    HelperDragSource& operator=(const HelperDragSource&) = delete;

    bool ready() const { return m_ready; }
    /// The window's centre on the screen, where a drag can start.
    QPoint centre() const { return m_centre; }
    /// Whether the helper reported the end of a drag (keeps the event loop turning).
    bool waitForDropped(int timeoutMs);

private:
    QProcess m_process;
    bool m_ready = false;
    QPoint m_centre;
};

} // namespace tovarine::test
