/*
 * Tells the window manager how to treat a window (workspaces, taskbar, stacking, owner, keyboard)
 * and reads focus changes from native events. The requests borrow Qt's own XCB connection and do
 * nothing without one or for a zero window id. Most look up their atoms and then where the window
 * stands: properties are written directly while it is unmapped, and client messages sent to its
 * root window carry what the window manager must do itself. Each request ends in a flush, because
 * XCB only buffers what it is given. Nothing is remembered between calls, so current state is read
 * back from the server.
 */
#include "HostKit/WindowHints.h"

#include <QGuiApplication>
#include <QList>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace tovarine::hostkit {

namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they are released with free,
// not delete.
struct CFree {
    void operator()(void* data) const { std::free(data); }
};
template <class T> using XcbReply = std::unique_ptr<T, CFree>;

// The desktop number that EWMH reserves for a window shown on every workspace.
constexpr quint32 allWorkspaces = 0xFFFFFFFF;
constexpr quint32 stateRemove = 0;
constexpr quint32 stateAdd = 1;
/// Requests from an application, as opposed to a pager.
constexpr quint32 fromApplication = 1;

// Waits for the server's answer. The 0 asks for the name to be created when it is unknown, so
// XCB_ATOM_NONE comes back only when the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// `window` is what the message is about, not where it goes: it is delivered to `root`. The meaning
// of the five values depends on `type`, and unused ones must be 0.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<quint32, 5>& data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof(message.data.data32));
    // The window manager is the client that selects these substructure events on the root, so this
    // mask is what gets the message to it.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The connection stays Qt's: callers must not disconnect it. Null when there is no application
// object or it does not run on X11.
xcb_connection_t* ownConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct WindowPlace {
    xcb_window_t root;
    /// Not yet mapped: its properties are still the application's to write.
    bool unmapped;
};

/// None for a window that is gone.
std::optional<WindowPlace> placeOf(xcb_connection_t* connection, xcb_window_t window)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // If the attributes could not be read, the window counts as mapped, so its properties are left
    // to the window manager.
    return WindowPlace{geometry->root, attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED};
}

/// The 32-bit items of `window`'s property `property` of `type`; empty when it has none.
QList<quint32> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // Asks for at most 1024 items of 32 bits, from the start of the property.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    // A property that is absent or of another type still gets a reply, so format and type are
    // checked before the data is read as 32-bit values.
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: two atoms take 8, and 8 / 4 gives 2 items. The list copies them,
    // since the reply is freed on return.
    return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

void keepOnAllWorkspacesOffTaskbar(quintptr windowId)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || windowId == 0)
        return;
    const auto window = xcb_window_t(windowId);
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE)
        return;

    const std::optional<WindowPlace> place = placeOf(connection, window);
    if (!place)
        return;
    // Only the mapped branch can clear these. For an unmapped window both stay true, so the
    // messages below follow the properties written here.
    bool askWorkspace = true;
    bool askSkips = true;
    if (place->unmapped) {
        // Read by the window manager when the window maps.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allWorkspaces);
        const std::array<xcb_atom_t, 2> skips{skipTaskbar, skipPager};
        // Appending keeps states that are already set, such as one written by `keepAbove`;
        // replacing would lose them.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 2, skips.data());
    } else {
        // Only what the window manager does not hold already: a window in its place is
        // left alone.
        const QList<quint32> workspace = cardinals(connection, window, desktop, XCB_ATOM_CARDINAL);
        const QList<quint32> states = cardinals(connection, window, state, XCB_ATOM_ATOM);
        // A missing property reads as an empty list, which differs from the one-item list, so the
        // workspace is asked for then too.
        askWorkspace = workspace != QList<quint32>{allWorkspaces};
        askSkips = !states.contains(skipTaskbar) || !states.contains(skipPager);
    }
    // A mapped window belongs to the window manager: ask it.
    if (askWorkspace)
        sendToRoot(connection, place->root, window, desktop, {allWorkspaces, fromApplication, 0, 0, 0});
    // One message can change two states, so both skips go together even when only one is missing;
    // adding a state already held changes nothing.
    if (askSkips)
        sendToRoot(connection, place->root, window, state, {stateAdd, skipTaskbar, skipPager, fromApplication, 0});
    xcb_flush(connection);
}

void keepAbove(quintptr windowId, bool above)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || windowId == 0)
        return;
    const auto window = xcb_window_t(windowId);
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t aboveState = atom(connection, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || aboveState == XCB_ATOM_NONE)
        return;
    const std::optional<WindowPlace> place = placeOf(connection, window);
    if (!place)
        return;
    if (place->unmapped) {
        // The states already asked for stay; the toolkit merges its own in the same way.
        QList<xcb_atom_t> atoms = cardinals(connection, window, state, XCB_ATOM_ATOM);
        // Removing first keeps a single copy however often this is called: {A, above} becomes {A,
        // above} again for `above` true, and {A} for false.
        atoms.removeAll(aboveState);
        if (above)
            atoms.append(aboveState);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, quint32(atoms.size()),
                            atoms.constData());
    } else {
        // The second state slot is 0, as only one state changes here; the source indication has to
        // stay in the fourth place.
        sendToRoot(connection, place->root, window, state,
                   {above ? stateAdd : stateRemove, aboveState, 0, fromApplication, 0});
    }
    xcb_flush(connection);
}

// Marks the window as transient for its owner, the hint window managers use to keep a dialog with
// its main window. The property is written whether or not the window is mapped, so no message is
// needed.
void standOn(quintptr windowId, quintptr ownerId)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || windowId == 0 || ownerId == 0)
        return;
    const auto owner = xcb_window_t(ownerId);
    // The window manager rereads the property at each change, even to the same value.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(windowId), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_flush(connection);
}

void askForKeyboard(quintptr windowId)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || windowId == 0)
        return;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    const std::optional<WindowPlace> place = placeOf(connection, xcb_window_t(windowId));
    if (active == XCB_ATOM_NONE || !place)
        return;
    // The time of the user's last input, as the window manager weighs a request against it.
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // The number travels in the pointer's own bits, so it is cast and never dereferenced. Without
    // a native interface it is 0.
    const auto userTime =
        quint32(reinterpret_cast<quintptr>(native ? native->nativeResourceForIntegration("appusertime") : nullptr));
    sendToRoot(connection, place->root, xcb_window_t(windowId), active, {fromApplication, userTime, 0, 0, 0});
    xcb_flush(connection);
}

// True when the window gains the keyboard, false when it loses it, and nothing for every event
// that says neither. Callers must keep nothing apart from false, or unrelated events would read as
// a loss of focus.
std::optional<bool> keyboardFocusChange(const QByteArray& eventType, const void* message, quintptr windowId)
{
    if (eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client. FocusIn is 9 and arrives as 0x89 when
    // sent that way; the mask makes both 9.
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return std::nullopt;
    // Both kinds share one layout.
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    if (focus->event != windowId)
        return std::nullopt;
    // A grab of the keyboard and its end move no focus; the pointer's details only
    // say where the pointer is.
    if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
        return std::nullopt;
    switch (focus->detail) {
    case XCB_NOTIFY_DETAIL_POINTER:
    case XCB_NOTIFY_DETAIL_POINTER_ROOT:
    case XCB_NOTIFY_DETAIL_NONE:
    // Focus moved between this window and one inside it, so it never left the window as a whole.
    case XCB_NOTIFY_DETAIL_INFERIOR:
        return std::nullopt;
    default:
        return type == XCB_FOCUS_IN;
    }
}

} // namespace tovarine::hostkit
