#pragma once

// Reads another client's CLIPBOARD content on an X connection of its own, for the
// Linux implementations only.

#include <QByteArray>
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
/// read never waits on the toolkit's event handling. Each answer (each chunk of
/// an incremental transfer) is awaited at most `answerTimeout`; no conversion
/// ever takes more than `maximumBytes` from the owner: a larger answer, or an
/// incremental transfer announcing more, is refused. Use from one thread.
class SelectionReader final {
public:
    /// What the owner answered: no type when it refused the target or the answer was too large.
    struct Answer {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };

    /// Opens its own connection to `displayName` (empty: `$DISPLAY`); `isOpen` says whether it could.
    SelectionReader(const QString& displayName, std::chrono::milliseconds answerTimeout, qint64 maximumBytes);
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool isOpen() const { return m_connection != nullptr; }

    /// The atom named `name`, created when missing; asked of the server once per name.
    xcb_atom_t atom(const QByteArray& name);
    /// The names of `atoms` in order, unknown ones empty; those not asked before
    /// are asked together, in one round trip.
    QList<QByteArray> atomNames(const QList<xcb_atom_t>& atoms);

    /// The CLIPBOARD content converted to `target`; no value when the owner did not answer in time.
    std::optional<Answer> convert(xcb_atom_t target);

private:
    struct ConnectionClose {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };

    struct EventFree {
        void operator()(xcb_generic_event_t* event) const { std::free(event); }
    };
    using EventPtr = std::unique_ptr<xcb_generic_event_t, EventFree>;

    /// The next event on this connection that `wanted` accepts, dropping the others;
    /// null once the answer timeout passed or the connection broke.
    template <class Wanted> EventPtr awaitEvent(Wanted wanted);
    void dropQueuedEvents();
    std::optional<Answer> readIncrementally(quint32 announcedBytes);
    /// A fresh requestor window, so an abandoned transfer's late writes land nowhere we read.
    void replaceWindow();

    std::unique_ptr<xcb_connection_t, ConnectionClose> m_connection;
    std::chrono::milliseconds m_answerTimeout;
    qint64 m_maximumBytes;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
};

} // namespace tovarine::hostkit::x11
