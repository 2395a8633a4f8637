#include "preview/OpenInApplicationPickerDialog.h"

#include "style/ApplicationIcons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovarine {

namespace {

/// Holds the list at the tallest height at which it shows whole rows only: the room a
/// layout gives is seldom a whole number of rows, and a half row at the bottom reads
/// as cut. What is left over stays empty below the list.
class WholeRowsFrame final : public QWidget {
public:
    WholeRowsFrame(QListWidget* list, QWidget* parent)
        : QWidget(parent)
        , m_list(list)
    {
        list->setParent(this);
        // Rows of one height, scrolled a row at a time, in a viewport no scroll bar
        // takes height from: every position shows whole rows.
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
    }

    QSize sizeHint() const override { return m_list->sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return {m_list->minimumSizeHint().width(), chrome() + std::max(1, rowHeight())};
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_list->setGeometry(0, 0, width(), fittedHeight(height())); }

private:
    /// The list's height around its viewport: its frame (a list sets no viewport margins).
    int chrome() const { return m_list->height() - m_list->contentsRect().height(); }
    int rowHeight() const { return m_list->count() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height(); }
    int fittedHeight(int room) const
    {
        const int row = rowHeight();
        if (row <= 0)
            return room;
        const int rows = std::max(1, (room - chrome()) / row);
        return std::min(room, chrome() + rows * row);
    }

    QListWidget* m_list;
};

} // namespace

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
    layout->addWidget(new WholeRowsFrame(list, &dialog));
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
