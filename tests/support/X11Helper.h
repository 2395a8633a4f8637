#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Another X client for tests labelled x11, run from the helper program. Every
// wait here keeps this process's event loop turning: the toolkit serves our own
// clipboard content from the main thread, so a blocking wait would starve the
// helper reading it.
namespace tovarine::test {

/// A format and its bytes, in the order offered.
using ClipboardContent = QList<QPair<QString, QByteArray>>;

/// Types `keys` (keysym names, "shift+" before one for Shift, "down+" or "up+" for its
/// press or its release alone) from a helper process, one after another without pause,
/// as a user's keyboard does; turns the event loop until the helper says the server
/// took them all. False when it did not. With `paceMs`, one key every `paceMs` ms,
/// each held down half of that, as a steady typist's keys come.
bool typeAsAnotherClient(const QStringList& keys, std::optional<int> paceMs = std::nullopt);
/// As `typeAsAnotherClient`, returning at once: `done` runs at a turn of the event loop
/// once the helper ended, told whether the server took every key.
void typeAsAnotherClientThen(const QStringList& keys, std::function<void(bool typed)> done);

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

/// A helper process that reads the clipboard's text again and again, a pause after
/// each read, as a clipboard tool polling it does, until this object goes away.
class ClipboardPoller final {
public:
    /// Starts the helper and waits for its first read (`polling()` says whether it came).
    explicit ClipboardPoller(int pauseMs);
    ~ClipboardPoller();

    ClipboardPoller(const ClipboardPoller&) = delete;
    ClipboardPoller& operator=(const ClipboardPoller&) = delete;

    bool polling() const { return m_polling; }

private:
    QProcess m_process;
    bool m_polling = false;
};

/// What a helper reading the clipboard saw.
struct ClipboardReading {
    QStringList formats;
    /// The requested format's bytes; empty when none was requested.
    QByteArray data;
};

/// Reads the clipboard through a helper process; no value when the helper failed.
std::optional<ClipboardReading> readClipboard(const QString& format = {});

/// Reads one target of the clipboard through a helper process with plain Xlib, so
/// the bytes come as the owner sent them; no value when refused or the helper failed.
std::optional<QByteArray> readTarget(const QString& target);

/// Another application in a helper process, built with plain Xlib as toolkits
/// build theirs: a hidden client leader, a top-level window naming it, and a
/// hidden window that owns the clipboard for its copies. Ends with this object.
class HelperApplication final {
public:
    /// What the clipboard owner window names of its application.
    enum class OwnerNames { Leader, Process, Nothing };

    struct Options {
        QString windowClass = QStringLiteral("TovarineHelperApp");
        QString title = QStringLiteral("Helper application");
        /// Extra UTF8_STRING properties of the top-level window, such as "_GTK_APPLICATION_ID".
        QList<QPair<QString, QString>> properties;
        OwnerNames ownerNames = OwnerNames::Leader;
        /// Without a top-level window the application is only a clipboard owner.
        bool window = true;
    };

    /// Starts the helper and waits until its window is shown (`started()` says whether it got there).
    explicit HelperApplication(const Options& options);
    ~HelperApplication();

    HelperApplication(const HelperApplication&) = delete;
    HelperApplication& operator=(const HelperApplication&) = delete;

    bool started() const { return m_started; }
    /// The top-level window; 0 without one.
    quintptr windowId() const { return m_windowId; }
    qint64 processId() const { return m_process.processId(); }

    /// How a command waits for the helper to have done it.
    enum class Wait {
        /// Turning this process's event loop: the toolkit here hears of a copy as it comes.
        TurningEvents,
        /// Blocked: the toolkit here hears of the copy at the next turn of the event loop
        /// only, while the display already names its owner, as when a notice is handled late.
        /// Only while the helper's copy reads nothing of ours.
        Blocked,
    };

    /// Takes the clipboard with each target holding its bytes; true once done.
    bool copy(const ClipboardContent& content, Wait wait = Wait::TurningEvents);

    /// As `copy`, from the same window at the time the last copy took the clipboard, as
    /// an owner that passes a stored event time does: a new copy that window and time
    /// do not tell from the last one.
    bool copyAgain(const ClipboardContent& content, Wait wait = Wait::TurningEvents);

    /// A copy of one target sent incrementally, as a slow or lying owner sends it.
    struct Offer {
        QString target = QStringLiteral("UTF8_STRING");
        /// The bytes sent, all "x".
        qint64 size = 0;
        qint64 chunkBytes = 1;
        int intervalMs = 0;
        /// What the owner announces before the first chunk.
        quint32 announcedBytes = 0;
        /// False: requests of the target go unanswered.
        bool answers = true;
    };
    /// Takes the clipboard with `offer`; true once done.
    bool offer(const Offer& offer);
    /// True once a reader was given a target of the current copy other than TARGETS
    /// (an offer's once its transfer began); false when none was within `timeoutMs`.
    bool awaitRead(int timeoutMs);
    /// Copies the texts `prefix`0 … `prefix`<count - 1> as UTF8_STRING, one each
    /// `intervalMs` at the soonest and each once the one before was read (or 2 s
    /// went by), answering readers in between; true once all are done. The event
    /// loop turns without pause meanwhile, as an application's would.
    bool burst(int count, int intervalMs, const QString& prefix);

private:
    bool command(const QByteArray& line, int timeoutMs, Wait wait = Wait::TurningEvents);

    QProcess m_process;
    bool m_started = false;
    quintptr m_windowId = 0;
};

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
