#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The frame the clip sheets share: a window-modal dialog of fixed width with a header,
// a body and a row of buttons at the trailing edge. A sheet never closes itself: its
// host closes it (`dismiss()`) once the view model clears the state that shows it.
// Escape, "Cancel" and a close of the dialog's window each run the sheet's cancel once.
namespace tovarine {

class ClipSheet : public QDialog {
    Q_OBJECT

public:
    /// Hides the sheet without running its cancel: for the host, once the state is gone.
    void dismiss();

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

protected:
    ClipSheet(int width, const QString& title, const QString& message, QWidget* window);

    /// The stack below the header, for the sheet's own controls.
    QVBoxLayout* body() const { return m_layout; }
    /// A row with a flexible spacer; buttons added after `leading` go to the trailing edge.
    QHBoxLayout* buttonRow();
    QPushButton* addButton(QHBoxLayout* row, const QString& title, std::function<void()> action);
    /// A text field whose Return runs `onSubmit` (once: the default button is not pressed too).
    QLineEdit* addField(const QString& placeholder, std::function<void()> onSubmit);
    /// A red line for the view model's error, in `captionStyle` or else the footnote style.
    QLabel* addErrorLabel(bool captionStyle);
    void setDefaultAction(QPushButton* button) { m_defaultButton = button; }
    void setCancelAction(std::function<void()> cancel) { m_cancel = std::move(cancel); }
    void setHeaderTitle(const QString& title);
    /// Fits the height to the fixed width after the contents changed.
    void refit();

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLineEdit* m_field = nullptr;
    std::function<void()> m_submit;
    std::function<void()> m_cancel;
    QPushButton* m_defaultButton = nullptr;
};

} // namespace tovarine
