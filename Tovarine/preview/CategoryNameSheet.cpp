/*
 * Asks for a category's name and hands it to the host through onSave, from the Save button or the
 * field's Return. The sheet doesn't close itself on a save: the host either ends it or reports
 * back through setErrorMessage().
 */
#include "preview/CategoryNameSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tovarine {

namespace {

constexpr int kWidth = 340;

} // namespace

QString CategoryNameSheetContext::id() const
{
    return renamedCategory ? QStringLiteral("rename-") + renamedCategory->text() : QStringLiteral("create");
}

CategoryNameSheet::CategoryNameSheet(const QString& title, const QString& message, const QString& actionTitle,
                                     std::optional<QString> errorMessage, std::function<void()> onCancel,
                                     std::function<void(const QString&)> onSave, const QString& initialName,
                                     QWidget* window)
    : ClipSheet(kWidth, title, message, window)
    , m_onSave(std::move(onSave))
{
    // The field's Return saves the name as typed; the host's view model judges it.
    m_field = addField(QStringLiteral("Category Name"), [this] { m_onSave(name()); });
    m_field->setText(initialName);
    // Connected only after the initial text is set: the slot uses m_save, which doesn't exist yet.
    // The call at the constructor's end sets the button's first state.
    connect(m_field, &QLineEdit::textChanged, this, &CategoryNameSheet::updateSaveEnabled);
    m_error = addErrorLabel(true);

    QHBoxLayout* row = buttonRow();
    row->addStretch(1);
    // Copied here, because the same callback is moved into the cancel action further down.
    m_cancel = addButton(row, QStringLiteral("Cancel"), onCancel);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save = addButton(row, actionTitle, [this] { m_onSave(name()); });
    m_save->setObjectName(QStringLiteral("save"));
    setDefaultAction(m_save);
    setCancelAction(std::move(onCancel));
    setErrorMessage(errorMessage);
    updateSaveEnabled();
}

QString CategoryNameSheet::name() const
{
    return m_field->text();
}

void CategoryNameSheet::setErrorMessage(const std::optional<QString>& errorMessage)
{
    m_error->setText(errorMessage.value_or(QString()));
    m_error->setVisible(errorMessage.has_value());
    // Showing or hiding the error changes the height the content needs.
    refit();
}

void CategoryNameSheet::updateSaveEnabled()
{
    // Only the test trims: " A " enables Save and is passed on with its spaces.
    m_save->setEnabled(!name().trimmed().isEmpty());
}

} // namespace tovarine
