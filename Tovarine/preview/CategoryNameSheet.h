#pragma once

#include "preview/ClipSheet.h"

#include "model/Identifiers.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovarine {

/// Why the category sheet is shown: to create a category, or to rename one.
struct CategoryNameSheetContext {
    /// The category whose name is edited; none to create a new one.
    std::optional<UserClipCategoryID> renamedCategory;
    QString initialName;

    static CategoryNameSheetContext create(const QString& initialName = QString())
    {
        return {std::nullopt, initialName};
    }
    static CategoryNameSheetContext rename(const UserClipCategoryID& category, const QString& initialName)
    {
        return {category, initialName};
    }

    bool isCreate() const { return !renamedCategory.has_value(); }
    /// "create", or "rename-" and the category's identifier: the host presents by it.
    QString id() const;

    friend bool operator==(const CategoryNameSheetContext&, const CategoryNameSheetContext&) = default;
};

/// A one-field sheet for a category's name, driven by what its host passes in.
class CategoryNameSheet final : public ClipSheet {
    Q_OBJECT

public:
    CategoryNameSheet(const QString& title, const QString& message, const QString& actionTitle,
                      std::optional<QString> errorMessage, std::function<void()> onCancel,
                      std::function<void(const QString&)> onSave, const QString& initialName, QWidget* window);

    /// The host's error for the last save, shown under the field.
    void setErrorMessage(const std::optional<QString>& errorMessage);

    QString name() const;
    QLineEdit* nameField() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

private:
    void updateSaveEnabled();

    std::function<void(const QString&)> m_onSave;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tovarine
