#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/X11KeyboardHold.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace tovarine::hostkit {

namespace {

/// How long the recording thread may take to see the hold's marker, within the hold's
/// deadline. An upper bound: it normally arrives within milliseconds.
constexpr qint64 kMarkerTimeoutMs = 2000;

/// The modifiers a replayed key is typed with, as indexes of the modifier map:
/// Shift, Control, Mod1 (Alt), Mod4 (Super), Mod5 (AltGr). The locks keep their state.
constexpr std::array<int, 5> kReplayedModifiers = {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex,
                                                   Mod5MapIndex};

/// A keycode without any symbol: its press tells the hold's place in the recorded
/// stream and types nothing anywhere. 0 when every keycode has a symbol.
unsigned int unusedKeycode(Display* display)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKeycode = 0;
    const x11::XPtr<KeySym> symbols(XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKeycode));
    if (!symbols)
        return 0;
    for (int keycode = last; keycode >= first; --keycode) {
        bool unused = true;
        for (int column = 0; column < perKeycode; ++column)
            unused = unused && symbols.get()[(keycode - first) * perKeycode + column] == NoSymbol;
        if (unused)
            return unsigned(keycode);
    }
    return 0;
}

x11::X11KeyboardHold* g_liveHold = nullptr;

} // namespace

namespace x11 {

X11KeyboardHold::X11KeyboardHold(DisplayPtr display, unsigned int marker)
    : m_display(std::move(display))
    , m_root(DefaultRootWindow(m_display.get()))
    , m_marker(marker)
    , m_backSpaceKeycode(XKeysymToKeycode(m_display.get(), XK_BackSpace))
{
    const ModifierKeymapPtr map(XGetModifierMapping(m_display.get()));
    const KeyCode numLock = XKeysymToKeycode(m_display.get(), XK_Num_Lock);
    m_lockBits = LockMask;
    if (map) {
        for (int index = 0; index < 8; ++index) {
            for (int slot = 0; slot < map->max_keypermod; ++slot) {
                const KeyCode keycode = map->modifiermap[index * map->max_keypermod + slot];
                if (keycode == 0)
                    continue;
                m_modifierKeycodes.append(keycode);
                m_modifierBit.insert(keycode, 1u << index);
                if (keycode == numLock)
                    m_lockBits |= 1u << index;
                if (m_firstModifierKeycode[index] == 0)
                    m_firstModifierKeycode[index] = keycode;
            }
        }
    }
}

X11KeyboardHold::~X11KeyboardHold()
{
    if (g_liveHold == this)
        g_liveHold = nullptr;
    release();
    if (m_keeper.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_keeper.join();
    }
}

template <class Work> auto X11KeyboardHold::onOwnThread(Work work)
{
    std::optional<decltype(work())> answer;
    std::function<void()> job = [&answer, &work] { answer.emplace(work()); };
    std::unique_lock lock(m_mutex);
    m_work = &job;
    m_wake.notify_all();
    m_workDone.wait(lock, [this] { return m_work == nullptr; });
    return std::move(*answer);
}

bool X11KeyboardHold::grab()
{
    if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_toolkitConnection = x11->connection();
    m_keeper = std::thread(&X11KeyboardHold::keep, this);
    return onOwnThread([this] { return grabOnOwnThread(); });
}

bool X11KeyboardHold::grabOnOwnThread()
{
    Display* display = m_display.get();
    if (XGrabKeyboard(display, m_root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
        m_ended = true;
        return false;
    }
    m_deadline = Clock::now() + deadline;
    m_grabbed = true;
    m_target = firstCardinal(readProperty(display, m_root, atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1));
    m_targetIsActive = m_target != 0;
    if (!m_targetIsActive) {
        Window focus = None;
        int revertTo = 0;
        XGetInputFocus(display, &focus, &revertTo);
        m_target = focus == PointerRoot ? None : focus;
    }
    if (m_target != None) {
        // Read in order with the keys, its going tells which keys were typed after it went.
        X11ErrorTrap trap(display);
        XSelectInput(display, m_target, StructureNotifyMask | FocusChangeMask);
        if (trap.failed())
            m_targetLeftAt = 0;
    }
    return true;
}

bool X11KeyboardHold::placeInRecording(RecordedPresses& recorded)
{
    const bool marked = onOwnThread([this] {
        if (m_ended)
            return false;
        Display* display = m_display.get();
        XTestFakeKeyEvent(display, m_marker, True, CurrentTime);
        XTestFakeKeyEvent(display, m_marker, False, CurrentTime);
        XSync(display, False);
        return true;
    });
    if (!marked)
        return false;
    const auto left = timeLeft();
    const std::optional<QList<RecordedPress>> presses =
        recorded.await(int(std::clamp<qint64>(left.count(), 0, kMarkerTimeoutMs)));
    return onOwnThread([this, &presses] {
        if (m_ended)
            return false;
        const qsizetype heldBeforeMarker = readHeldKeys();
        if (!presses || heldBeforeMarker < 0 || heldBeforeMarker > presses->size())
            return false;
        m_before = presses->first(presses->size() - heldBeforeMarker);
        return true;
    });
}

HeldKeys X11KeyboardHold::release()
{
    if (!m_keeper.joinable()) {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        return m_outcome;
    }
    return onOwnThread([this] {
        if (!m_ended)
            end(false);
        return m_outcome;
    });
}

std::chrono::milliseconds X11KeyboardHold::timeLeft() const
{
    const std::lock_guard lock(m_mutex);
    if (m_ended)
        return std::chrono::milliseconds(0);
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()));
}

void X11KeyboardHold::renew()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_deadline = Clock::now() + deadline;
    }
    m_wake.notify_all();
}

QList<KeyDown> X11KeyboardHold::keysBeforeHold() const
{
    QList<KeyDown> keys;
    for (const RecordedPress& press : m_before) {
        if (press.key)
            keys.append(*press.key);
    }
    return keys;
}

bool X11KeyboardHold::refusedPosts() const
{
    const std::lock_guard lock(m_mutex);
    return m_refused;
}

void X11KeyboardHold::retypeKeysBeforeHold()
{
    const std::lock_guard lock(m_mutex);
    m_retype = true;
    m_backSpacesSinceRetype = 0;
}

std::optional<bool> X11KeyboardHold::post(const QList<FakeKey>& keys)
{
    return onOwnThread([this, &keys]() -> std::optional<bool> {
        if (m_ended) {
            m_refused = m_refused || m_endedAtLimit;
            return std::nullopt;
        }
        Display* display = m_display.get();
        X11ErrorTrap trap(display);
        XGrabServer(display);
        XUngrabKeyboard(display, CurrentTime);
        // The keys held so far are read before the modifiers posted now change: each keeps
        // only the modifiers the user held.
        XSync(display, False);
        readHeldKeys();
        bool sent = true;
        for (const FakeKey& key : keys) {
            sent = XTestFakeKeyEvent(display, key.keycode, key.press ? True : False, CurrentTime) != 0 && sent;
            if (key.press && key.keycode == m_backSpaceKeycode)
                ++m_backSpacesSinceRetype;
            const unsigned int bit = m_modifierBit.value(KeyCode(key.keycode));
            m_postedModifiers = key.press ? m_postedModifiers | bit : m_postedModifiers & ~bit;
        }
        const bool grabbed =
            XGrabKeyboard(display, m_root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        XUngrabServer(display);
        return !trap.failed() && sent && grabbed;
    });
}

void X11KeyboardHold::end(bool atLimit)
{
    m_ended = true;
    m_endedAtLimit = atLimit;
    Display* display = m_display.get();
    // What the toolkit's connection sent is done before the keys go: a clip this process
    // served an application's paste reaches it before what was typed after the paste.
    // XCB connections take requests from any thread.
    if (m_toolkitConnection)
        std::free(xcb_get_input_focus_reply(m_toolkitConnection, xcb_get_input_focus(m_toolkitConnection), nullptr));
    X11ErrorTrap trap(display);
    // Nothing another client sends may come between the held keys, nor before them.
    XGrabServer(display);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    readHeldKeys();
    // Only the keys the caller's BackSpaces took come back: a deletion cut short by the
    // limit left the others in the window.
    QList<RecordedPress> retype;
    if (m_retype) {
        for (auto it = m_before.crbegin(); it != m_before.crend() && retype.size() < m_backSpacesSinceRetype; ++it) {
            if (it->key)
                retype.prepend(*it);
        }
    }
    const bool retyped = !retype.isEmpty();
    const qsizetype typedInTarget = m_targetLeftAt.value_or(m_held.size());
    m_outcome = retyped || typedInTarget > 0 ? targetState() : HeldKeys::Typed;
    // Typed before the caller was done, they may precede what it had still to type.
    if (atLimit && m_outcome == HeldKeys::Typed && (retyped || typedInTarget > 0))
        m_outcome = HeldKeys::TypedAtLimit;
    // The keys typed after the window went were typed into the one that had the keyboard
    // then; they go there whatever became of the ones before.
    const bool typed = m_outcome == HeldKeys::Typed || m_outcome == HeldKeys::TypedAtLimit;
    const qsizetype firstTyped = typed ? 0 : typedInTarget;
    if (typed || firstTyped < m_held.size()) {
        std::array<char, 32> down{};
        XQueryKeymap(display, down.data());
        // A lock or layout key pressed during the hold changed the keyboard at once: each
        // key is typed under the locks of its press, and the user's end state comes back after.
        XkbStateRec endState{};
        XkbGetState(display, XkbUseCoreKbd, &endState);
        m_replayLocks = endState.locked_mods & m_lockBits;
        m_replayGroup = endState.locked_group;
        if (typed) {
            for (const RecordedPress& press : std::as_const(retype))
                type(press.keycode, press.state, down);
        }
        for (qsizetype index = firstTyped; index < m_held.size(); ++index)
            type(m_held.at(index).first, m_held.at(index).second, down);
        lockAs((endState.locked_mods & m_lockBits) | XkbBuildCoreState(0, endState.locked_group));
    }
    m_held.clear();
    XUngrabServer(display);
    XSync(display, False);
}

HeldKeys X11KeyboardHold::targetState()
{
    if (m_target == None)
        return HeldKeys::Typed;
    Display* display = m_display.get();
    // A failed request answers 0 here: the trap of the caller takes its error.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, m_target, &attributes) == 0)
        return HeldKeys::DroppedWindowClosed;
    if (attributes.map_state != IsViewable)
        return HeldKeys::DroppedWindowLeftFront;
    if (m_targetIsActive &&
        firstCardinal(readProperty(display, m_root, atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1)) != m_target)
        return HeldKeys::DroppedWindowLeftFront;
    // The keys go where the focus is: in the window or one inside it.
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    while (focus != None && focus != PointerRoot && focus != m_root) {
        if (focus == m_target)
            return HeldKeys::Typed;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0)
            break;
        if (children)
            XFree(children);
        focus = parent;
    }
    return HeldKeys::DroppedWindowLeftFront;
}

qsizetype X11KeyboardHold::readHeldKeys()
{
    Display* display = m_display.get();
    qsizetype beforeMarker = -1;
    qsizetype presses = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (!m_targetLeftAt && targetLeft(event))
            m_targetLeftAt = m_held.size();
        if (event.type != KeyPress)
            continue;
        if (event.xkey.keycode == m_marker) {
            if (beforeMarker < 0)
                beforeMarker = presses;
            continue;
        }
        ++presses;
        if (!m_modifierKeycodes.contains(KeyCode(event.xkey.keycode)))
            m_held.append({event.xkey.keycode, event.xkey.state & ~m_postedModifiers});
    }
    return beforeMarker;
}

bool X11KeyboardHold::targetLeft(const XEvent& event) const
{
    switch (event.type) {
    case DestroyNotify:
        return event.xdestroywindow.window == m_target;
    case UnmapNotify:
        return event.xunmap.window == m_target;
    case FocusOut:
        // The hold's own grabs move no focus; a move within the window keeps the keys there.
        return event.xfocus.window == m_target && event.xfocus.mode == NotifyWhileGrabbed &&
               event.xfocus.detail != NotifyInferior;
    default:
        return false;
    }
}

void X11KeyboardHold::type(unsigned int keycode, unsigned int state, std::array<char, 32>& down)
{
    Display* display = m_display.get();
    const auto isDown = [&down](unsigned int key) { return key < 256 && (down[key / 8] >> (key % 8) & 1) != 0; };
    // A modifier the user still holds stays as it is: letting it go would change the keys they type on.
    QList<KeyCode> modifiers;
    for (const int index : kReplayedModifiers) {
        if ((state & (1u << index)) != 0 && m_firstModifierKeycode[index] != 0 &&
            !isDown(m_firstModifierKeycode[index]))
            modifiers.append(m_firstModifierKeycode[index]);
    }
    lockAs(state);
    for (const KeyCode modifier : std::as_const(modifiers))
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    // The key still down (its press held, its release not yet typed): the server takes a
    // second press of a key down as nothing, and the key would be lost. Let go first; the
    // user's own release then finds it up and is dropped.
    if (isDown(keycode)) {
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        down[keycode / 8] = char(down[keycode / 8] & ~(1 << (keycode % 8)));
    }
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
}

void X11KeyboardHold::lockAs(unsigned int state)
{
    Display* display = m_display.get();
    const unsigned int locks = state & m_lockBits;
    if (locks != m_replayLocks)
        XkbLockModifiers(display, XkbUseCoreKbd, m_lockBits, locks);
    const unsigned int group = XkbGroupForCoreState(state);
    if (group != m_replayGroup)
        XkbLockGroup(display, XkbUseCoreKbd, group);
    m_replayLocks = locks;
    m_replayGroup = group;
}

void X11KeyboardHold::keep()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_work) {
            (*m_work)();
            m_work = nullptr;
            m_workDone.notify_all();
        } else if (m_grabbed && !m_ended) {
            // A renewal moves the deadline on while this waits: only the deadline as it stands ends the hold.
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && !m_work && !m_ended &&
                Clock::now() >= m_deadline)
                end(true);
        } else {
            m_wake.wait(lock);
        }
    }
}

} // namespace x11

bool x11::postPastHold(const QList<FakeKey>& keys, bool* sent)
{
    // A hold lives on the main thread only; posters on other threads type as any client does.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || !g_liveHold)
        return false;
    // Once its deadline let the held keys go, keys posted for its owner would land after
    // them, in text the owner meant to precede them: none is posted.
    const std::optional<bool> posted = g_liveHold->post(keys);
    if (!posted && !g_liveHold->refusedPosts())
        return false;
    *sent = posted.value_or(false);
    return true;
}

std::unique_ptr<KeyboardHold> holdKeyboard(KeyboardHoldFailure* failure)
{
    *failure = KeyboardHoldFailure::Unavailable;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    x11::DisplayPtr display = x11::openDisplay(x11::qtDisplayName());
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!display || !XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        return nullptr;
    *failure = KeyboardHoldFailure::Refused;
    const unsigned int marker = unusedKeycode(display.get());
    const std::shared_ptr<x11::RecordedPresses> recorded = x11::handlingMonitorPresses();
    if (recorded && marker == 0)
        return nullptr;
    if (recorded)
        recorded->arm(marker);
    auto hold = std::make_unique<x11::X11KeyboardHold>(std::move(display), marker);
    if (!hold->grab()) {
        if (recorded)
            recorded->disarm();
        return nullptr;
    }
    // A hold that cannot tell which keys came before it ends at once, letting any it held go.
    if (recorded && !hold->placeInRecording(*recorded))
        return nullptr;
    g_liveHold = hold.get();
    return hold;
}

} // namespace tovarine::hostkit
