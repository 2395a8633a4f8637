#include "shell/ClipboardStudioPanel.h"

#include "HostKit/WindowHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tovarine {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

/// `window` or a window it is transient for, however far up, is `ancestor`.
bool belongsTo(const QWindow* window, const QWindow* ancestor)
{
    for (; window; window = window->transientParent()) {
        if (window == ancestor)
            return true;
    }
    return false;
}

/// A window of its own that the window manager takes on: not a menu, a tooltip or a
/// splash screen.
bool isStandaloneWindow(const QWidget& widget)
{
    if (!widget.isWindow() || widget.windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return false;
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool isTextEditingKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers looked = event.modifiers() & ~Qt::KeypadModifier;
    if (looked != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ClipboardStudioPanel::isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

ClipboardStudioPanel::ClipboardStudioPanel(PrivacyLogger shortcutLogger, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_shortcutLogger(std::move(shortcutLogger))
{
    setObjectName(QStringLiteral("TovarineClipboardStudioPanel"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(initialSize);
    setMinimumSize(minimumStudioSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setLevel(statusBarLevel);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ClipboardStudioPanel::focusWindowChanged);
}

ClipboardStudioPanel::~ClipboardStudioPanel()
{
    qApp->removeEventFilter(this);
}

void ClipboardStudioPanel::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

bool ClipboardStudioPanel::isKey() const
{
    const QWindow* handle = windowHandle();
    return handle && isVisible() && belongsTo(QGuiApplication::focusWindow(), handle);
}

bool ClipboardStudioPanel::takesTyping() const
{
    if (!isKey())
        return false;
    if (QGuiApplication::focusWindow() != windowHandle())
        return true;
    // The toolkit goes on counting the window as focused a while after a hide.
    if (!m_windowSystemFocus.value_or(true))
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    if (isTextInput(focus))
        return true;
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    return std::none_of(widgets.cbegin(), widgets.cend(), [this](const QWidget* widget) {
        return widget->window() == this && isTextInput(widget) && widget->isVisible() && widget->isEnabled();
    });
}

bool ClipboardStudioPanel::hasAttachedSheet() const
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && window->windowModality() == Qt::WindowModal &&
            window->windowHandle() && belongsTo(window->windowHandle(), windowHandle()))
            return true;
    }
    return false;
}

bool ClipboardStudioPanel::hasModalWindow()
{
    return QApplication::activeModalWidget() != nullptr;
}

int ClipboardStudioPanel::level() const
{
    return m_level;
}

void ClipboardStudioPanel::setLevel(int level)
{
    m_level = level >= statusBarLevel ? statusBarLevel : normalLevel;
    // The window manager's state, not the toolkit's stay-on-top flag: a change of that
    // flag makes the toolkit replace the native window at the next show, and the hints
    // given to the old one before the map are lost.
    if (const QWindow* handle = windowHandle())
        hostkit::keepAbove(handle->winId(), m_level == statusBarLevel);
    keepOwnedWindowsInLayer();
}

bool ClipboardStudioPanel::ownsWindow(const QWidget* widget) const
{
    if (!widget || widget == this || !isStandaloneWindow(*widget))
        return false;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->window()->parentWidget()) {
        if (parent->window() == this)
            return true;
    }
    const QWindow* handle = widget->windowHandle();
    const QWindow* panel = windowHandle();
    return handle && panel && handle != panel && belongsTo(handle, panel);
}

bool ClipboardStudioPanel::hasOwnedWindowShown() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [this](const QWidget* window) { return window->isVisible() && ownsWindow(window); });
}

void ClipboardStudioPanel::windowShown(QWidget& window)
{
    if (&window == this || !isStandaloneWindow(window))
        return;
    QWindow* handle = window.windowHandle();
    if (isVisible() && handle && !handle->transientParent()) {
        // Left alone it would stand on the toolkit's hidden leader window, or on
        // nothing: the window manager then keeps it under the panel's layer, and a
        // click on the panel buries it there.
        handle->setTransientParent(windowHandle());
        m_adopted.append(&window);
    }
    if (ownsWindow(&window)) {
        keepInLayer(window);
        // The layer is a property the window manager reads as it takes the window on;
        // the toolkit writes that property too, on a connection of its own, and the
        // later write wins. Once on screen the layer is asked for again, as a request.
        m_awaitingMap.removeAll(nullptr);
        if (!m_awaitingMap.contains(&window))
            m_awaitingMap.append(&window);
    }
}

void ClipboardStudioPanel::adoptModalWindows()
{
    // A modal window up before the panel shows (a save dialog opened as the panel went
    // away) blocks it: left to itself, the panel would cover it while it kept the keyboard.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWindow* handle = window->windowHandle();
        if (window == this || !window->isVisible() || window->windowModality() == Qt::NonModal ||
            !isStandaloneWindow(*window) || !handle || handle->transientParent())
            continue;
        handle->setTransientParent(windowHandle());
        m_adopted.append(window);
        // Already on screen: the toolkit wrote what it stands on as it showed it.
        hostkit::standOn(handle->winId(), winId());
    }
}

void ClipboardStudioPanel::windowHidden(QWidget& window)
{
    const bool owned = ownsWindow(&window);
    m_awaitingMap.removeAll(&window);
    if (m_adopted.removeAll(&window) > 0) {
        // Shown again while the panel is away, it is a window of its own.
        if (QWindow* handle = window.windowHandle(); handle && handle->transientParent() == windowHandle())
            handle->setTransientParent(nullptr);
    }
    m_adopted.removeAll(nullptr);
    if (owned && isVisible()) {
        // Next turn: whatever closed it may put up another window of the panel first.
        QTimer::singleShot(0, this, &ClipboardStudioPanel::takeKeyboardBack);
    }
}

void ClipboardStudioPanel::takeKeyboardBack()
{
    // The window manager hands the keyboard on to a window of its choosing once one
    // of the panel's windows goes, often another application's.
    QWindow* handle = windowHandle();
    if (!handle || !isVisible() || hasOwnedWindowShown())
        return;
    // Closed before the toolkit heard the focus leave it, a window of the panel still
    // counts as focused there. The toolkit then sets the focus itself, with the time of
    // the last event it read, and the window system drops a change older than the
    // close: the window manager is asked instead.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus != handle && belongsTo(focus, handle))
        hostkit::askForKeyboard(handle->winId());
    else
        handle->requestActivate();
    if (onKeyboardAsked)
        onKeyboardAsked();
}

bool ClipboardStudioPanel::holdsLayer() const
{
    return isVisible() && m_level == statusBarLevel;
}

void ClipboardStudioPanel::keepInLayer(const QWidget& window) const
{
    // A window that asks to stay on top on its own keeps its layer.
    const QWindow* handle = window.windowHandle();
    if (!handle || handle->flags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    // The window manager stacks a window of the normal layer under the panel, even
    // one transient for it, and one mapped before the panel is not linked to it at all.
    // With the panel away, a window left in that layer would float over every other
    // application's windows.
    hostkit::keepAbove(handle->winId(), holdsLayer());
}

void ClipboardStudioPanel::keepOwnedWindowsInLayer() const
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && ownsWindow(window))
            keepInLayer(*window);
    }
}

void ClipboardStudioPanel::raiseOwnedWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && ownsWindow(window))
            window->raise();
    }
}

void ClipboardStudioPanel::takeKeyboard()
{
    if (!handKeyboardToBlockingWindow())
        activateWindow();
}

bool ClipboardStudioPanel::handKeyboardToBlockingWindow()
{
    // The panel takes no keys while a window of its own blocks it.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !ownsWindow(modal))
        return false;
    modal->raise();
    modal->activateWindow();
    return true;
}

bool ClipboardStudioPanel::isInside(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == this;
}

void ClipboardStudioPanel::focusWindowChanged()
{
    // The window system tells of the focus leaving a hidden panel late, after the
    // hide that caused it: there is nothing left to hide.
    const bool key = isKey();
    if (!isVisible()) {
        m_wasKey = false;
        return;
    }
    // A popup of this application (the tray's menu) holds the keyboard only while it is
    // open, and the focus comes back when it closes: the panel keeps its turn.
    if (const QWindow* focus = QGuiApplication::focusWindow(); focus && focus->type() == Qt::Popup)
        return;
    // A window of its own that blocks it keeps the keyboard: the panel must not hold
    // the focus behind it.
    if (QGuiApplication::focusWindow() == windowHandle())
        handKeyboardToBlockingWindow();
    const bool resigned = m_wasKey && !key;
    m_wasKey = key;
    if (resigned && onResignKey)
        onResignKey();
}

bool ClipboardStudioPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_ownMapPending && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_ownMapPending = false;
        // Shown again before the window manager let it go after a hide, it clears the
        // layer and workspace written for this show as it lets go: asked again, as requests.
        hostkit::keepAbove(windowHandle()->winId(), m_level == statusBarLevel);
        hostkit::keepOnAllWorkspacesOffTaskbar(windowHandle()->winId());
        // The window manager forgot what stood on the panel when it last hid, and knew no
        // panel yet when a window up before this show was put on it: told again.
        m_adopted.removeAll(nullptr);
        for (const QPointer<QWidget>& window : std::as_const(m_adopted)) {
            if (window->isVisible() && window->windowHandle())
                hostkit::standOn(window->windowHandle()->winId(), winId());
        }
        return false;
    }
    if (event->type() == QEvent::Expose && !m_awaitingMap.isEmpty()) {
        if (auto* handle = qobject_cast<QWindow*>(watched); handle && handle->isExposed()) {
            const auto found =
                std::find_if(m_awaitingMap.cbegin(), m_awaitingMap.cend(), [handle](const QPointer<QWidget>& window) {
                    return window && window->windowHandle() == handle;
                });
            if (found != m_awaitingMap.cend()) {
                const QPointer<QWidget> window = *found;
                m_awaitingMap.removeAll(window);
                if (window->isVisible() && ownsWindow(window))
                    keepInLayer(*window);
            }
        }
        return false;
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // Show is sent once the window exists and before it maps: the window manager
        // reads the layer and the window it stands on as it takes the window on.
        // Spontaneous ones come from the window manager (minimizing, restoring).
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            windowShown(*widget);
        else
            windowHidden(*widget);
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    if (!isInside(watched) && watched != windowHandle())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        if (onBeforeKey)
            onBeforeKey();
        if (isTextInput(focusWidget()) && isTextEditingKey(*key)) {
            // A line edit's Return, Escape and Backspace are its own: Qt would
            // fire the window's shortcuts for them first.
            event->accept();
            return true;
        }
    }
    const std::optional<SelectedClipPanelShortcutAction> action = selectedClipShortcutAction(*key);
    if (!action)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, so no shortcut fires; the press itself comes next, to the
        // window first, where it is taken before any widget sees it.
        event->accept();
        return true;
    }
    m_shortcutLogger.log(AppLogLevel::Notice, AppLogCategory::Shortcuts,
                         QStringLiteral("selected-clip-shortcut-key-equivalent"),
                         QStringLiteral("Selected clip shortcut key equivalent received"), keyEventMetadata(*action));
    const bool handled = onSelectedClipShortcut ? onSelectedClipShortcut(*action) : false;
    LogMetadata metadata = keyEventMetadata(*action);
    metadata[QStringLiteral("handled")] = text(handled);
    m_shortcutLogger.log(handled ? AppLogLevel::Notice : AppLogLevel::Debug, AppLogCategory::Shortcuts,
                         QStringLiteral("selected-clip-shortcut-key-equivalent-result"),
                         QStringLiteral("Selected clip shortcut key equivalent consumed"), metadata);
    event->accept();
    return true;
}

LogMetadata ClipboardStudioPanel::keyEventMetadata(SelectedClipPanelShortcutAction action) const
{
    const QWidget* responder = focusWidget();
    return {
        {QStringLiteral("action"), rawValue(action)},
        {QStringLiteral("visible"), text(isVisible())},
        {QStringLiteral("key"), text(isKey())},
        {QStringLiteral("main"), QStringLiteral("false")},
        {QStringLiteral("attachedSheet"), text(hasAttachedSheet())},
        {QStringLiteral("modalWindow"), text(hasModalWindow())},
        {QStringLiteral("firstResponderType"),
         responder ? QString::fromLatin1(responder->metaObject()->className()) : QStringLiteral("nil")},
    };
}

void ClipboardStudioPanel::showEvent(QShowEvent* event)
{
    // The window exists and is not mapped yet: the window manager reads the layer as it
    // takes the window on (and drops it whenever the panel is hidden).
    if (const QWindow* handle = windowHandle())
        hostkit::keepAbove(handle->winId(), m_level == statusBarLevel);
    m_ownMapPending = true;
    adoptModalWindows();
    // Windows of its own still up from an earlier show, or shown while it was away,
    // come back into its layer; the show raises them over it.
    keepOwnedWindowsInLayer();
    QWidget::showEvent(event);
}

void ClipboardStudioPanel::hideEvent(QHideEvent* event)
{
    m_ownMapPending = false;
    if (m_windowSystemFocus)
        m_windowSystemFocus = false;
    keepOwnedWindowsInLayer();
    QWidget::hideEvent(event);
}

void ClipboardStudioPanel::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (onClose)
        onClose();
}

void ClipboardStudioPanel::keyPressEvent(QKeyEvent* event)
{
    // Reached from a text field that let Escape pass; elsewhere the menu's Close
    // takes it first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onCancel)
            onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ClipboardStudioPanel::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const QWindow* handle = windowHandle();
    if (const std::optional<bool> focused =
            handle ? hostkit::keyboardFocusChange(eventType, message, handle->winId()) : std::nullopt) {
        m_windowSystemFocus = *focused;
        // Shown again before the toolkit heard of the focus leaving at the hide, the
        // window still counts as focused there and this focus changes nothing for it;
        // but the hide made its widgets inactive, and no field would take a key.
        if (*focused && isVisible() && QGuiApplication::focusWindow() == handle && QApplication::activeWindow() != this)
            QApplication::setActiveWindow(this);
        if (*focused && onKeyboardArrived)
            onKeyboardArrived();
    }
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace tovarine
