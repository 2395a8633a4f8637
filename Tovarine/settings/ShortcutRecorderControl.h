#pragma once

#include "model/KeyboardShortcut.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovarine {

/// The box in which the user types the global shortcut. It shows the shortcut its
/// owner gives it; a click, or Space while it has focus, starts recording; the next
/// key with Ctrl, Alt or Super becomes the new shortcut, Escape cancels, Backspace
/// or Delete without those asks for the default. It saves and registers nothing:
/// it reports through its callbacks, and its owner pushes the resulting shortcut
/// back with `updateRecorder`. Focus alone never starts recording, and an idle box leaves
/// every other key (Escape, Return, Tab) to the window. While recording it takes
/// shortcut keys before the window's actions do, so Ctrl+Q is recorded rather than
/// run. It has no size of its own: the owner sets it. Main thread only.
class ShortcutRecorderControl final : public QWidget {
    Q_OBJECT

public:
    struct RecorderState {
        enum class Kind { Recording, Rejected, Idle };

        Kind kind = Kind::Idle;
        /// Recording: the modifiers held so far, if any. Rejected: what the box shows.
        std::optional<QString> text;

        static RecorderState recording(std::optional<QString> text = std::nullopt)
        {
            return {Kind::Recording, std::move(text)};
        }
        static RecorderState rejected(QString text) { return {Kind::Rejected, std::move(text)}; }
        static RecorderState idle() { return {Kind::Idle, std::nullopt}; }

        friend bool operator==(const RecorderState&, const RecorderState&) = default;
    };

    /// What the owner is told. A missing callback is skipped.
    struct Callbacks {
        /// A valid new shortcut was typed.
        std::function<void(const KeyboardShortcut&)> onRecord;
        /// A key was refused; the sentence to show the user.
        std::function<void(const QString&)> onInvalid;
        /// The user asked for the default shortcut.
        std::function<void()> onReset;
        /// Recording began: the owner suspends its own grab of the shortcut in force.
        std::function<void()> onRecordingBegan;
        /// Recording ended, whatever the outcome (the box lost focus or went away
        /// included); runs after `onRecord` or `onReset`.
        std::function<void()> onRecordingEnded;
    };

    static QString accessibleLabel() { return QStringLiteral("Keyboard shortcut recorder"); }
    static QString recordingHelp()
    {
        return QStringLiteral("Press a shortcut, Escape to cancel, or Delete to restore the default.");
    }
    static QString idleHelp() { return QStringLiteral("Click to record a new keyboard shortcut."); }

    explicit ShortcutRecorderControl(QWidget* parent = nullptr);
    ~ShortcutRecorderControl() override;

    /// The owner's update: the shortcut to show and the current callbacks. The
    /// recording state is left as it is, so an update never interrupts recording.
    void updateRecorder(const KeyboardShortcut& shortcut, Callbacks callbacks);
    /// The refusal's sound; the desktop's beep unless replaced.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    const KeyboardShortcut& shortcut() const { return m_shortcut; }
    const RecorderState& recorderState() const { return m_state; }
    /// What the box shows, also its accessible value.
    QString displayText() const;
    /// The accessible help for the current state.
    QString accessibleHelp() const;
    /// Recording, or focused: drawn on the highlight's faint fill.
    bool isActive() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    void refuse(const QString& reason);
    void showModifiers(const QKeyEvent& event, bool pressed);
    void setState(RecorderState state);
    void finish(std::function<void()> then);
    void refresh();
    QFont displayFont() const;

    KeyboardShortcut m_shortcut = KeyboardShortcut::defaultOpenStudio();
    RecorderState m_state;
    Callbacks m_callbacks;
    std::function<void()> m_beep;
};

} // namespace tovarine
