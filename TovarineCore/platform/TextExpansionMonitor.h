#pragma once

// Watches the keys typed into other applications, keeps the last typed characters
// and hands a match to the expansion. Everything runs on the main thread; the
// four operations take effect on a later turn of the main loop, in the order
// called. The typed characters live only in this object's memory: they are never
// logged, stored or put into an error, and they are dropped whenever the active
// window changes (password fields are typed into like any other).

#include "diagnostics/PrivacyLogger.h"
#include "foundation/Date.h"
#include "model/ExpansionShortcut.h"
#include "model/TextExpansionPreferences.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

namespace hostkit {
class ApplicationWorkspace;
}

class PermissionChecking;

/// What the monitor asks of the rest of the program, as function values that the
/// composition root wires to the preference store, the matcher over the stored codes
/// and the expansion service.
struct TextExpansionMonitorServices {
    using PreferencesLoader = std::function<TextExpansionPreferences()>;
    using Matcher =
        std::function<std::optional<TextExpansionMatch>(const QString& typed, const TextExpansionPreferences&)>;
    using Expander = std::function<void(const TextExpansionMatch&)>;

    /// The saved text-expansion preferences; never fails.
    PreferencesLoader loadPreferences;
    /// The enabled code that `typed` ends in under the preferences, or none. Throws
    /// what reading the stored codes throws.
    Matcher match;
    /// Carries a match out; throws when the expansion fails.
    Expander expand;
};

class TextExpansionMonitoring {
public:
    virtual ~TextExpansionMonitoring() = default;

    /// As `reloadConfiguration()`.
    virtual void start() = 0;
    /// Stops watching and empties the buffer.
    virtual void stop() = 0;
    /// Rereads the preferences, empties the buffer, and watches exactly while expansion is on.
    virtual void reloadConfiguration() = 0;
    virtual void resetTypedBuffer() = 0;
};

/// One key pressed in another application.
struct TextExpansionKeyEvent {
    /// Modifier flag bits of `modifierFlags`. Ctrl is Command, Alt Option, Super Control.
    enum Flag : quint64 {
        CapsLockFlag = 1u << 16,
        ShiftFlag = 1u << 17,
        ControlFlag = 1u << 18,
        OptionFlag = 1u << 19,
        CommandFlag = 1u << 20,
        FunctionFlag = 1u << 23,
    };
    /// Key codes in the stored numbering that the monitor treats apart.
    static constexpr quint16 returnKey = 36;
    static constexpr quint16 tabKey = 48;
    static constexpr quint16 deleteKey = 51;
    static constexpr quint16 escapeKey = 53;
    static constexpr quint16 leftArrowKey = 123;
    static constexpr quint16 rightArrowKey = 124;
    static constexpr quint16 downArrowKey = 125;
    static constexpr quint16 upArrowKey = 126;

    quint16 keyCode = 0;
    quint64 modifierFlags = 0;
    /// What the key typed under the current layout and modifiers; none for keys that type nothing.
    std::optional<QString> characters;
};

class TextExpansionMonitor final : public TextExpansionMonitoring {
public:
    using KeyHandler = std::function<void(const TextExpansionKeyEvent&)>;
    /// An installed watch; empty when none could be installed.
    using EventMonitorToken = std::shared_ptr<void>;
    using EventMonitorFactory = std::function<EventMonitorToken(KeyHandler)>;
    using EventMonitorRemover = std::function<void(const EventMonitorToken&)>;
    using FrontmostIdentifier = std::function<std::optional<QString>()>;

    static constexpr int defaultMaximumBufferLength = 128;
    static constexpr double defaultGeneratedEventSuppressionInterval = 0.35;

    /// Loads the preferences once and installs nothing. With `workspace`, every change
    /// of the active window empties the buffer, and the frontmost application is
    /// asked of `frontmostApplicationBundleIdentifier` once, then taken from the
    /// workspace's activation notices; without it, it is asked at every key. `clock` tells the suppression window.
    /// The referenced objects outlive the monitor.
    TextExpansionMonitor(TextExpansionMonitorServices services, const PermissionChecking& permissionChecker,
                         PrivacyLogger logger, std::optional<QString> applicationBundleIdentifier,
                         FrontmostIdentifier frontmostApplicationBundleIdentifier,
                         EventMonitorFactory eventMonitorFactory, EventMonitorRemover eventMonitorRemover,
                         int maximumBufferLength, double generatedEventSuppressionInterval,
                         hostkit::ApplicationWorkspace* workspace = nullptr, std::function<Date()> clock = &Date::now);
    ~TextExpansionMonitor() override;
    TextExpansionMonitor(const TextExpansionMonitor&) = delete;
    TextExpansionMonitor& operator=(const TextExpansionMonitor&) = delete;

    void start() override;
    void stop() override;
    void reloadConfiguration() override;
    void resetTypedBuffer() override;

    /// Told, in a sentence for the user, of each expansion that failed; the user is
    /// typing in another application, so the words must reach them outside the studio.
    void setFailureNotice(std::function<void(const QString& message)> notice) { m_failureNotice = std::move(notice); }

    bool isMonitoring() const { return m_eventMonitor != nullptr; }
    /// What is held now, for tests.
    const QString& typedBuffer() const { return m_typedBuffer; }

    /// The identifier of the workspace's frontmost application.
    static FrontmostIdentifier frontmostIdentifier(hostkit::ApplicationWorkspace& workspace);
    /// Hears the keys typed into other clients of this process's X display; no token
    /// without a display or its RECORD extension. Removing lets the token go, which
    /// ends the watch.
    static EventMonitorFactory systemEventMonitorFactory();
    static EventMonitorRemover systemEventMonitorRemover();

private:
    void reload();
    void removeEventMonitor();
    void handleKey(const TextExpansionKeyEvent& event);
    bool rejectsKeys(const TextExpansionKeyEvent& event) const;
    std::optional<QString> frontmost() const;
    /// Appends, bounded to the last `m_maximumBufferLength` characters.
    void append(const QString& characters);
    /// Fills the match's typed sequence (its last `typedSequenceLength` code points of
    /// the buffer) and what was typed before it.
    void splitTypedBuffer(TextExpansionMatch& match) const;
    /// What Backspace removes in the application typed into: the last code point.
    void removeLastCodePoint();

    TextExpansionMonitorServices m_services;
    const PermissionChecking& m_permissionChecker;
    PrivacyLogger m_logger;
    std::optional<QString> m_applicationBundleIdentifier;
    FrontmostIdentifier m_frontmostApplicationBundleIdentifier;
    EventMonitorFactory m_eventMonitorFactory;
    EventMonitorRemover m_eventMonitorRemover;
    int m_maximumBufferLength;
    double m_generatedEventSuppressionInterval;
    hostkit::ApplicationWorkspace* m_workspace;
    quint64 m_activationObserver = 0;
    /// The frontmost application's identifier as the activation notices tell it; none before the first ask.
    mutable std::optional<std::optional<QString>> m_frontmost;
    std::function<Date()> m_clock;

    EventMonitorToken m_eventMonitor;
    QString m_typedBuffer;
    TextExpansionPreferences m_preferences;
    std::function<void(const QString&)> m_failureNotice;
    Date m_ignoreEventsUntil = Date::fromSecondsSince1970(-1e300);
    /// Queued operations and key handlers stop with it.
    QObject m_context;
};

} // namespace tovarine
