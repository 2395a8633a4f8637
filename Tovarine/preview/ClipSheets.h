/*
 * Declares three modal-style sheets for one clip, each built from a MainClipboardViewModel and a
 * window on the common ClipSheet base. One moves the clip to a category, one edits its title, one
 * edits its expansion shortcut. Each sheet keeps the view model by reference and its widgets as
 * plain pointers that start out null. The public accessors hand out those same widgets, so a
 * caller works on the live controls and not on copies.
 */
#pragma once

#include "preview/ClipSheet.h"

#include <QPointer>

// Forward declarations are enough while the header handles these widgets through pointers; code
// that calls into one includes its Qt header itself.
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovarine {

class MainClipboardViewModel;

/// Moves the focused clip to one of the picker's categories.
class ClipMoveCategorySheet final : public ClipSheet {
    Q_OBJECT

public:
    ClipMoveCategorySheet(MainClipboardViewModel& viewModel, QWidget* window);

    /// The target rows, in the picker's order.
    QList<QAbstractButton*> targetButtons() const;
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void rebuildTargets();

    // A plain reference: nothing clears it when the view model is destroyed, so the view model has
    // to outlive the sheet.
    MainClipboardViewModel& m_viewModel;
    QWidget* m_targets = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Gives the clip a title of the user's, or takes it away.
class ClipRenameSheet final : public ClipSheet {
    Q_OBJECT

public:
    ClipRenameSheet(MainClipboardViewModel& viewModel, QWidget* window);

    QLineEdit* titleField() const { return m_field; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

private:
    void followViewModel();

    MainClipboardViewModel& m_viewModel;
    QLineEdit* m_field = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

/// Assigns, edits or removes the clip's text-expansion shortcut.
class ClipExpansionShortcutSheet final : public ClipSheet {
    Q_OBJECT

public:
    ClipExpansionShortcutSheet(MainClipboardViewModel& viewModel, QWidget* window);

    QLineEdit* shortcutField() const { return m_field; }
    QCheckBox* enabledBox() const { return m_enabled; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

private:
    void followEditor();
    void followDrafts();
    void followError();

    MainClipboardViewModel& m_viewModel;
    QLineEdit* m_field = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace tovarine
