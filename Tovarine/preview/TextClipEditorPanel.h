#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tovarine {

class MainClipboardViewModel;

/// `systemName`'s symbol centred in a square of `size` points.
QWidget* symbolIcon(const QString& systemName, int size);

/// Places `window` in the middle of the available area of the screen under the
/// pointer: the first screen holding it, else the window's own, else the primary.
void centerWindowOnPointerScreen(QWidget& window);

/// A footer button's content: an optional symbol, the title and the key hint.
class TextEditorFooterButtonLabel final : public QWidget {
    Q_OBJECT

public:
    TextEditorFooterButtonLabel(const QString& title, const std::optional<QString>& systemImage,
                                const QString& shortcut, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* shortcutLabel() const { return m_shortcut; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_shortcut = nullptr;
};

/// The editor shown in the panel: header with the casing menu and close button, the
/// draft's text, and a footer with Cancel, Copy and Copy & Close.
///
/// The editor's document holds the text while the user types: a key costs what it
/// costs in a plain text box, and the view model's draft is brought up to date
/// once, when a command needs it (copy, casing, a rebuilt or ended editor).
class TextClipEditorPopup final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{520, 380};

    /// `copyAction` and `saveAction` answer whether the copy succeeded; on failure
    /// the popup shows the view model's error message and keeps the draft.
    TextClipEditorPopup(MainClipboardViewModel& viewModel, std::function<bool()> copyAction,
                        std::function<bool()> saveAction, std::function<void()> cancelAction,
                        QWidget* parent = nullptr);

    /// Hands the typed text to the view model's draft, when it has not had it yet.
    void commitDraft();

    QPlainTextEdit* editor() const { return m_editor; }
    QToolButton* casingButton() const { return m_casing; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* sourceLabel() const { return m_source; }
    /// The last failed copy's message; hidden until a copy fails.
    QLabel* errorLabel() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followDraft();
    void fillCasingMenu();
    void showCopyOutcome(bool copied);

    QPointer<MainClipboardViewModel> m_viewModel;
    QLabel* m_title = nullptr;
    QLabel* m_source = nullptr;
    QToolButton* m_casing = nullptr;
    QToolButton* m_close = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_error = nullptr;
    /// The editor holds edits the draft has not had yet.
    bool m_draftBehind = false;
    /// The draft changes because this popup handed it the editor's text.
    bool m_committing = false;
};

/// The floating panel that holds the popup: frameless, on top, on every workspace,
/// moved by dragging its background.
class TextClipEditorPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{760, 540};

    TextClipEditorPanel();

    /// Replaces the content with `popup`.
    void setPopup(TextClipEditorPopup* popup);
    TextClipEditorPopup* popup() const { return m_popup; }

Q_SIGNALS:
    void closing();
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<TextClipEditorPopup> m_popup;
    std::optional<QPoint> m_dragOffset;
};

/// Owns the editor panel for one editing period and decides when its closing
/// cancels the draft.
class TextClipEditorPanelController final : public QObject {
    Q_OBJECT

public:
    explicit TextClipEditorPanelController(QObject* parent = nullptr);
    ~TextClipEditorPanelController() override;

    /// Opens the editor for the view model's draft, or refreshes the open one.
    void show(MainClipboardViewModel& viewModel);
    /// Ends the editing period; with `cancelDraft` the draft is cancelled first.
    void tearDown(bool cancelDraft);
    /// A popup wired to this controller.
    TextClipEditorPopup* makeHostingController(MainClipboardViewModel& viewModel);

    TextClipEditorPanel* panel() const { return m_panel; }

private:
    QPointer<TextClipEditorPanel> m_panel;
    QPointer<MainClipboardViewModel> m_viewModel;
    bool m_shouldCancelDraftOnClose = true;
};

} // namespace tovarine
