#include "HostKit/linux/X11ShortcutHold.h"

#include <QList>
#include <QSet>

#include "HostKit/HotKeyGrabber.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tovarine::hostkit::x11 {

namespace {

// The modifier bits a key event's state carries (Shift, Lock, Control, Mod1 to Mod5);
// the keyboard group and pointer buttons above them play no part.
constexpr unsigned int kModifierBits = 0xff;

} // namespace

struct ShortcutHold::Keys {
    struct Held {
        XKeyEvent key;
        /// A press of the shortcut: the keys after it are the next hold's.
        bool press = false;
        Clock::time_point readAt;
    };
    QList<Held> held;
    /// Keys pressed under the grab: the release of one pressed before it (the
    /// shortcut's modifiers) belongs to no key typed here.
    QSet<unsigned int> pressed;
};

ShortcutHold::ShortcutHold(const QString& displayName, unsigned long pressWindow, unsigned long pressType)
    : m_display(openDisplay(displayName))
    , m_pressWindow(pressWindow)
    , m_pressType(pressType)
    , m_keys(std::make_unique<Keys>())
{
    if (!m_display)
        return;
    Display* display = m_display.get();
    m_root = DefaultRootWindow(display);
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    // Raw events reach every client that asks, whoever holds the keyboard: the one
    // way to see the shortcut's key let go over another window.
    if (!XQueryExtension(display, "XInputExtension", &m_inputOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major * 10 + minor < 21)
        m_inputOpcode = 0;
    // A held key's repeats then come as presses alone. Otherwise each is a release and a
    // press of one time, which a tool typing the shortcut twice in a millisecond matches.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    m_repeatsAsPresses = detectable;
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        m_display.reset();
        return;
    }
    m_thread = std::thread([this] { run(); });
}

ShortcutHold::~ShortcutHold()
{
    if (!m_display)
        return;
    ungrab();
    {
        const std::lock_guard lock(m_askedMutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    close(m_wakeFd);
}

bool ShortcutHold::grab(unsigned int keycode, unsigned int modifiers, unsigned int locks)
{
    if (!m_display)
        return false;
    bool grabbed = false;
    ask([&] { grabKey(keycode, modifiers, locks, grabbed); }, true);
    return grabbed;
}

void ShortcutHold::ungrab()
{
    if (!m_display)
        return;
    ask([this] { ungrabKey(); }, true);
}

void ShortcutHold::setHoldsOnPress(bool holds)
{
    m_holdsOnPress = holds;
}

bool ShortcutHold::holding() const
{
    return m_state == State::Holding && m_endAsked != m_holdNumber;
}

void ShortcutHold::deliver(quint32 number, unsigned long target)
{
    if (!m_display)
        return;
    m_endAsked = number;
    ask([this, number, target] { deliverHeld(number, Window(target)); }, false);
}

void ShortcutHold::drop(quint32 number)
{
    if (!m_display)
        return;
    m_endAsked = number;
    ask([this, number] { dropHeld(number); }, false);
}

void ShortcutHold::ask(std::function<void()> job, bool wait)
{
    std::unique_lock lock(m_askedMutex);
    m_asked.append(std::move(job));
    const quint64 number = ++m_askedCount;
    wake();
    if (wait)
        m_askedDone.wait(lock, [&] { return m_doneCount >= number; });
}

void ShortcutHold::runAsked()
{
    QList<std::function<void()>> jobs;
    {
        const std::lock_guard lock(m_askedMutex);
        jobs.swap(m_asked);
    }
    if (jobs.isEmpty())
        return;
    for (const auto& job : std::as_const(jobs))
        job();
    XFlush(m_display.get());
    {
        const std::lock_guard lock(m_askedMutex);
        m_doneCount += quint64(jobs.size());
    }
    m_askedDone.notify_all();
}

void ShortcutHold::grabKey(unsigned int keycode, unsigned int modifiers, unsigned int locks, bool& grabbed)
{
    ungrabKey();
    Display* display = m_display.get();
    QList<unsigned int> variants;
    bool refused = false;
    {
        X11ErrorTrap trap(display);
        for (const unsigned int variant : {0u, unsigned(LockMask), locks & ~unsigned(LockMask), locks}) {
            if (variants.contains(modifiers | variant))
                continue;
            variants.append(modifiers | variant);
            XGrabKey(display, int(keycode), modifiers | variant, m_root, False, GrabModeAsync, GrabModeSync);
        }
        refused = trap.failed();
    }
    if (refused) {
        for (const unsigned int variant : std::as_const(variants))
            XUngrabKey(display, int(keycode), variant, m_root);
        XFlush(display);
        return;
    }
    m_keycode = keycode;
    m_modifiers = modifiers;
    m_locks = locks;
    m_variants = variants;
    grabbed = true;
}

void ShortcutHold::ungrabKey()
{
    dropAny();
    Display* display = m_display.get();
    for (const unsigned int variant : std::as_const(m_variants))
        XUngrabKey(display, int(m_keycode), variant, m_root);
    m_variants.clear();
    m_keycode = 0;
    releaseKey();
    // A press still frozen would keep the whole keyboard waiting.
    XAllowEvents(display, AsyncKeyboard, CurrentTime);
    XSync(display, False);
}

void ShortcutHold::deliverHeld(quint32 number, Window target)
{
    if (m_state != State::Holding || number != m_holdNumber)
        return;
    m_target = target;
    if (passHeld(true))
        return;
    m_state = State::Delivering;
    // Whatever was typed before now follows them; whatever comes later waits.
    freezeAndRead();
    // A press read then began the next hold.
    if (m_state == State::Holding || m_keyDown)
        XAllowEvents(m_display.get(), AsyncKeyboard, CurrentTime);
    else
        letKeyboardGo();
}

void ShortcutHold::dropHeld(quint32 number)
{
    if (m_state == State::Idle || number != m_holdNumber)
        return;
    if (!passHeld(false))
        letKeyboardGo();
}

void ShortcutHold::deliverAtDeadline(quint32 number, unsigned long target)
{
    if (!m_display)
        return;
    ask(
        [this, number, target] {
            m_deadlineHold = number;
            m_deadlineTarget = Window(target);
        },
        false);
}

void ShortcutHold::dropAny()
{
    if (m_state == State::Idle)
        return;
    m_keys->held.clear();
    letKeyboardGo();
}

void ShortcutHold::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void ShortcutHold::run()
{
    Display* display = m_display.get();
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        {
            const std::lock_guard lock(m_askedMutex);
            if (m_stopping)
                return;
        }
        int timeout = -1;
        readEvents();
        runAsked();
        if (m_state == State::Delivering && !m_keyDown) {
            freezeAndRead();
            if (m_state == State::Holding)
                XAllowEvents(display, AsyncKeyboard, CurrentTime);
            else
                letKeyboardGo();
        }
        if (m_state != State::Idle && Clock::now() >= deadline())
            endAtDeadline();
        if (m_state != State::Idle) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline() - Clock::now());
            timeout = int(std::max<qint64>(0, left.count()));
        }
        XFlush(display);
        // Read by Xlib meanwhile, events wait in its queue rather than on the socket.
        if (XPending(display) > 0)
            continue;
        poll(fds, 2, timeout);
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
    }
}

void ShortcutHold::readEvents()
{
    Display* display = m_display.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
    }
}

void ShortcutHold::handle(XEvent& event)
{
    if (event.type == GenericEvent && event.xcookie.extension == m_inputOpcode) {
        if (XGetEventData(m_display.get(), &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            if (event.xcookie.evtype == XI_RawKeyRelease && unsigned(raw->detail) == m_keycode && m_watchingRelease)
                releaseKey();
            XFreeEventData(m_display.get(), &event.xcookie);
        }
        return;
    }
    if (event.type != KeyPress && event.type != KeyRelease)
        return;
    const XKeyEvent& key = event.xkey;
    if (m_keycode != 0 && key.keycode == m_keycode) {
        if (event.type == KeyPress && (key.state & kModifierBits & ~m_locks) == m_modifiers) {
            shortcutPressed(key);
            return;
        }
        if (event.type == KeyRelease && m_keyDown) {
            releaseKey();
            m_lastReleaseTime = key.time;
            return;
        }
    }
    typed(key);
}

void ShortcutHold::shortcutPressed(const XKeyEvent& key)
{
    Display* display = m_display.get();
    // A held key repeats as presses without releases, or, where the server cannot
    // do that, as a release and a press that carry the same time; let go unseen, its
    // release was watched for.
    const bool repeat = m_keyDown || (!m_repeatsAsPresses && m_lastReleaseTime && *m_lastReleaseTime == key.time);
    m_keyDown = true;
    if (m_state == State::Holding) {
        // Under the hold's own grab: nothing is frozen. Told once the keys kept before
        // it are delivered or dropped, so it acts after them.
        if (!repeat)
            m_keys->held.append({key, true, Clock::now()});
        return;
    }
    if (m_state == State::Delivering) {
        // The keys before it went to the last hold's window; those after it are for
        // whatever this press opens.
        if (!repeat) {
            if (m_holdsOnPress)
                beginHold(key.time, Clock::now());
            else
                tellPress(key.time, 0);
        }
        return;
    }
    if (repeat || !m_holdsOnPress) {
        // The press took the keyboard with it; this one keeps nothing.
        XAllowEvents(display, AsyncKeyboard, CurrentTime);
        letKeyboardGo();
        if (!repeat)
            tellPress(key.time, 0);
        return;
    }
    // Taking the keyboard at the press's time also thaws it.
    if (XGrabKeyboard(display, m_root, False, GrabModeAsync, GrabModeAsync, key.time) == GrabSuccess) {
        m_keys->held.clear();
        m_keys->pressed.clear();
        watchRelease(false);
        beginHold(key.time, Clock::now());
        return;
    }
    XAllowEvents(display, AsyncKeyboard, CurrentTime);
    letKeyboardGo();
    tellPress(key.time, 0);
}

void ShortcutHold::typed(const XKeyEvent& key)
{
    if (key.type == KeyPress)
        m_keys->pressed.insert(key.keycode);
    else if (!m_keys->pressed.remove(key.keycode))
        return;
    switch (m_state.load()) {
    case State::Holding:
        m_keys->held.append({key, false, {}});
        return;
    case State::Delivering:
        forward(key);
        return;
    case State::Idle:
        // Typed under a hold that was dropped.
        return;
    }
}

void ShortcutHold::forward(XKeyEvent key)
{
    key.window = m_target;
    key.subwindow = None;
    // The toolkit reads a sent key with the modifiers it carries, not the keyboard's
    // state when it arrives.
    XEvent event;
    event.xkey = key;
    X11ErrorTrap trap(m_display.get());
    XSendEvent(m_display.get(), m_target, False, NoEventMask, &event);
}

/// Stops the keyboard where it is and reads what was typed before: nothing typed
/// later is read until the keyboard is let go, and then it goes where the focus is,
/// after everything sent here.
void ShortcutHold::freezeAndRead()
{
    Display* display = m_display.get();
    XGrabKeyboard(display, m_root, False, GrabModeAsync, GrabModeSync, CurrentTime);
    XSync(display, False);
    readEvents();
}

void ShortcutHold::letKeyboardGo()
{
    Display* display = m_display.get();
    // Let go over another window, the key's release is never read here: watched for
    // from now on, so the next press is told from a repeat.
    if (m_keyDown)
        watchRelease(true);
    XUngrabKeyboard(display, CurrentTime);
    // Done at the server before anyone hears the hold ended: a key typed then on
    // another connection must not meet the grab still standing.
    XSync(display, False);
    m_state = State::Idle;
}

void ShortcutHold::beginHold(Time time, Clock::time_point pressedAt)
{
    m_state = State::Holding;
    // Never 0, which tells of no hold.
    m_holdNumber = std::max(1u, m_holdNumber + 1);
    m_deadline = (pressedAt + std::chrono::milliseconds(ShortcutKeyboardHold::holdLimitMs)).time_since_epoch().count();
    tellPress(time, m_holdNumber);
}

bool ShortcutHold::passHeld(bool forwarding)
{
    const auto press =
        std::find_if(m_keys->held.cbegin(), m_keys->held.cend(), [](const Keys::Held& held) { return held.press; });
    if (forwarding) {
        for (auto held = m_keys->held.cbegin(); held != press; ++held)
            forward(held->key);
    }
    if (press == m_keys->held.cend()) {
        m_keys->held.clear();
        return false;
    }
    const Keys::Held begun = *press;
    m_keys->held.erase(m_keys->held.cbegin(), press + 1);
    beginHold(begun.key.time, begun.readAt);
    return true;
}

void ShortcutHold::endAtDeadline()
{
    if (m_state == State::Delivering) {
        freezeAndRead();
        if (m_state == State::Holding) {
            XAllowEvents(m_display.get(), AsyncKeyboard, CurrentTime);
            return;
        }
    }
    // The keys go where the main thread said they would, though it is late to say it now.
    const bool forwarding = m_state == State::Holding && m_deadlineHold == m_holdNumber && m_deadlineTarget != 0;
    if (forwarding)
        m_target = m_deadlineTarget;
    if (!passHeld(forwarding))
        letKeyboardGo();
}

void ShortcutHold::tellPress(Time time, quint32 hold)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_pressWindow;
    event.xclient.message_type = m_pressType;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(time);
    event.xclient.data.l[1] = long(hold);
    X11ErrorTrap trap(m_display.get());
    XSendEvent(m_display.get(), m_pressWindow, False, NoEventMask, &event);
    XFlush(m_display.get());
}

void ShortcutHold::watchRelease(bool watch)
{
    if (watch == m_watchingRelease)
        return;
    if (m_inputOpcode == 0) {
        // No way to see it: taken as let go, rather than take the next press for a repeat.
        if (watch)
            releaseKey();
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (watch)
        XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    XISelectEvents(m_display.get(), m_root, &mask, 1);
    m_watchingRelease = watch;
}

void ShortcutHold::releaseKey()
{
    m_keyDown = false;
    watchRelease(false);
}

} // namespace tovarine::hostkit::x11
