#pragma once

#include "shell/SelectedClipPanelShortcutAction.h"

#include "diagnostics/PrivacyLogger.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovarine {

/// The studio's floating window: frameless, a tool window, above other windows while
/// its level is 25. It reports when it stops being key (the focus window is neither
/// the panel nor one of its own dialogs) and takes the six Ctrl-key clip shortcuts
/// before any other shortcut, whatever has the focus inside it.
///
/// Every window the application shows while the panel is on screen is the panel's:
/// one with no window to stand on is put on the panel, so it comes up in front of it
/// and in its layer, whoever shows it. So is a modal window standing on no window that
/// is up when the panel shows: it stays in front of the panel, with the keyboard. Its windows stand in that layer only
/// while the panel is up: they leave it as the panel hides and come back as it shows. When the last of them closes
/// while the panel is still up, the panel takes the keyboard back.
class ClipboardStudioPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int statusBarLevel = 25;
    static constexpr int normalLevel = 0;
    static constexpr QSize initialSize{1210, 620};
    static constexpr QSize minimumStudioSize{1170, 600};

    /// `shortcutLogger`: made once, for the key lines.
    explicit ClipboardStudioPanel(PrivacyLogger shortcutLogger, QWidget* parent = nullptr);
    ~ClipboardStudioPanel() override;

    /// Puts `content` in the whole window, replacing any earlier content.
    void setContent(QWidget* content);

    /// Holds the focus window, itself or one of its own dialogs.
    bool isKey() const;
    /// Key and ready for typing: one of its own windows has the keyboard, or its
    /// focus is in a text field, or it shows no text field to wait for.
    bool takesTyping() const;
    /// One of its own window-modal dialogs is on screen.
    bool hasAttachedSheet() const;
    static bool hasModalWindow();
    /// 25 while it is kept above other windows (from the start), else 0.
    int level() const;
    /// Also takes every window shown on the panel's behalf into the same layer.
    void setLevel(int level);
    /// Whether `widget` is a window shown on the panel's behalf: a dialog or window
    /// (not a popup) whose parent lies in the panel or in another such window, or
    /// that stands on the panel or on such a window.
    bool ownsWindow(const QWidget* widget) const;
    /// Raises the visible windows shown on its behalf, after the panel was raised.
    void raiseOwnedWindows();
    /// Asks for the keyboard: for the panel, or for the window of its own that blocks
    /// it (a sheet shown as the panel showed), which would otherwise lose it to the panel.
    void takeKeyboard();

    std::function<void()> onCancel;
    std::function<void()> onResignKey;
    /// A window-manager close: the owner decides.
    std::function<void()> onClose;
    std::function<bool(SelectedClipPanelShortcutAction)> onSelectedClipShortcut;
    /// Before each key inside the panel reaches the shortcuts: enabled states are
    /// brought up to date here.
    std::function<void()> onBeforeKey;
    /// The window system gave the panel the keyboard. The toolkit may not tell: it
    /// still counts the window as focused when shown again right after a hide.
    std::function<void()> onKeyboardArrived;
    /// A window of its own went and the panel asked for the keyboard back: the window
    /// manager's answer is still to come.
    std::function<void()> onKeyboardAsked;

    /// Whether `widget` takes typed text (a line or text edit, a spin box).
    static bool isTextInput(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool isInside(const QObject* object) const;
    bool hasOwnedWindowShown() const;
    void windowShown(QWidget& window);
    void windowHidden(QWidget& window);
    /// Puts on the panel the modal windows up, shown standing on no window.
    void adoptModalWindows();
    void takeKeyboardBack();
    /// Gives the keyboard to the visible window of its own that blocks the panel; false when none does.
    bool handKeyboardToBlockingWindow();
    /// Whether its windows stand in its layer now: while it is up and kept above others.
    bool holdsLayer() const;
    void keepInLayer(const QWidget& window) const;
    void keepOwnedWindowsInLayer() const;
    void focusWindowChanged();
    LogMetadata keyEventMetadata(SelectedClipPanelShortcutAction action) const;

    PrivacyLogger m_shortcutLogger;
    QPointer<QWidget> m_content;
    /// Put on the panel: shown while it was up, or modal and up as it showed, with no window to stand on.
    QList<QPointer<QWidget>> m_adopted;
    /// Whether the window system last gave the panel the keyboard or took it away;
    /// unknown until it first tells.
    std::optional<bool> m_windowSystemFocus;
    /// Windows of the panel shown and not yet on screen: their layer is asked for once more then.
    QList<QPointer<QWidget>> m_awaitingMap;
    /// Shown, and not yet on screen: its own hints are asked for again once it is.
    bool m_ownMapPending = false;
    bool m_wasKey = false;
    int m_level = statusBarLevel;
};

} // namespace tovarine
