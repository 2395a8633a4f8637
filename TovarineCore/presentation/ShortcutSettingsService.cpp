/*
 * Keeps the registered shortcut and the saved one in step. Starting, updating and resuming all end
 * in `applyLocked`, which validates, registers, optionally saves, and falls back to the previous
 * shortcut on failure. The registrar is the first source of truth and the store the second, used
 * when nothing is registered. One non-recursive mutex covers each whole change.
 */
#include "presentation/ShortcutSettingsService.h"

#include "services/PreferenceStores.h"

namespace tovarine {

ShortcutSettingsService::ShortcutSettingsService(ShortcutPreferenceStoring& store, GlobalShortcutRegistering& registrar,
                                                 PrivacyLogger logger)
    : m_store(store)
    , m_registrar(registrar)
    , m_logger(std::move(logger))
{
}

KeyboardShortcut ShortcutSettingsService::currentShortcut() const
{
    // `applyLocked` calls this while holding `m_lock`; locking here as well would deadlock.
    if (std::optional<KeyboardShortcut> active = m_registrar.activeShortcut())
        return *active;
    return m_store.loadShortcut();
}

ShortcutSettingsService::Result ShortcutSettingsService::start(GlobalShortcutRegistering::Action action)
{
    return apply(m_store.loadShortcut(), false, action);
}

ShortcutSettingsService::Result ShortcutSettingsService::updateShortcut(const KeyboardShortcut& shortcut,
                                                                        GlobalShortcutRegistering::Action action)
{
    return apply(shortcut, true, action);
}

void ShortcutSettingsService::suspendRegistration()
{
    const std::lock_guard lock(m_lock);
    m_registrar.unregister();
}

ShortcutSettingsService::Result ShortcutSettingsService::resumeRegistration(GlobalShortcutRegistering::Action action)
{
    // The check and the registration share one lock, so no other apply can slip in between. For
    // that reason this calls `applyLocked`, not `apply`, which would lock again.
    const std::lock_guard lock(m_lock);
    if (const std::optional<KeyboardShortcut> active = m_registrar.activeShortcut())
        return Result::applied(*active);
    return applyLocked(m_store.loadShortcut(), false, action);
}

ShortcutSettingsService::Result ShortcutSettingsService::apply(const KeyboardShortcut& shortcut, bool save,
                                                               const GlobalShortcutRegistering::Action& action)
{
    const std::lock_guard lock(m_lock);
    return applyLocked(shortcut, save, action);
}

ShortcutSettingsService::Result ShortcutSettingsService::applyLocked(const KeyboardShortcut& shortcut, bool save,
                                                                     const GlobalShortcutRegistering::Action& action)
{
    // Taken before the registrar is touched, since afterwards it would report the new shortcut.
    // During recording nothing is registered, so this is the saved one.
    const KeyboardShortcut previous = currentShortcut();
    if (!shortcut.isValid())
        return Result::rejected(previous, invalidShortcutReason());

    try {
        // Registering comes before saving, so a shortcut the registrar refuses never reaches the
        // store.
        m_registrar.replaceShortcut(shortcut, action);
        if (save) {
            try {
                m_store.saveShortcut(shortcut);
            } catch (...) {
                // Unsaved, it must not keep working: the old one is what the
                // caller shows and what the next start registers.
                m_registrar.unregister();
                // Passed on to the outer handler, so a failed save is logged and rolled back like
                // a failed registration.
                throw;
            }
        }
        return Result::applied(shortcut);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Shortcuts, QStringLiteral("register-shortcut"),
                     QStringLiteral("Registering keyboard shortcut failed"), {}, &error);
    }

    // The previous shortcut is registered again only when nothing is active. Say Ctrl+Alt+V is in
    // force and Ctrl+Alt+B registers but cannot be saved: B is unregistered, nothing is active, V
    // is registered again, and the result is a refusal carrying V.
    if (!m_registrar.activeShortcut() && previous.isValid()) {
        try {
            m_registrar.replaceShortcut(previous, action);
        } catch (const std::exception& error) {
            m_logger.log(AppLogLevel::Error, AppLogCategory::Shortcuts, QStringLiteral("restore-previous-shortcut"),
                         QStringLiteral("Restoring previous keyboard shortcut failed"), {}, &error);
        }
    }
    return Result::rejected(previous, registrationFailedReason());
}

} // namespace tovarine
