/*
 * Joins a search field and a clear button, and carries the user's edits out through two callbacks.
 * Typing, direct changes reported by the field and the clear button all end in `applyText`, while
 * text set from outside only changes what is shown. That split keeps a query coming from the model
 * from being written back to it. The button's visibility follows the text itself, whoever changed
 * it.
 */
#include "browser/ClearableClipSearchField.h"

#include "style/SymbolIcons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tovarine {

namespace {

constexpr int kHeight = 30;
constexpr int kClearButtonWidth = 36;
constexpr int kClearButtonHeight = 28;
constexpr int kClearSymbolSize = 16;

} // namespace

ClearableClipSearchField::ClearableClipSearchField(std::function<void(const QString&)> writeText,
                                                   std::function<void(const QString&)> onTextChange,
                                                   SearchFieldActions actions, QWidget* parent)
    : QWidget(parent)
    , m_writeText(std::move(writeText))
    , m_onTextChange(std::move(onTextChange))
{
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_field = new KeyboardSearchField(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setActions(std::move(actions));
    m_field->setOnDirectTextChange([this](const QString& text) { applyText(text); });
    layout->addWidget(m_field, 1);

    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearSearch"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setIcon(symbolIcon(u"xmark.circle.fill"));
    m_clearButton->setIconSize(QSize(kClearSymbolSize, kClearSymbolSize));
    m_clearButton->setFixedSize(kClearButtonWidth, kClearButtonHeight);
    m_clearButton->setToolTip(QStringLiteral("Clear search"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear search"));
    m_clearButton->setCursor(Qt::PointingHandCursor);
    // The caret stays in the field when the button is pressed.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_clearButton);

    // `textEdited` is silent for `setText`, so only the user's edits reach `applyText`;
    // `textChanged` fires for both, which the button's visibility needs.
    connect(m_field, &QLineEdit::textEdited, this, &ClearableClipSearchField::applyText);
    connect(m_field, &QLineEdit::textChanged, this, &ClearableClipSearchField::updateClearButton);
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        // Setting the text hides the button through `textChanged` but does not emit `textEdited`,
        // so the empty query has to be applied by hand.
        m_field->setText(QString());
        applyText(QString());
    });
    // No signal has fired yet, so the initial state is set here.
    updateClearButton();
}

void ClearableClipSearchField::applyText(const QString& text)
{
    // Either callback may be empty; calling an empty `std::function` would throw.
    if (m_writeText)
        m_writeText(text);
    if (m_onTextChange)
        m_onTextChange(text);
}

void ClearableClipSearchField::updateClearButton()
{
    m_clearButton->setVisible(!m_field->text().isEmpty());
}

void ClearableClipSearchField::setText(const QString& text)
{
    // `QLineEdit::setText` moves the caret to the end and clears selection and undo history, even
    // for equal text. Without this check, a model echoing each edit would disturb typing in the
    // middle of a word.
    if (m_field->text() != text)
        m_field->setText(text);
}

QString ClearableClipSearchField::text() const
{
    return m_field->text();
}

void ClearableClipSearchField::setFocusRequest(int request)
{
    // Starting from -1, the requests 0, 0, 1 ask for the focus at the first 0 and at 1. Only the
    // latest value is remembered.
    if (request == m_lastFocusRequest)
        return;
    m_lastFocusRequest = request;
    m_field->requestFocus(request);
}

void ClearableClipSearchField::setActions(SearchFieldActions actions)
{
    m_field->setActions(std::move(actions));
}

} // namespace tovarine
