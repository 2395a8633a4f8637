#include "browser/KeyboardSearchField.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace tovarine {

namespace {

constexpr int kFontSize = 16;
constexpr int kLeadingTextInset = 6;
constexpr int kTrailingTextInset = 40;
constexpr int kClearAreaInsetFromRight = 36;
constexpr int kClearAreaWidth = 32;
constexpr int kClearAreaHeight = 28;

constexpr Qt::KeyboardModifiers kCountedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

std::optional<SearchFieldCommand> searchFieldCommand(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers counted = modifiers & kCountedModifiers;
    if (counted == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return SearchFieldCommand::Commit;
        case Qt::Key_PageUp:
            return SearchFieldCommand::PageUp;
        case Qt::Key_PageDown:
            return SearchFieldCommand::PageDown;
        case Qt::Key_Delete:
            return SearchFieldCommand::DeleteForward;
        case Qt::Key_Up:
            return SearchFieldCommand::MoveUp;
        case Qt::Key_Down:
            return SearchFieldCommand::MoveDown;
        default:
            return std::nullopt;
        }
    }
    if (counted == Qt::ShiftModifier) {
        if (key == Qt::Key_Up)
            return SearchFieldCommand::ExtendSelectionUp;
        if (key == Qt::Key_Down)
            return SearchFieldCommand::ExtendSelectionDown;
        return std::nullopt;
    }
    if ((counted == Qt::ControlModifier || counted == Qt::MetaModifier) && key == Qt::Key_G)
        return SearchFieldCommand::GroupSelection;
    return std::nullopt;
}

KeyboardSearchField::KeyboardSearchField(QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("Search clips"));
    setFrame(false);
    QFont textFont = font();
    textFont.setPixelSize(kFontSize);
    textFont.setWeight(QFont::Normal);
    setFont(textFont);
    setFocusPolicy(Qt::StrongFocus);
    setTextMargins(kLeadingTextInset, 0, kTrailingTextInset, 0);
    setClearButtonEnabled(false);
    // The clear area takes a press like a button, so the pointer says so over it.
    setMouseTracking(true);
    connect(this, &QLineEdit::textChanged, this, [this] { updateClearAreaCursor(mapFromGlobal(QCursor::pos())); });
}

void KeyboardSearchField::updateClearAreaCursor(const QPoint& position)
{
    const bool overClearArea = !text().isEmpty() && clearArea().contains(position);
    setCursor(overClearArea ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void KeyboardSearchField::mouseMoveEvent(QMouseEvent* event)
{
    updateClearAreaCursor(event->position().toPoint());
    QLineEdit::mouseMoveEvent(event);
}

QRect KeyboardSearchField::clearArea() const
{
    return QRect(width() - kClearAreaInsetFromRight, height() / 2 - kClearAreaHeight / 2, kClearAreaWidth,
                 kClearAreaHeight);
}

void KeyboardSearchField::clearSearchText()
{
    setText(QString());
    if (m_onDirectTextChange)
        m_onDirectTextChange(QString());
}

bool KeyboardSearchField::event(QEvent* event)
{
    // Claiming the list keys here keeps a window shortcut on the same key (a bare
    // Return or Delete of the panel) from firing while the caret is in the field.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (searchFieldCommand(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KeyboardSearchField::keyPressEvent(QKeyEvent* event)
{
    const std::optional<SearchFieldCommand> command = searchFieldCommand(event->key(), event->modifiers());
    if (!command) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Taken even when its action is absent, so the text never sees a list key and
    // the key never reaches the panel behind the field.
    event->accept();
    run(*command);
}

void KeyboardSearchField::run(SearchFieldCommand command) const
{
    const std::function<void()>* action = nullptr;
    switch (command) {
    case SearchFieldCommand::MoveUp:
        action = &m_actions.onMoveUp;
        break;
    case SearchFieldCommand::MoveDown:
        action = &m_actions.onMoveDown;
        break;
    case SearchFieldCommand::ExtendSelectionUp:
        action = &m_actions.onExtendSelectionUp;
        break;
    case SearchFieldCommand::ExtendSelectionDown:
        action = &m_actions.onExtendSelectionDown;
        break;
    case SearchFieldCommand::PageUp:
        action = &m_actions.onPageUp;
        break;
    case SearchFieldCommand::PageDown:
        action = &m_actions.onPageDown;
        break;
    case SearchFieldCommand::Commit:
        action = &m_actions.onCommit;
        break;
    case SearchFieldCommand::GroupSelection:
        action = &m_actions.onGroupSelection;
        break;
    case SearchFieldCommand::DeleteForward:
        action = &m_actions.onDeleteForward;
        break;
    }
    if (action && *action)
        (*action)();
}

void KeyboardSearchField::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && !text().isEmpty() && clearArea().contains(event->position().toPoint())) {
        clearSearchText();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void KeyboardSearchField::requestFocus(int request)
{
    m_pendingFocusRequest = request;
    m_focusAttemptCount = 0;
    scheduleFocusAttempt(request, std::chrono::milliseconds(0));
}

void KeyboardSearchField::scheduleFocusAttempt(int request, std::chrono::milliseconds delay)
{
    // The field as context: an attempt due after the field is gone never runs.
    QTimer::singleShot(delay, this, [this, request] { attemptFocus(request); });
}

bool KeyboardSearchField::canTakeFocus() const
{
    if (!isVisible())
        return false;
    const QWidget* host = window();
    if (!host->isActiveWindow())
        return false;
    // A sheet: a shown window-modal window over the field's window.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows) {
        if (other != host && other->isVisible() && other->windowModality() == Qt::WindowModal &&
            other->parentWidget() && other->parentWidget()->window() == host)
            return false;
    }
    return true;
}

void KeyboardSearchField::attemptFocus(int request)
{
    if (m_pendingFocusRequest != request)
        return;
    if (canTakeFocus()) {
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
        if (hasFocus()) {
            m_pendingFocusRequest.reset();
            return;
        }
    }
    ++m_focusAttemptCount;
    if (m_focusAttemptCount < m_focusRetryPolicy.maximumAttempts)
        scheduleFocusAttempt(request, m_focusRetryPolicy.retryDelay);
}

} // namespace tovarine
