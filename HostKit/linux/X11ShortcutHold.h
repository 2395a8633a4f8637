#pragma once

// The shortcut's key, and the keyboard from its press on, held on an X connection of
// its own that a thread of its own serves; for the Linux implementations only.
//
// States, one at a time:
//   Idle        the key is grabbed. Its press freezes the keyboard until this thread
//               reads it, and no longer: the main thread plays no part in it.
//   Holding     from a press on, the keyboard is taken here; typed keys are kept in
//               order for `deliver` (or dropped by `drop`).
//   Delivering  the kept keys went to the target window; keys typed on follow them
//               there until the shortcut's key is let go.
// Deadline: the press + ShortcutKeyboardHold::holdLimitMs. This thread then lets the keyboard
// go whatever the main thread is doing: what Holding kept is dropped, what Delivering
// has read goes to its target first. The main thread learns it from `state()`.
//
// Each press (not a repeat of a held key) is told to the main thread as a client
// message on its own connection, so it arrives there after every key typed before it.
// One read while a hold lasts begins the next hold: told once the keys kept before it
// are delivered or dropped, the keys after it are kept for what it opens.
// Holds are numbered: what the main thread asks of a hold it has not yet heard of
// (a key typed before the press hiding the studio) leaves it alone.
//
// Every grab, freeze, read and release is this thread's, on its connection: the main
// thread only asks (`deliver` and `drop` return at once, `grab` and `ungrab` wait for
// this thread), so however long it stops, it holds nothing the deadline needs.

#include <QList>
#include <QString>

#include "HostKit/linux/X11Handles.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tovarine::hostkit::x11 {

class ShortcutHold final {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, Holding, Delivering };

    /// Connects to `displayName` and starts the thread; `isOpen()` is false when no
    /// server answered. Presses are told to `pressWindow` (a window of the main
    /// thread's connection) as client messages of type `pressType`, the press's
    /// server time their first value and the number of the hold it began (0 for
    /// none) their second.
    ShortcutHold(const QString& displayName, unsigned long pressWindow, unsigned long pressType);
    /// Lets the keyboard and the key go and ends the thread.
    ~ShortcutHold();
    ShortcutHold(const ShortcutHold&) = delete;
    ShortcutHold& operator=(const ShortcutHold&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    /// Releases any earlier grab, then grabs `keycode` with `modifiers`, each lock
    /// combination of `locks` added. False, with nothing grabbed, when the server
    /// refuses a variant.
    bool grab(unsigned int keycode, unsigned int modifiers, unsigned int locks);
    /// Drops any hold and releases the key.
    void ungrab();
    /// Whether a press takes the keyboard (only a press someone hears does).
    void setHoldsOnPress(bool holds);

    State state() const { return m_state.load(); }
    /// Holding, and no end of this hold asked for yet.
    bool holding() const;
    /// The number of the latest hold; 0 before the first.
    quint32 holdNumber() const { return m_holdNumber.load(); }
    /// When the current hold ends at the latest.
    Clock::time_point deadline() const { return Clock::time_point(Clock::duration(m_deadline.load())); }
    /// Holding hold `number`: the kept keys go to `target`, and those typed on until
    /// the shortcut's key is let go. Nothing otherwise. Asks only: done on the hold's thread.
    void deliver(quint32 number, unsigned long target);
    /// Ends hold `number` if it lasts; the keys it kept are dropped. Asks only.
    void drop(quint32 number);
    /// Where hold `number`'s kept keys go should its deadline come before `deliver` or
    /// `drop`: to `target`, or nowhere for 0. Said ahead by a thread that may be late then.
    void deliverAtDeadline(quint32 number, unsigned long target);

private:
    struct Keys;

    void run();
    void wake();
    /// Has `job` run on the hold's thread; with `wait`, returns once it has.
    void ask(std::function<void()> job, bool wait);
    void runAsked();
    /// The steps below run on the hold's thread.
    void grabKey(unsigned int keycode, unsigned int modifiers, unsigned int locks, bool& grabbed);
    void ungrabKey();
    void deliverHeld(quint32 number, Window target);
    void dropHeld(quint32 number);
    void readEvents();
    void handle(XEvent& event);
    void shortcutPressed(const XKeyEvent& key);
    void typed(const XKeyEvent& key);
    void forward(XKeyEvent key);
    void freezeAndRead();
    void letKeyboardGo();
    void endAtDeadline();
    /// Holding from a press read at `pressedAt`, under a keyboard already taken.
    void beginHold(Time time, Clock::time_point pressedAt);
    /// Ends the hold's part of the kept keys, up to a press kept among them:
    /// forwarded or dropped. True when that press began the next hold.
    bool passHeld(bool forwarding);
    void tellPress(Time time, quint32 hold);
    void dropAny();
    void watchRelease(bool watch);
    void releaseKey();

    DisplayPtr m_display;
    Window m_root = 0;
    unsigned long m_pressWindow;
    unsigned long m_pressType;
    int m_inputOpcode = 0;
    bool m_repeatsAsPresses = false;
    int m_wakeFd = -1;

    /// Guards what the main thread asks, and nothing else.
    std::mutex m_askedMutex;
    std::condition_variable m_askedDone;
    QList<std::function<void()>> m_asked;
    quint64 m_askedCount = 0;
    quint64 m_doneCount = 0;
    bool m_stopping = false;

    std::atomic<State> m_state = State::Idle;
    std::atomic<quint32> m_holdNumber = 0;
    /// The last hold whose end the main thread asked for.
    std::atomic<quint32> m_endAsked = 0;
    std::atomic<Clock::rep> m_deadline = 0;
    std::atomic<bool> m_holdsOnPress = false;
    unsigned int m_keycode = 0;
    unsigned int m_modifiers = 0;
    unsigned int m_locks = 0;
    QList<unsigned int> m_variants;
    bool m_keyDown = false;
    /// The key is down with the keyboard let go: its release is watched for.
    bool m_watchingRelease = false;
    std::optional<Time> m_lastReleaseTime;
    std::unique_ptr<Keys> m_keys;
    Window m_target = 0;
    /// What `deliverAtDeadline` said, and of which hold.
    quint32 m_deadlineHold = 0;
    Window m_deadlineTarget = 0;

    std::thread m_thread;
};

} // namespace tovarine::hostkit::x11
