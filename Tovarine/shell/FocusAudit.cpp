/*
 * Writes one-line descriptions of the application's windows and keyboard focus to the log. Callers
 * name an event, and the methods gather the state from Qt at that moment, ask a supplied callback
 * for the frontmost application and pass the text to the logger. When the audit is disabled they
 * return before gathering anything, so calls may stay in place at little cost.
 */
#include "shell/FocusAudit.h"

#include "shell/ClipboardStudioPanel.h"

#include "diagnostics/LogSinks.h"
#include "platform/AppCommandController.h"

#include "HostKit/ApplicationWorkspace.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace tovarine {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A widget has no window handle until its native window is created. Without the null test, such a
// widget would count as key whenever no window has the focus, since null equals null.
bool holdsKey(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle && QGuiApplication::focusWindow() == handle;
}

bool staysOnTop(const QWidget& window)
{
    // The studio keeps its level in the window manager's state, not in its flags.
    if (const auto* panel = qobject_cast<const ClipboardStudioPanel*>(&window))
        return panel->level() >= ClipboardStudioPanel::statusBarLevel;
    // Once a native window exists its flags are the ones read; before that the widget's own flags
    // stand in.
    const QWindow* handle = window.windowHandle();
    return handle ? handle->flags().testFlag(Qt::WindowStaysOnTopHint)
                  : window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QString className(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nil");
}

QWidget* keyWindow()
{
    // The early return matters: a null focus would otherwise match the first top-level widget
    // without a handle. The result is also null when the focus window belongs to no top-level
    // widget.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (!focus)
        return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowHandle() == focus)
            return window;
    }
    return nullptr;
}

} // namespace

// Only the space character is replaced in the title, so "My Clips" becomes "My_Clips"; commas and
// braces stay as they are, and a parser must expect them inside the title.
QString windowAuditDescription(const QWidget& window)
{
    const bool canKey = !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    return QStringLiteral("{class=") + className(&window) + QStringLiteral(",title=") +
           QString(window.windowTitle()).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(",visible=") +
           text(window.isVisible()) + QStringLiteral(",key=") + text(holdsKey(window)) + QStringLiteral(",main=false") +
           QStringLiteral(",level=") + QString::number(staysOnTop(window) ? 25 : 0) + QStringLiteral(",canKey=") +
           text(canKey) + QStringLiteral(",canMain=false}");
}

ShellFocusAudit::ShellFocusAudit(bool enabled, PrivacyLogger logger, FrontmostBundle frontmostBundle)
    : m_enabled(enabled)
    , m_logger(std::move(logger))
    , m_frontmostBundle(std::move(frontmostBundle))
{
}

ShellFocusAudit& ShellFocusAudit::shared()
{
    // Built at the first call, so later changes to the switch have no effect on this object.
    static ShellFocusAudit audit(isFocusAuditEnabled(), focusAuditLogger(), [] {
        // Made when the frontmost application is first asked for, so a disabled audit never
        // creates a workspace. The desktop file name is read at that moment too and should be set
        // by then.
        static const std::unique_ptr<hostkit::ApplicationWorkspace> workspace =
            hostkit::createApplicationWorkspace(QGuiApplication::desktopFileName());
        const hostkit::RunningApplicationPtr application = workspace->frontmostApplication();
        return application ? application->identifier() : std::nullopt;
    });
    return audit;
}

void ShellFocusAudit::note(const QString& message) const
{
    if (!m_enabled)
        return;
    // Notes carry their own category and operation, unlike the snapshots, which go through
    // write().
    m_logger.log(AppLogLevel::Debug, AppLogCategory::FocusAudit, QStringLiteral("app-focus-audit"), message);
}

void ShellFocusAudit::appSnapshot(const QString& event) const
{
    if (!m_enabled)
        return;
    // Looked up once, and may be null when the focus is in another application; the line then says
    // "nil".
    const QWidget* key = keyWindow();
    write(QStringLiteral("focus-audit event=") + event + QStringLiteral(" appActive=") +
          text(QGuiApplication::applicationState() == Qt::ApplicationActive) + QStringLiteral(" activationPolicy=") +
          AppCommandController::activationPolicy() + QStringLiteral(" frontmostBundle=") + frontmost() +
          QStringLiteral(" keyWindow=") + (key ? windowAuditDescription(*key) : QStringLiteral("nil")) +
          QStringLiteral(" mainWindow=nil windowCount=") + QString::number(QApplication::topLevelWidgets().size()));
}

void ShellFocusAudit::windowEvent(const QString& event, const QWidget& window) const
{
    if (!m_enabled)
        return;
    // This is the focus widget within the given window, which can be set even while that window is
    // not the active one.
    const QWidget* responder = window.focusWidget();
    write(QStringLiteral("focus-audit event=") + event + QStringLiteral(" window=") + windowAuditDescription(window) +
          QStringLiteral(" frontmostBundle=") + frontmost() + QStringLiteral(" firstResponder=") +
          className(responder));
}

void ShellFocusAudit::windowList(const QString& event) const
{
    if (!m_enabled)
        return;
    QStringList descriptions;
    for (const QWidget* window : QApplication::topLevelWidgets())
        descriptions.append(windowAuditDescription(*window));
    // Descriptions are joined with "|", so two windows read as [{…}|{…}] and none as [].
    write(QStringLiteral("focus-audit event=") + event + QStringLiteral(" windows=[") +
          descriptions.join(QLatin1Char('|')) + QLatin1Char(']'));
}

QString ShellFocusAudit::frontmost() const
{
    // No callback, no answer and an empty identifier all end as "nil", so the field is never
    // blank.
    const std::optional<QString> bundle = m_frontmostBundle ? m_frontmostBundle() : std::nullopt;
    return bundle && !bundle->isEmpty() ? *bundle : QStringLiteral("nil");
}

void ShellFocusAudit::write(const QString& message) const
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::General, QStringLiteral("unspecified"), message);
}

} // namespace tovarine
