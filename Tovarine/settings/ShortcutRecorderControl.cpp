/*
 * Turns the keys typed into a custom-drawn box into a shortcut, by way of three states. A click or
 * Space leaves Idle through `setState`; keys then pass from `event` to `keyPressEvent` and
 * `handleKey`, which ends the recording with `finish` or turns the key down with `refuse`, where
 * the box stays out of Idle and the next key is a new try. State changes go through `refresh`,
 * which brings tooltip, accessible value and picture into step. Owner callbacks may replace the
 * callbacks or delete the box, so they are copied before the call and a `QPointer` guards what
 * follows.
 */
#include "settings/ShortcutRecorderControl.h"

#include "model/QtKeyCodes.h"
#include "presentation/ShortcutSettingsService.h"
#include "style/Palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>

namespace tovarine {

namespace {

constexpr qreal kCornerRadius = 6;
constexpr qreal kActiveFillAlpha = 0.16;
constexpr int kTextInset = 10;

QString pressShortcutText()
{
    return QStringLiteral("Press shortcut");
}

QString notAcceptedText()
{
    return QStringLiteral("Not accepted");
}

/// The modifier a modifier key stands for; none for every other key.
std::optional<ShortcutModifiers> modifierOfKey(int key)
{
    // Ctrl maps to `command` and Meta or Super to `control`; the names do not follow the key caps.
    switch (key) {
    case Qt::Key_Control:
        return ShortcutModifiers::command;
    case Qt::Key_Alt:
        return ShortcutModifiers::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ShortcutModifiers::control;
    case Qt::Key_Shift:
        return ShortcutModifiers::shift;
    // An empty set, not `nullopt`: these keys count as modifiers, so they are never tried as a
    // shortcut's main key, but add nothing to the held ones.
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return ShortcutModifiers();
    default:
        return std::nullopt;
    }
}

bool holdsPrimaryModifier(const QKeyEvent& event)
{
    return qtkeys::modifiers(event.modifiers()).containsPrimaryModifier();
}

/// Button role, the fixed label as name, the display text as value and the
/// state's help.
class RecorderAccessible final : public QAccessibleWidget {
public:
    explicit RecorderAccessible(ShortcutRecorderControl* recorder)
        : QAccessibleWidget(recorder, QAccessible::Button, ShortcutRecorderControl::accessibleLabel())
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The constructor accepts only a recorder, so the cast holds. Value and help are read from
        // the widget at each query and cannot go stale.
        const auto* recorder = static_cast<const ShortcutRecorderControl*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return ShortcutRecorderControl::accessibleLabel();
        case QAccessible::Value:
            return recorder->displayText();
        case QAccessible::Help:
            return recorder->accessibleHelp();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* recorderAccessibleFactory(const QString& className, QObject* object)
{
    // Qt offers factories the class names of many objects; `nullptr` leaves the others to the
    // remaining factories and Qt's defaults.
    if (className == QLatin1String(ShortcutRecorderControl::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new RecorderAccessible(static_cast<ShortcutRecorderControl*>(object));
    return nullptr;
}

} // namespace

ShortcutRecorderControl::ShortcutRecorderControl(QWidget* parent)
    : QWidget(parent)
    , m_beep([] { QApplication::beep(); })
{
    // A static local runs its initialiser once, so the factory is installed with the first box and
    // not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(recorderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed)

    setFocusPolicy(Qt::StrongFocus);
    // With an input method in between, keys could be taken for composing text and not arrive as
    // plain key events.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAccessibleName(accessibleLabel());
    refresh();
}

// Rejected counts as recording here too. In Idle, `finish` has already taken charge of reporting
// the end, so nothing is reported twice.
ShortcutRecorderControl::~ShortcutRecorderControl()
{
    // Gone while recording: the owner must still take its grab back.
    if (m_state.kind != RecorderState::Kind::Idle && m_callbacks.onRecordingEnded)
        m_callbacks.onRecordingEnded();
}

void ShortcutRecorderControl::updateRecorder(const KeyboardShortcut& shortcut, Callbacks callbacks)
{
    Q_ASSERT(thread() == QThread::currentThread());
    // During a recording the new shortcut stays out of sight, since `displayText` reads it only in
    // Idle.
    m_shortcut = shortcut;
    refresh();
    m_callbacks = std::move(callbacks);
}

QString ShortcutRecorderControl::displayText() const
{
    switch (m_state.kind) {
    case RecorderState::Kind::Recording:
        return m_state.text.value_or(pressShortcutText());
    case RecorderState::Kind::Rejected:
        return m_state.text.value_or(notAcceptedText());
    case RecorderState::Kind::Idle:
        break;
    }
    return m_shortcut.displayString();
}

QString ShortcutRecorderControl::accessibleHelp() const
{
    // Rejected gets the idle help, although the next key is still taken as a new try.
    return m_state.kind == RecorderState::Kind::Recording ? recordingHelp() : idleHelp();
}

bool ShortcutRecorderControl::isActive() const
{
    return m_state.kind == RecorderState::Kind::Recording || hasFocus();
}

bool ShortcutRecorderControl::event(QEvent* event)
{
    if (m_state.kind != RecorderState::Kind::Idle) {
        // While recording every key is ours: shortcut keys before the window's
        // actions see them, and Tab before it moves the focus.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the same key as an ordinary key press
            // instead of matching it against shortcuts.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Called directly because `QWidget::event` would spend Tab on moving the focus before
            // `keyPressEvent` saw it.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRecorderControl::keyPressEvent(QKeyEvent* event)
{
    if (m_state.kind == RecorderState::Kind::Idle) {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            setState(RecorderState::recording());
            event->accept();
            return;
        }
        // An ignored key goes on to the parent widget, which is how the window gets its own keys
        // while the box is idle.
        event->ignore();
        return;
    }
    event->accept();
    // Modifiers alone never finish a recording; they only change the text shown.
    if (modifierOfKey(event->key())) {
        showModifiers(*event, true);
        return;
    }
    handleKey(event);
}

void ShortcutRecorderControl::keyReleaseEvent(QKeyEvent* event)
{
    if (m_state.kind == RecorderState::Kind::Idle) {
        event->ignore();
        return;
    }
    event->accept();
    if (modifierOfKey(event->key()))
        showModifiers(*event, false);
}

void ShortcutRecorderControl::showModifiers(const QKeyEvent& event, bool pressed)
{
    // After a refusal the text stays until a key that is not a modifier restarts the recording in
    // `handleKey`.
    if (m_state.kind != RecorderState::Kind::Recording)
        return;
    // A modifier's own event may or may not count it among the held ones,
    // depending on the platform: count it as the event says it now is.
    ShortcutModifiers held = qtkeys::modifiers(event.modifiers());
    // With Ctrl held and Shift going down, an event that lists only Ctrl still gives both; with
    // Ctrl going up, an event that still lists it gives Shift alone.
    const ShortcutModifiers own = modifierOfKey(event.key()).value_or(ShortcutModifiers());
    if (pressed)
        held.insert(own);
    else
        held.remove(own);
    const QString names = held.displayString();
    // No text at all lets `displayText` fall back to its prompt; an empty string would count as a
    // text and leave the box blank.
    setState(names.isEmpty() ? RecorderState::recording() : RecorderState::recording(names));
}

void ShortcutRecorderControl::handleKey(QKeyEvent* event)
{
    // A key after a refusal starts over. The state was not Idle, so `onRecordingBegan` does not
    // run a second time.
    if (m_state.kind != RecorderState::Kind::Recording)
        setState(RecorderState::recording());

    // Tested before anything else and whatever modifiers are held, so no combination with Escape
    // can be recorded.
    if (event->key() == Qt::Key_Escape) {
        finish({});
        return;
    }
    // With a primary modifier held, these two keys go on to the checks below like other keys.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !holdsPrimaryModifier(*event)) {
        finish(m_callbacks.onReset);
        return;
    }
    // A key without a code skips the paste check, and `fromKeyEvent` then decides about it.
    const std::optional<quint16> code = qtkeys::keyCode(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    const ShortcutModifiers modifiers = qtkeys::modifiers(event->modifiers());
    if (code && KeyboardShortcut::isPasteKey(*code, modifiers)) {
        // Its grab would swallow the paste key this app types into the window.
        const QString keys = modifiers.displayString() + QLatin1Char('+') +
                             (*code == 9 ? QStringLiteral("V") : QStringLiteral("Insert"));
        refuse(ShortcutSettingsService::pasteKeyReason(keys));
        return;
    }
    const std::optional<KeyboardShortcut> shortcut = KeyboardShortcut::fromKeyEvent(*event);
    if (shortcut && shortcut->isValid()) {
        // Set before `finish`, so the box shows the new shortcut as soon as it turns Idle, without
        // waiting for the owner's update.
        m_shortcut = *shortcut;
        refresh();
        // The lambda owns copies of callback and shortcut, so it stays valid if the owner replaces
        // the callbacks or deletes the box on the way.
        const auto onRecord = m_callbacks.onRecord;
        finish(onRecord ? std::function<void()>([onRecord, recorded = *shortcut] { onRecord(recorded); })
                        : std::function<void()>());
        return;
    }
    refuse(ShortcutSettingsService::invalidShortcutReason());
}

void ShortcutRecorderControl::refuse(const QString& reason)
{
    // Rejected is not an end: `onRecordingEnded` does not run, and the owner's grab stays
    // suspended for the next try.
    setState(RecorderState::rejected(notAcceptedText()));
    const QPointer<ShortcutRecorderControl> alive(this);
    // Copied: the owner may hand over new callbacks from inside this one.
    const auto onInvalid = m_callbacks.onInvalid;
    if (onInvalid)
        onInvalid(reason);
    // `onInvalid` may have deleted the box, and with it `m_beep`.
    if (alive && m_beep)
        m_beep();
}

void ShortcutRecorderControl::finish(std::function<void()> then)
{
    // Read before the state is reset, as it decides whether an end is reported.
    const bool wasRecording = m_state.kind != RecorderState::Kind::Idle;
    // Must come before `clearFocus`, which runs `focusOutEvent` at once: in any other state that
    // would call `finish` again and report the end twice.
    m_state = RecorderState::idle();
    refresh();
    // Taken before code that can reach the owner runs; from there on only locals are used until
    // `alive` has been checked.
    const auto onEnded = m_callbacks.onRecordingEnded;
    const QPointer<ShortcutRecorderControl> alive(this);
    clearFocus();
    if (then)
        then();
    // After the outcome, so a shortcut just saved is the one the owner keeps in force.
    if (wasRecording && onEnded)
        onEnded();
    if (alive)
        QWidget::update();
}

void ShortcutRecorderControl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Focus comes first, so the box already has it when `onRecordingBegan` runs. A click during a
    // recording or after a refusal leaves the state alone.
    setFocus(Qt::MouseFocusReason);
    if (m_state.kind == RecorderState::Kind::Idle)
        setState(RecorderState::recording());
}

void ShortcutRecorderControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    refresh();
}

void ShortcutRecorderControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Leaving the box cancels: there is no outcome to run, but the end is still reported.
    if (m_state.kind != RecorderState::Kind::Idle)
        finish({});
    else
        refresh();
}

void ShortcutRecorderControl::setState(RecorderState state)
{
    // Compared before the old state is overwritten: only a step out of Idle is a beginning, not
    // one between Recording and Rejected.
    const bool begins = m_state.kind == RecorderState::Kind::Idle && state.kind != RecorderState::Kind::Idle;
    m_state = std::move(state);
    refresh();
    const auto onBegan = m_callbacks.onRecordingBegan;
    // Runs last, when state and display are settled, since the owner may call back into the box.
    if (begins && onBegan)
        onBegan();
}

void ShortcutRecorderControl::refresh()
{
    const QString text = displayText();
    const QFontMetrics metrics(displayFont());
    // The tooltip appears only when the text is cut: a box 120 wide has 100 for text, so 130 gets
    // one and 90 clears it.
    setToolTip(metrics.horizontalAdvance(text) > width() - 2 * kTextInset ? text : QString());
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, text);
        QAccessible::updateAccessibility(&change);
    }
    QWidget::update();
}

QFont ShortcutRecorderControl::displayFont() const
{
    QFont result = font();
    // Shared by `refresh` and `paintEvent`, so the width measured for the tooltip is that of the
    // text drawn, heavier weight included.
    result.setWeight(m_state.kind == RecorderState::Kind::Recording ? QFont::DemiBold : QFont::Normal);
    return result;
}

void ShortcutRecorderControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Whether the text fits depends on the width, so the tooltip is worked out again.
    refresh();
}

void ShortcutRecorderControl::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor fill = colors.color(QPalette::Highlight);
    fill.setAlphaF(static_cast<float>(kActiveFillAlpha));
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(background, isActive() ? fill : colors.color(QPalette::Base));

    QColor border;
    QColor textColor;
    switch (m_state.kind) {
    case RecorderState::Kind::Recording:
        border = colors.color(QPalette::Highlight);
        textColor = border;
        break;
    case RecorderState::Kind::Rejected:
        border = paletteColor(PaletteColor::Red, colors);
        textColor = border;
        break;
    case RecorderState::Kind::Idle:
        border = hasFocus() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
        textColor = colors.color(QPalette::WindowText);
        break;
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one pixel line on pixel centres, which keeps it sharp and
    // inside the box.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

    const QFont textFont = displayFont();
    painter.setFont(textFont);
    painter.setPen(textColor);
    const QFontMetrics metrics(textFont);
    const QRect area(kTextInset, 0, width() - 2 * kTextInset, height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(displayText(), Qt::ElideRight, area.width()));
}

} // namespace tovarine
