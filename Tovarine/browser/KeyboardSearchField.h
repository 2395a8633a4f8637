#pragma once

#include <QLineEdit>

#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;

// The studio's search field: the user never has to leave it. While the caret is in
// it, the list keys (arrows, pages, Return, Delete, the group shortcut) act on the
// clip list, taken before any window shortcut sees them; and it takes the keyboard
// focus again each time the studio asks (a new focus request), retrying briefly while
// its window cannot give focus. Main thread only.
namespace tovarine {

/// How a focus request is retried while the field's window cannot take focus.
struct SearchFocusRetryPolicy {
    int maximumAttempts = 8;
    std::chrono::milliseconds retryDelay{25};
};

/// What a list key in the field does.
enum class SearchFieldCommand {
    MoveUp,
    MoveDown,
    ExtendSelectionUp,
    ExtendSelectionDown,
    PageUp,
    PageDown,
    Commit,
    GroupSelection,
    DeleteForward,
};

/// The one key table: the command a key press in the field runs, or none when the
/// field edits with it. Only Shift, Ctrl, Alt and Super count (keypad and
/// group-switch flags are ignored); Ctrl stands for command and Super for control, so
/// Ctrl+G and Super+G both group.
std::optional<SearchFieldCommand> searchFieldCommand(int key, Qt::KeyboardModifiers modifiers);

/// The actions the list keys run; an absent one makes its key do nothing (it is still
/// taken from the text).
struct SearchFieldActions {
    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void()> onExtendSelectionUp;
    std::function<void()> onExtendSelectionDown;
    std::function<void()> onPageUp;
    std::function<void()> onPageDown;
    std::function<void()> onCommit;
    std::function<void()> onGroupSelection;
    std::function<void()> onDeleteForward;
};

/// A frameless line edit without icons: its text starts 6 points in and stops 40
/// points before the right edge, whose clear area (32 × 28, 4 points inside the
/// right edge) empties a field holding text when pressed.
class KeyboardSearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit KeyboardSearchField(QWidget* parent = nullptr);

    void setActions(SearchFieldActions actions) { m_actions = std::move(actions); }
    /// Runs with "" when the field empties itself (its clear area).
    void setOnDirectTextChange(std::function<void(const QString&)> action) { m_onDirectTextChange = std::move(action); }

    /// Asks for the keyboard focus for `request`: the first attempt on the next turn
    /// of the main loop, then retries `retryDelay` apart up to `maximumAttempts` in
    /// all while the field is hidden, its window is not the active one or shows a
    /// window-modal child. A newer request replaces a pending one; an exhausted
    /// request stays pending without further tries.
    void requestFocus(int request);
    std::optional<int> pendingFocusRequest() const { return m_pendingFocusRequest; }
    /// Failed attempts for the pending request.
    int focusAttemptCount() const { return m_focusAttemptCount; }
    const SearchFocusRetryPolicy& focusRetryPolicy() const { return m_focusRetryPolicy; }

    /// Where a press empties the field, in the field's coordinates.
    QRect clearArea() const;
    /// Empties the field and reports "" through the direct text change.
    void clearSearchText();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void scheduleFocusAttempt(int request, std::chrono::milliseconds delay);
    void attemptFocus(int request);
    bool canTakeFocus() const;
    void run(SearchFieldCommand command) const;
    void updateClearAreaCursor(const QPoint& position);

    SearchFieldActions m_actions;
    std::function<void(const QString&)> m_onDirectTextChange;
    SearchFocusRetryPolicy m_focusRetryPolicy;
    std::optional<int> m_pendingFocusRequest;
    int m_focusAttemptCount = 0;
};

} // namespace tovarine
