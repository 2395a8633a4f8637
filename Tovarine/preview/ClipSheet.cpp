/*
 * Provides the dialog frame that the concrete sheets fill: header, field, error line and button
 * rows are stacked in the order the helpers are called. Return and Escape are routed here to the
 * submit, default and cancel actions a sheet has registered. Cancelling only reports to the
 * sheet's callback; the dialog is hidden by dismiss(). A sheet calls refit() after its contents
 * change, since the height is fixed.
 */
#include "preview/ClipSheet.h"

#include "style/Palette.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kMargin = 22;
constexpr int kSpacing = 16;
constexpr int kHeaderSpacing = 6;

} // namespace

// Any widget of the target window will do as `window`, as its top-level window becomes the parent;
// null gives a dialog without a parent.
ClipSheet::ClipSheet(int width, const QString& title, const QString& message, QWidget* window)
    : QDialog(window ? window->window() : nullptr)
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setFont(textFont(TextStyle::Headline, std::nullopt, font()));
    m_title->setWordWrap(true);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("sheetMessage"));
    m_message->setFont(textFont(TextStyle::Subheadline, std::nullopt, font()));
    m_message->setWordWrap(true);
    QPalette secondary = m_message->palette();
    secondary.setColor(QPalette::WindowText, paletteColor(PaletteColor::Secondary, palette()));
    m_message->setPalette(secondary);
    header->addWidget(m_title);
    header->addWidget(m_message);
    layout->addLayout(header);
    m_layout = layout;
}

void ClipSheet::dismiss()
{
    // Goes straight to QDialog, past the overridden reject(), which would run the cancel action.
    QDialog::done(QDialog::Rejected);
}

// The row starts empty; the caller's addStretch(1) decides which buttons move to the trailing
// edge.
QHBoxLayout* ClipSheet::buttonRow()
{
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignVCenter);
    m_layout->addLayout(row);
    return row;
}

QPushButton* ClipSheet::addButton(QHBoxLayout* row, const QString& title, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    // Return is the sheet's own (keyPressEvent): no button takes it on its own.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The action is called untested, so it must not be empty.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(button);
    return button;
}

// The sheet tracks one field: a second call would take over m_field and m_submit, and with them
// Return and the initial focus.
QLineEdit* ClipSheet::addField(const QString& placeholder, std::function<void()> onSubmit)
{
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("sheetField"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setClearButtonEnabled(false);
    m_submit = std::move(onSubmit);
    m_layout->addWidget(m_field);
    return m_field;
}

QLabel* ClipSheet::addErrorLabel(bool captionStyle)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("sheetError"));
    label->setWordWrap(true);
    label->setFont(textFont(captionStyle ? TextStyle::Caption : TextStyle::Footnote, std::nullopt, font()));
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, paletteColor(PaletteColor::Red, palette()));
    label->setPalette(red);
    // Takes no room while hidden; whoever shows it has to call refit().
    label->hide();
    m_layout->addWidget(label);
    return label;
}

void ClipSheet::setHeaderTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

void ClipSheet::refit()
{
    // Wrapped labels need more height at a smaller width, so the height is computed from the fixed
    // width, once pending layout changes are applied.
    if (QLayout* sheetLayout = layout()) {
        sheetLayout->activate();
        setFixedHeight(sheetLayout->totalHeightForWidth(width()));
    }
}

void ClipSheet::reject()
{
    // Escape and a close of the window land here; the host closes the sheet afterwards.
    if (m_cancel)
        m_cancel();
}

void ClipSheet::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Return in the field submits; anywhere else it clicks the default button if that is
        // enabled. In both cases the event ends here and QDialog does not act on it as well.
        if (m_field && focusWidget() == m_field) {
            if (m_submit)
                m_submit();
        } else if (m_defaultButton && m_defaultButton->isEnabled()) {
            m_defaultButton->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void ClipSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Measured again at each show, which takes in changes made while the sheet was hidden.
    refit();
    if (m_field)
        m_field->setFocus(Qt::OtherFocusReason);
}

} // namespace tovarine
