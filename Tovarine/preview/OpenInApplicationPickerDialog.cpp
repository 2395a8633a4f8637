#include "preview/OpenInApplicationPickerDialog.h"

#include "style/ApplicationIcons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovarine {

std::optional<OpenInApplicationViewState>
OpenInApplicationPickerDialog::chooseApplication(const QList<OpenInApplicationChoice>& choices)
{
    QDialog dialog;
    dialog.setWindowTitle(m_title);
    dialog.setModal(true);

    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const OpenInApplicationChoice& choice : choices)
        list->addItem(new QListWidgetItem(applicationIcon(choice.icon), choice.application.displayName));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* open = buttons->addButton(m_confirmText, QDialogButtonBox::AcceptRole);
    open->setDefault(true);
    open->setEnabled(false);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);

    QObject::connect(list, &QListWidget::itemSelectionChanged, open,
                     [list, open] { open->setEnabled(list->currentRow() >= 0 && !list->selectedItems().isEmpty()); });
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int row = list->currentRow();
    if (row < 0 || row >= choices.size() || list->selectedItems().isEmpty())
        return std::nullopt;
    return choices[row].application;
}

} // namespace tovarine
