// Qt's headers go before the X headers, whose macros they cannot stand.
#include <QDeadlineTimer>
#include <QFile>

#include "HostKit/linux/X11SelectionReader.h"

#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovarine::hostkit::x11 {

namespace {

// The libxcb calls here return replies allocated with malloc, so the deleter is std::free. It is a
// function pointer and has to be given at construction, which `reply` does.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a reply. Null, which libxcb returns for an error or a lost connection, is
// fine: the callers test for it.
template <class T> Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

// Copies the value out, so the bytes outlive the reply. The length counts bytes whatever the
// property's format is.
QByteArray propertyBytes(xcb_get_property_reply_t* property)
{
    return QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                      xcb_get_property_value_length(property));
}

} // namespace

// The order matters: the root and the atoms come first, because the window is created under the
// root and the ownership notices are asked for by the CLIPBOARD atom. On a failed connection
// `m_connection` is left null and nothing else is set up.
SelectionReader::SelectionReader(const QString& displayName, Timing timing)
    : m_timing(timing)
    , m_cancelled(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    const QByteArray name = QFile::encodeName(displayName);
    int screenNumber = 0;
    // `xcb_connect` returns an object even when it fails, so only the error check below tells.
    // Resetting then disconnects, which also frees a failed connection.
    m_connection.reset(xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber));
    if (xcb_connection_has_error(m_connection.get())) {
        m_connection.reset();
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
    // The display name picks the screen: ":0.1" gives screenNumber 1, so one step leads to the
    // second root.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_clipboard = atom("CLIPBOARD");
    m_property = atom("TOVARINE_SELECTION");
    m_incremental = atom("INCR");
    replaceWindow();
    // The server announces each taking of the selection: what tells a copy from a
    // second notice of the same one.
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(m_connection.get(), &xcb_xfixes_id);
    if (fixes && fixes->present) {
        xcb_connection_t* connection = m_connection.get();
        // XFixes wants its version negotiated before any other of its requests, so the selection
        // notices are asked for only after this reply.
        const auto version = reply(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        if (version) {
            // The server assigns extension event codes when it runs, so the code is the
            // extension's first event plus the notice's offset. It stays 0 unless the version was
            // answered, and 0 turns ownership tracking off.
            m_ownershipEvent = quint8(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            // The last two masks report an owner that goes away with its window or its connection,
            // so that a vanished owner is not kept as the current one.
            xcb_xfixes_select_selection_input(connection, m_root, m_clipboard,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            xcb_flush(connection);
        }
    }
}

SelectionReader::~SelectionReader()
{
    if (m_cancelled >= 0)
        ::close(m_cancelled);
}

// Touches nothing but the descriptor, which is set once in the constructor, so it needs no lock.
// No code reads the counter back, so `awaitEvent` finds it readable in every later wait too.
void SelectionReader::cancel()
{
    const quint64 one = 1;
    if (m_cancelled >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_cancelled, &one, sizeof one);
}

xcb_atom_t SelectionReader::atom(const QByteArray& name)
{
    if (const auto known = m_atoms.constFind(name); known != m_atoms.cend())
        return *known;
    xcb_connection_t* connection = m_connection.get();
    const auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
    // A failed request gives XCB_ATOM_NONE and is not remembered, so the next call asks the server
    // again.
    const xcb_atom_t value = answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (value != XCB_ATOM_NONE) {
        m_atoms.insert(name, value);
        m_names.insert(value, name);
    }
    return value;
}

// All requests go out before the first reply is awaited, which is what makes it one round trip.
// Repeats are asked once but answered each time: for unknown atoms A, B, A two requests are sent
// and three names returned.
QList<QByteArray> SelectionReader::atomNames(const QList<xcb_atom_t>& atoms)
{
    xcb_connection_t* connection = m_connection.get();
    QList<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (xcb_atom_t value : atoms) {
        if (value != XCB_ATOM_NONE && !m_names.contains(value) &&
            std::none_of(asked.cbegin(), asked.cend(), [value](const auto& entry) { return entry.first == value; }))
            asked.append({value, xcb_get_atom_name(connection, value)});
    }
    for (const auto& [value, cookie] : asked) {
        const auto answer = reply(xcb_get_atom_name_reply(connection, cookie, nullptr));
        if (!answer)
            continue;
        const QByteArray name(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
        m_names.insert(value, name);
        m_atoms.insert(name, value);
    }
    QList<QByteArray> names;
    names.reserve(atoms.size());
    for (xcb_atom_t value : atoms)
        names.append(m_names.value(value));
    return names;
}

std::optional<SelectionReader::Ownership> SelectionReader::ownership()
{
    if (m_ownershipEvent == 0)
        return std::nullopt;
    xcb_connection_t* connection = m_connection.get();
    const auto owner =
        reply(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_clipboard), nullptr));
    // Every announcement made before the server answered came before the answer.
    dropQueuedEvents();
    // The owner just asked for must be the one last announced. Otherwise the mark would belong to
    // another owner's copy, so none is given.
    if (!owner || owner->owner == XCB_WINDOW_NONE || !m_announced || m_announced->owner != owner->owner)
        return std::nullopt;
    return m_announced;
}

// Asks the owner to write the content into a property of our window, waits for its notice, then
// reads and deletes the property. A refusal returns an empty answer without a failure, so callers
// must look at the type as well.
SelectionReader::Result SelectionReader::convert(xcb_atom_t target, qint64 maximumBytes)
{
    xcb_connection_t* connection = m_connection.get();
    QElapsedTimer started;
    started.start();
    dropQueuedEvents();
    xcb_convert_selection(connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const xcb_window_t window = m_window;
    const xcb_atom_t clipboard = m_clipboard;
    const EventPtr event = awaitEvent(
        [window, clipboard, target](const xcb_generic_event_t& any) {
            // The top bit marks events sent by another client, as an owner's answer is, so it is
            // masked off before comparing.
            if ((any.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& notice = reinterpret_cast<const xcb_selection_notify_event_t&>(any);
            return notice.requestor == window && notice.selection == clipboard && notice.target == target;
        },
        transferDeadline(started, 0));
    if (!event) {
        replaceWindow();
        return {{}, Failure::Unanswered};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE)
        return {};

    // The length is asked in units of four bytes, with one to spare so that an excess shows. For a
    // maximum of 10 this is 3 units, or 12 bytes: an answer of 11 arrives whole and fails the
    // length test, one of 13 leaves bytes_after at 1.
    const quint32 longs = quint32(std::min<qint64>(maximumBytes / 4 + 1, UINT32_MAX));
    const auto property = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
        nullptr));
    if (!property || property->type == XCB_ATOM_NONE)
        return {};
    if (property->bytes_after > 0 || xcb_get_property_value_length(property.get()) > maximumBytes) {
        // Left in place when not all of it was read.
        xcb_delete_property(connection, m_window, m_property);
        xcb_flush(connection);
        return {{}, Failure::TooLarge};
    }
    if (property->type == m_incremental) {
        // Reading the announcement deleted it, which tells the owner to send the first chunk.
        const QByteArray hint = propertyBytes(property.get());
        // Stays 0 when the hint is malformed. The transfer then goes on with no expected size, and
        // the limit is checked chunk by chunk.
        quint32 announced = 0;
        if (property->format == 32 && hint.size() >= 4)
            std::memcpy(&announced, hint.constData(), sizeof announced);
        return readIncrementally(announced, maximumBytes, started);
    }
    return {{property->type, propertyBytes(property.get())}, std::nullopt};
}

// Each round waits for a new property value, reads and deletes it, and appends it, until an empty
// one ends the transfer. `started` is the conversion's own start, so time spent waiting for the
// first notice counts too.
SelectionReader::Result SelectionReader::readIncrementally(quint32 announcedBytes, qint64 maximumBytes,
                                                           const QElapsedTimer& started)
{
    if (qint64(announcedBytes) > maximumBytes) {
        replaceWindow();
        return {{}, Failure::TooLarge};
    }
    xcb_connection_t* connection = m_connection.get();
    const xcb_window_t window = m_window;
    const xcb_atom_t name = m_property;
    Answer answer;
    // Must stay after the check above, which keeps the owner's number from reserving more than
    // `maximumBytes`.
    answer.bytes.reserve(qsizetype(announcedBytes));
    const quint32 longs = quint32(std::min<qint64>(maximumBytes / 4 + 1, UINT32_MAX));
    for (;;) {
        // The announcement is only a hint: the deadline grows with what actually came.
        const EventPtr event = awaitEvent(
            [window, name](const xcb_generic_event_t& any) {
                if ((any.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&>(any);
                // Our own deletions raise property notices as well. Only a new value means there
                // is a chunk to read.
                return notice.window == window && notice.atom == name && notice.state == XCB_PROPERTY_NEW_VALUE;
            },
            transferDeadline(started, std::max<qint64>(announcedBytes, answer.bytes.size())));
        if (!event) {
            replaceWindow();
            return {{}, Failure::TooSlow};
        }
        // Deleting what was read asks the owner for the next chunk.
        const auto chunk = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
        if (!chunk) {
            replaceWindow();
            return {{}, Failure::Unanswered};
        }
        // An owner that writes a chunk in several appends makes a notice of each, and the
        // first read took them all: a later notice finds no property, which ends nothing.
        if (chunk->type == XCB_ATOM_NONE)
            continue;
        // The limit is on the total: with a maximum of 100 and 80 bytes held, a chunk of 30 ends
        // the transfer.
        if (chunk->bytes_after > 0 || answer.bytes.size() + xcb_get_property_value_length(chunk.get()) > maximumBytes) {
            replaceWindow();
            return {{}, Failure::TooLarge};
        }
        if (xcb_get_property_value_length(chunk.get()) == 0) {
            // Only an empty property of the transfer's own type ends it.
            if (answer.type != XCB_ATOM_NONE && chunk->type != answer.type)
                continue;
            // When no chunk came before it, the empty property is the only source of the type, so
            // an empty content still has one.
            answer.type = chunk->type;
            return {std::move(answer), std::nullopt};
        }
        answer.type = chunk->type;
        answer.bytes.append(propertyBytes(chunk.get()));
    }
}

// With a transferTime of 2000 ms and 1000000 bytes per second, 500000 bytes allow 2500 ms; 700 ms
// after the start, 1800 are left. The rate is raised to at least 1 to avoid dividing by zero.
QDeadlineTimer SelectionReader::transferDeadline(const QElapsedTimer& started, qint64 bytes) const
{
    const qint64 allowedMs =
        m_timing.transferTime.count() + bytes * 1000 / std::max<qint64>(1, m_timing.minimumBytesPerSecond);
    // Clamped because a QDeadlineTimer made from -1 never expires.
    return QDeadlineTimer(std::max<qint64>(0, allowedMs - started.elapsed()));
}

template <class Wanted>
SelectionReader::EventPtr SelectionReader::awaitEvent(Wanted wanted, const QDeadlineTimer& deadline)
{
    xcb_connection_t* connection = m_connection.get();
    for (;;) {
        // The queue is emptied before polling: libxcb may have read events in along with a reply,
        // and the socket would not wake for those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            EventPtr owned(event);
            noteOwnership(*owned);
            if (wanted(*owned))
                return owned;
        }
        if (xcb_connection_has_error(connection))
            return nullptr;
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return nullptr;
        // poll ignores a negative descriptor, so a missing eventfd only means that cancelling has
        // no effect.
        pollfd fds[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {m_cancelled, POLLIN, 0}};
        // Waits at most a second at a time, which also keeps the value within int. A timeout or an
        // interrupting signal just goes round again, and the deadline decides.
        if (poll(fds, 2, int(std::min<qint64>(remaining, 1000))) < 0 && errno != EINTR)
            return nullptr;
        if ((fds[1].revents & POLLIN) != 0)
            return nullptr;
    }
}

// Takes what has arrived without waiting for more, noting ownership before each event is freed.
void SelectionReader::dropQueuedEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        noteOwnership(*event);
        std::free(event);
    }
}

// Both places that take events off the connection call this, so no announcement is lost while a
// conversion waits for something else.
void SelectionReader::noteOwnership(const xcb_generic_event_t& event)
{
    // X errors come through the same queue with response type 0, so without the first test they
    // would pass for notices when XFixes is missing.
    if (m_ownershipEvent == 0 || (event.response_type & 0x7f) != m_ownershipEvent)
        return;
    const auto& notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notice.selection != m_clipboard)
        return;
    // Counted, not told by window and time: an owner that passes a stored event time takes
    // the clipboard again with the window and time of its last copy.
    ++m_announcements;
    if (notice.owner == XCB_WINDOW_NONE)
        m_announced.reset();
    else
        m_announced = Ownership{notice.owner, m_announcements};
}

void SelectionReader::replaceWindow()
{
    xcb_connection_t* connection = m_connection.get();
    if (m_window != XCB_WINDOW_NONE)
        xcb_destroy_window(connection, m_window);
    m_window = xcb_generate_id(connection);
    // Without this mask the server sends no property notices, and an incremental transfer would
    // wait until its deadline.
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
}

} // namespace tovarine::hostkit::x11
