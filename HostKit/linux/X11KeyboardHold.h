#pragma once

// The keyboard held by an active grab on a connection of its own.
//
//   Holding --release() (asked by the main thread)--> Ended
//   Holding --renew() (main thread)---------------> Holding, the deadline 3 s from now
//   Holding --deadline (its own thread), 3 s after the grab or the last renewal --> Ended
//
// Holding: the keys the user types reach the grab, and wait; keys this process posts
//   pass the grab under a server grab. Ended: the keyboard is let go, and the keys
//   that waited were typed into the window in front when the hold began, or dropped
//   when it closed or another is in front; keys posted then go as any client's. Keys
//   typed after that window went (read after its going on the hold's connection) go
//   where the keyboard is.
// Every grab, post, read and release runs on a thread of the hold's own, which also
// keeps the deadline; the main thread only hands it work and waits for the answer.
// So a stalled main thread never keeps the user's keyboard past the deadline, nor the
// server grabbed at all.

#include "HostKit/KeyboardHold.h"

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11KeyHoldLinks.h"

#include <QHash>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct xcb_connection_t;

namespace tovarine::hostkit::x11 {

class X11KeyboardHold final : public KeyboardHold {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds deadline{holdLimitMs};

    /// `marker`: a keycode without symbols, or 0.
    X11KeyboardHold(DisplayPtr display, unsigned int marker);
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    /// Grabs the keyboard, notes the window in front and starts the deadline; false
    /// when another client holds the keyboard. Once.
    bool grab();
    /// Finds which of the presses recorded after the handled key reached the window
    /// before the grab; false when that cannot be told before the deadline.
    bool placeInRecording(RecordedPresses& recorded);

    HeldKeys release() override;
    std::chrono::milliseconds timeLeft() const override;
    void renew() override;
    bool refusedPosts() const override;
    QList<KeyDown> keysBeforeHold() const override;
    void retypeKeysBeforeHold() override;

    /// Lets `keys` pass the grab: with the server grabbed, no other client's key
    /// reaches the window between the ungrab and the grab taken again. Whether they
    /// were sent; none when the hold has ended (they are not sent; ended by its limit,
    /// the hold notes the refusal).
    std::optional<bool> post(const QList<FakeKey>& keys);

private:
    /// Ends the hold, `atLimit` when its deadline did; the lock is held.
    void end(bool atLimit);
    /// Whether the window the keys were typed in is still there and in front; the lock
    /// and the server are held.
    HeldKeys targetState();
    qsizetype readHeldKeys();
    /// Whether `event` tells that the target closed, was unmapped or lost the keyboard.
    bool targetLeft(const XEvent& event) const;
    /// Types one key as it was typed, its modifiers pressed around it; `down`, the
    /// keyboard's keys down (as `XQueryKeymap` gives them), follows what it types.
    void type(unsigned int keycode, unsigned int state, std::array<char, 32>& down);
    /// Caps Lock, Num Lock and the layout group as they were when a key typed under
    /// `state` was pressed.
    void lockAs(unsigned int state);
    /// Runs `work` on the hold's thread, its lock held there, and answers what it
    /// answered. Main thread, once the thread runs.
    template <class Work> auto onOwnThread(Work work);
    bool grabOnOwnThread();
    void keep();

    DisplayPtr m_display;
    Window m_root;
    unsigned int m_marker;
    QList<KeyCode> m_modifierKeycodes;
    /// The state bit of each modifier key.
    QHash<KeyCode, unsigned int> m_modifierBit;
    /// The modifiers this process's posts hold down now (Ctrl between the paste's press
    /// and release): a key the user typed meanwhile carries them, but was typed without.
    unsigned int m_postedModifiers = 0;
    std::array<KeyCode, 8> m_firstModifierKeycode{};
    /// Caps Lock's and Num Lock's state bits: a held key is typed under the ones it was typed under.
    unsigned int m_lockBits = 0;
    /// The locks and layout group the replay has set now.
    unsigned int m_replayLocks = 0;
    unsigned int m_replayGroup = 0;
    QList<RecordedPress> m_before;
    QList<std::pair<unsigned int, unsigned int>> m_held;
    /// The window in front when the hold began (the window manager's active one,
    /// else the focus); 0 for none.
    Window m_target = 0;
    bool m_targetIsActive = false;
    /// How many of `m_held` were typed before the target went (closed, unmapped or lost
    /// the keyboard); none while it has the keyboard.
    std::optional<qsizetype> m_targetLeftAt;
    /// The connection of this process's windows, whose clipboard answers go before the
    /// held keys; null without one.
    xcb_connection_t* m_toolkitConnection = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_workDone;
    /// The work the hold's thread is to run next; null once it ran.
    std::function<void()>* m_work = nullptr;
    bool m_quit = false;
    bool m_grabbed = false;
    bool m_retype = false;
    /// BackSpace presses posted since the retyping was asked for: each took one key
    /// before the hold, the last first.
    qsizetype m_backSpacesSinceRetype = 0;
    unsigned int m_backSpaceKeycode = 0;
    bool m_endedAtLimit = false;
    bool m_refused = false;
    bool m_ended = false;
    HeldKeys m_outcome = HeldKeys::Typed;
    Clock::time_point m_deadline;
    std::thread m_keeper;
};

} // namespace tovarine::hostkit::x11
