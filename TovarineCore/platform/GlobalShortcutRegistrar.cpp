/*
 * Holds one keyboard shortcut grabbed for the session and runs an action when it is pressed. A
 * replacement is validated first, then the old grab is released, the press handler is installed if
 * it is not yet in place, and the new key is grabbed. The shortcut and its action are stored only
 * after the grab succeeds, and a later press comes back through the handler to run that action.
 * The disabled variant validates and remembers a shortcut but grabs no key.
 */
#include "platform/GlobalShortcutRegistrar.h"

#include "HostKit/HotKeyGrabber.h"
#include "diagnostics/LogSinks.h"
#include "foundation/PrivacySafeError.h"

namespace tovarine {

namespace {

const QString kRegister = QStringLiteral("shortcut-register");

PrivacySafeError invalidShortcut()
{
    return PrivacySafeError::invalidState(QStringLiteral("register-invalid-shortcut"));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The unnamed action is dropped, so nothing can run from here. An invalid shortcut still throws
// and leaves the stored one as it was.
void DisabledGlobalShortcutRegistrar::replaceShortcut(const KeyboardShortcut& shortcut, Action)
{
    if (!shortcut.isValid())
        throw invalidShortcut();
    m_activeShortcut = shortcut;
}

GlobalShortcutRegistrar::GlobalShortcutRegistrar(std::unique_ptr<hostkit::HotKeyGrabber> grabber,
                                                 std::optional<PrivacyLogger> diagnosticsLogger)
    : m_grabber(std::move(grabber))
    , m_logger(diagnosticsLogger ? std::move(*diagnosticsLogger)
                                 : PrivacyLogger(PrivacyLogger::defaultSinks(currentProcessEnvironment())))
{
}

GlobalShortcutRegistrar::~GlobalShortcutRegistrar()
{
    // Runs while the logger and the grabber still exist, because it uses both.
    unregister();
}

void GlobalShortcutRegistrar::replaceShortcut(const KeyboardShortcut& shortcut, Action action)
{
    // Checked before anything is released: a rejected shortcut leaves the current one grabbed and
    // its action in place.
    if (!shortcut.isValid()) {
        m_logger.log(
            AppLogLevel::Warning, AppLogCategory::Shortcuts, kRegister,
            QStringLiteral("Shortcut registration rejected"),
            {{QStringLiteral("status"), QStringLiteral("invalidShortcut")}, {QStringLiteral("active"), activeText()}});
        throw invalidShortcut();
    }
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Shortcuts, kRegister,
                 QStringLiteral("Shortcut registration requested"),
                 {{QStringLiteral("status"), QStringLiteral("requested")}, {QStringLiteral("active"), activeText()}});
    // The old grab goes first, so when the grab below fails no shortcut is active and the previous
    // one is not restored.
    unregister();
    installHandlerIfNeeded();

    if (m_grabber->grab(shortcut.keyCode, hotKeyModifiers(shortcut.modifiers))) {
        m_action = std::move(action);
        m_activeShortcut = shortcut;
        m_logger.log(
            AppLogLevel::Notice, AppLogCategory::Shortcuts, kRegister,
            QStringLiteral("Shortcut registration completed"),
            {{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("active"), boolText(true)}});
        return;
    }
    // The state can be a fixed false here, since unregister() has already emptied
    // m_activeShortcut.
    m_logger.log(
        AppLogLevel::Warning, AppLogCategory::Shortcuts, kRegister, QStringLiteral("Shortcut registration failed"),
        {{QStringLiteral("status"), QStringLiteral("platformFailed")}, {QStringLiteral("active"), boolText(false)}});
    throw PrivacySafeError::platformFailed(QStringLiteral("register-global-shortcut"));
}

void GlobalShortcutRegistrar::unregister()
{
    // With no active shortcut nothing is logged or released, so a repeated call, such as the
    // destructor's after an explicit one, has no effect.
    if (m_activeShortcut) {
        m_logger.log(
            AppLogLevel::Debug, AppLogCategory::Shortcuts, QStringLiteral("shortcut-unregister"),
            QStringLiteral("Shortcut registration removed"),
            {{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("active"), boolText(true)}});
        m_grabber->ungrab();
    }
    m_activeShortcut.reset();
}

hostkit::ShortcutKeyboardHold& GlobalShortcutRegistrar::keyboardHold() const
{
    return *m_grabber;
}

// The bits are combined: command with shift gives CtrlKey | ShiftKey, and a set with none of the
// four gives 0.
hostkit::KeyModifiers GlobalShortcutRegistrar::hotKeyModifiers(ShortcutModifiers modifiers)
{
    hostkit::KeyModifiers result = 0;
    if (modifiers.contains(ShortcutModifiers::command))
        result |= hostkit::CtrlKey;
    if (modifiers.contains(ShortcutModifiers::option))
        result |= hostkit::AltKey;
    if (modifiers.contains(ShortcutModifiers::control))
        result |= hostkit::SuperKey;
    if (modifiers.contains(ShortcutModifiers::shift))
        result |= hostkit::ShiftKey;
    return result;
}

void GlobalShortcutRegistrar::installHandlerIfNeeded()
{
    // One handler serves every later shortcut, because it looks up m_action at the time of the
    // press instead of capturing an action.
    if (m_handlerInstalled)
        return;
    // A failure is not thrown: the grab goes on, and the next replacement tries again.
    m_handlerInstalled = m_grabber->installHandler([this] { onHotKeyPressed(); });
    const QString operation = QStringLiteral("shortcut-handler-install");
    const QString message = QStringLiteral("Shortcut handler install completed");
    if (m_handlerInstalled)
        m_logger.log(AppLogLevel::Debug, AppLogCategory::Shortcuts, operation, message,
                     {{QStringLiteral("status"), QStringLiteral("success")}});
    else
        m_logger.log(AppLogLevel::Warning, AppLogCategory::Shortcuts, operation, message,
                     {{QStringLiteral("status"), QStringLiteral("platformFailed")}});
}

void GlobalShortcutRegistrar::onHotKeyPressed()
{
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Shortcuts, QStringLiteral("shortcut-invoked"),
                 QStringLiteral("Shortcut invoked"), {{QStringLiteral("active"), activeText()}});
    // The action may replace the shortcut, and with it this action.
    const Action action = m_action;
    // An empty action is accepted: the press is then logged and nothing else happens.
    if (action)
        action();
}

QString GlobalShortcutRegistrar::activeText() const
{
    return boolText(m_activeShortcut.has_value());
}

} // namespace tovarine
