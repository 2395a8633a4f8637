#pragma once

// Reads another client's CLIPBOARD content on an X connection of its own, for the
// Linux implementations only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tovarine::hostkit::x11 {

/// One request per conversion, answered on this reader's own connection, so a
/// read never waits on the toolkit's event handling. A conversion, incremental
/// or not, has one deadline for the whole transfer: `Timing::transferTime` plus
/// the time its expected size takes at `Timing::minimumBytesPerSecond`. No
/// conversion takes more than its `maximumBytes` from the owner: a larger
/// answer, or an incremental transfer announcing or sending more, is given up.
/// Use from one thread at a time; `cancel` from any.
class SelectionReader final {
public:
    struct Timing {
        std::chrono::milliseconds transferTime;
        qint64 minimumBytesPerSecond;
    };

    /// What the owner answered: no type when it refused the target.
    struct Answer {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };

    /// Why a conversion gave no answer.
    enum class Failure {
        /// Nothing came back within the deadline (or the reader was cancelled).
        Unanswered,
        /// The transfer began but did not end within its deadline.
        TooSlow,
        /// The owner announced or sent more than the conversion takes.
        TooLarge,
    };

    struct Result {
        Answer answer;
        std::optional<Failure> failure;
    };

    /// Opens its own connection to `displayName` (empty: `$DISPLAY`); `isOpen` says whether it could.
    SelectionReader(const QString& displayName, Timing timing);
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool isOpen() const { return m_connection != nullptr; }

    /// The atom named `name`, created when missing; asked of the server once per name.
    xcb_atom_t atom(const QByteArray& name);
    /// The names of `atoms` in order, unknown ones empty; those not asked before
    /// are asked together, in one round trip.
    QList<QByteArray> atomNames(const QList<xcb_atom_t>& atoms);

    /// Who holds CLIPBOARD and which of the server's announcements on this connection
    /// made it the owner: one copy's mark, the same for every notice of that copy and
    /// another for each taking of the selection, even by the same window at the same time.
    struct Ownership {
        xcb_window_t owner = XCB_WINDOW_NONE;
        quint64 announcement = 0;
        friend bool operator==(const Ownership&, const Ownership&) = default;
    };
    /// The current owner and the announcement that made it, as the server told this
    /// connection; none when nobody owns it or the announcement is not known (none since
    /// this reader opened, or a server without XFixes).
    std::optional<Ownership> ownership();

    /// The CLIPBOARD content converted to `target`, at most `maximumBytes` of it.
    Result convert(xcb_atom_t target, qint64 maximumBytes);

    /// Ends the conversion under way and every later one at once, as unanswered. Any thread.
    void cancel();

private:
    struct ConnectionClose {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };

    struct EventFree {
        void operator()(xcb_generic_event_t* event) const { std::free(event); }
    };
    using EventPtr = std::unique_ptr<xcb_generic_event_t, EventFree>;

    /// The next event on this connection that `wanted` accepts, dropping the others;
    /// null once `deadline` passed, the connection broke or the reader was cancelled.
    template <class Wanted> EventPtr awaitEvent(Wanted wanted, const QDeadlineTimer& deadline);
    void dropQueuedEvents();
    /// Keeps what an ownership announcement tells; other events are left alone.
    void noteOwnership(const xcb_generic_event_t& event);
    /// The deadline of a transfer that began at `started` and is expected to carry `bytes`.
    QDeadlineTimer transferDeadline(const QElapsedTimer& started, qint64 bytes) const;
    Result readIncrementally(quint32 announcedBytes, qint64 maximumBytes, const QElapsedTimer& started);
    /// A fresh requestor window, so an abandoned transfer's late writes land nowhere we read.
    void replaceWindow();

    std::unique_ptr<xcb_connection_t, ConnectionClose> m_connection;
    Timing m_timing;
    /// Readable once cancelled, and from then on.
    int m_cancelled = -1;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
    /// The XFixes selection notice's event code; 0 without the extension.
    quint8 m_ownershipEvent = 0;
    /// The last announced owner of CLIPBOARD (none when it has none).
    std::optional<Ownership> m_announced;
    /// The server's announcements of CLIPBOARD owners heard so far.
    quint64 m_announcements = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
};

} // namespace tovarine::hostkit::x11
