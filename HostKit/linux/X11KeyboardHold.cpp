#include "HostKit/KeyboardHold.h"

#include <QGuiApplication>
#include <QThread>

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <X11/extensions/XTest.h>

#include <array>

namespace tovarine::hostkit {

namespace {

/// How long the recording thread may take to see the hold's marker. An upper bound:
/// it normally arrives within milliseconds.
constexpr int kMarkerTimeoutMs = 5000;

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

class X11KeyboardHold;
X11KeyboardHold* g_liveHold = nullptr;

class X11KeyboardHold final : public KeyboardHold {
public:
    X11KeyboardHold(x11::DisplayPtr display, unsigned int marker)
        : m_display(std::move(display))
        , m_root(DefaultRootWindow(m_display.get()))
        , m_marker(marker)
    {
        const x11::ModifierKeymapPtr map(XGetModifierMapping(m_display.get()));
        if (map) {
            for (int index = 0; index < 8; ++index) {
                for (int slot = 0; slot < map->max_keypermod; ++slot) {
                    const KeyCode keycode = map->modifiermap[index * map->max_keypermod + slot];
                    if (keycode == 0)
                        continue;
                    m_modifierKeycodes.append(keycode);
                    if (m_firstModifierKeycode[index] == 0)
                        m_firstModifierKeycode[index] = keycode;
                }
            }
        }
    }

    ~X11KeyboardHold() override
    {
        if (g_liveHold == this)
            g_liveHold = nullptr;
        Display* display = m_display.get();
        x11::X11ErrorTrap trap(display);
        // Nothing another client sends may come between the held keys, nor before them.
        XGrabServer(display);
        XSync(display, False);
        readHeldKeys();
        XUngrabKeyboard(display, CurrentTime);
        if (m_retype) {
            for (const x11::RecordedPress& press : std::as_const(m_before)) {
                if (press.key)
                    type(press.keycode, press.state);
            }
        }
        for (const auto& [keycode, state] : std::as_const(m_held))
            type(keycode, state);
        XUngrabServer(display);
        XSync(display, False);
    }

    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    /// Grabs the keyboard; false when another client holds it.
    bool grab()
    {
        return XGrabKeyboard(m_display.get(), m_root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }

    /// Finds which of the presses recorded after the handled key reached the window
    /// before the grab: the marker, pressed past nobody but the grab, ends both the
    /// recorded presses and the held ones, and the held ones are the recorded ones' tail.
    bool placeInRecording(x11::RecordedPresses& recorded)
    {
        Display* display = m_display.get();
        XTestFakeKeyEvent(display, m_marker, True, CurrentTime);
        XTestFakeKeyEvent(display, m_marker, False, CurrentTime);
        XSync(display, False);
        const std::optional<QList<x11::RecordedPress>> presses = recorded.await(kMarkerTimeoutMs);
        const qsizetype heldBeforeMarker = readHeldKeys();
        if (!presses || heldBeforeMarker < 0 || heldBeforeMarker > presses->size())
            return false;
        m_before = presses->first(presses->size() - heldBeforeMarker);
        return true;
    }

    void goLive() { g_liveHold = this; }

    QList<KeyDown> keysBeforeHold() const override
    {
        QList<KeyDown> keys;
        for (const x11::RecordedPress& press : m_before) {
            if (press.key)
                keys.append(*press.key);
        }
        return keys;
    }

    void retypeKeysBeforeHold() override { m_retype = true; }

    /// Lets `keys` pass the grab: with the server grabbed, no other client's key
    /// reaches the window between the ungrab and the grab taken again.
    bool post(const QList<x11::FakeKey>& keys)
    {
        Display* display = m_display.get();
        x11::X11ErrorTrap trap(display);
        XGrabServer(display);
        XUngrabKeyboard(display, CurrentTime);
        bool sent = true;
        for (const x11::FakeKey& key : keys)
            sent = XTestFakeKeyEvent(display, key.keycode, key.press ? True : False, CurrentTime) != 0 && sent;
        const bool grabbed = grab();
        XUngrabServer(display);
        return !trap.failed() && sent && grabbed;
    }

private:
    /// Moves the key presses that reached the grab into `m_held`, modifiers pressed
    /// alone left out (each held key carries its own). The number of presses that
    /// came before the marker's, or -1 when the marker's was not among them.
    qsizetype readHeldKeys()
    {
        Display* display = m_display.get();
        qsizetype beforeMarker = -1;
        qsizetype presses = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress)
                continue;
            if (event.xkey.keycode == m_marker) {
                if (beforeMarker < 0)
                    beforeMarker = presses;
                continue;
            }
            ++presses;
            if (!m_modifierKeycodes.contains(KeyCode(event.xkey.keycode)))
                m_held.append({event.xkey.keycode, event.xkey.state});
        }
        return beforeMarker;
    }

    /// Types one key as it was typed: its modifiers pressed around it.
    void type(unsigned int keycode, unsigned int state)
    {
        Display* display = m_display.get();
        QList<KeyCode> modifiers;
        for (const int index : kReplayedModifiers) {
            if ((state & (1u << index)) != 0 && m_firstModifierKeycode[index] != 0)
                modifiers.append(m_firstModifierKeycode[index]);
        }
        for (const KeyCode modifier : std::as_const(modifiers))
            XTestFakeKeyEvent(display, modifier, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }

    x11::DisplayPtr m_display;
    Window m_root;
    unsigned int m_marker;
    QList<KeyCode> m_modifierKeycodes;
    std::array<KeyCode, 8> m_firstModifierKeycode{};
    QList<x11::RecordedPress> m_before;
    QList<std::pair<unsigned int, unsigned int>> m_held;
    bool m_retype = false;
};

} // namespace

bool x11::postPastHold(const QList<FakeKey>& keys, bool* sent)
{
    // A hold lives on the main thread only; posters on other threads type as any client does.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || !g_liveHold)
        return false;
    *sent = g_liveHold->post(keys);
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
    auto hold = std::make_unique<X11KeyboardHold>(std::move(display), marker);
    if (!hold->grab()) {
        if (recorded)
            recorded->disarm();
        return nullptr;
    }
    // A hold that cannot tell which keys came before it ends at once, letting any it held go.
    if (recorded && !hold->placeInRecording(*recorded))
        return nullptr;
    hold->goLive();
    return hold;
}

} // namespace tovarine::hostkit
