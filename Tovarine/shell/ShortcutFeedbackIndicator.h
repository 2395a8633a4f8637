#pragma once

#include "main/MainClipboardViewStates.h"

#include <QWidget>

class QLabel;

namespace tovarine {

/// The small capsule that says what a keyboard shortcut just did: the outcome's
/// symbol, the key, the message and, when there is one, a hint. One line, 34 high,
/// as wide as its texts: the host gives it up to the panel's width, and only what
/// still does not fit is elided.
class ShortcutFeedbackIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int capsuleHeight = 34;

    explicit ShortcutFeedbackIndicator(const ShortcutFeedbackViewState& feedback, QWidget* parent = nullptr);

    const ShortcutFeedbackViewState& feedback() const { return m_feedback; }
    QString shownMessage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideMessage();

    ShortcutFeedbackViewState m_feedback;
    QLabel* m_icon;
    QLabel* m_shortcut;
    QLabel* m_message;
    QLabel* m_guidance = nullptr;
};

/// Takes the placeholder window the application starts with off the screen: it
/// marks the window and hides it on the next turn of the event loop, once the
/// window it was handed has been shown.
class BootstrapWindowHider final {
public:
    static QString bootstrapWindowIdentifier();
    static QString bootstrapWindowTitle();
    /// Hides `window` a turn later; nothing when it is gone by then.
    static void hideLater(QWidget* window);
    /// Marks `window` and hides it now.
    static void hideHostWindow(QWidget* window);
};

} // namespace tovarine
