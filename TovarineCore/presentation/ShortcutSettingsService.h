#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/KeyboardShortcut.h"
#include "platform/GlobalShortcutRegistering.h"

#include <QString>

#include <mutex>

namespace tovarine {

class ShortcutPreferenceStoring;

/// The one owner of the global shortcut that opens the studio: checks a proposed
/// shortcut, registers it and saves it, and when either step fails puts the
/// previous shortcut back in force. Nothing throws out of it; every outcome is a
/// `Result` the caller turns into its own message. Applies never interleave: each
/// runs under one lock, registrar and store calls included. Call from the main
/// thread, where the registrar lives.
class ShortcutSettingsService final {
public:
    struct Result {
        enum class Kind { Applied, Rejected };

        Kind kind = Kind::Applied;
        /// Applied: the shortcut as given (its key untrimmed). Rejected: the
        /// shortcut still in force, which the caller should show.
        KeyboardShortcut shortcut;
        /// Rejected only: the sentence to show; empty when applied.
        QString reason;

        static Result applied(KeyboardShortcut shortcut) { return {Kind::Applied, std::move(shortcut), {}}; }
        static Result rejected(KeyboardShortcut previous, QString reason)
        {
            return {Kind::Rejected, std::move(previous), std::move(reason)};
        }

        friend bool operator==(const Result&, const Result&) = default;
    };

    static QString invalidShortcutReason() { return QStringLiteral("Choose a shortcut with Ctrl, Alt, or Super."); }
    /// `keys` ("Ctrl+V") is a key the app types to paste.
    static QString pasteKeyReason(const QString& keys)
    {
        return QStringLiteral("Tovarine types %1 itself to paste, so it cannot open the studio. Choose another "
                              "shortcut.")
            .arg(keys);
    }
    static QString registrationFailedReason() { return QStringLiteral("That shortcut could not be registered."); }

    /// Registers nothing until `start`.
    ShortcutSettingsService(ShortcutPreferenceStoring& store, GlobalShortcutRegistering& registrar,
                            PrivacyLogger logger);

    ShortcutSettingsService(const ShortcutSettingsService&) = delete;
    ShortcutSettingsService& operator=(const ShortcutSettingsService&) = delete;

    /// The registered shortcut, else the saved (or default) one. Takes no lock.
    KeyboardShortcut currentShortcut() const;

    /// Registers the saved (or default) shortcut with `action`, saving nothing.
    Result start(GlobalShortcutRegistering::Action action);
    /// Registers `shortcut` with `action` and saves it. When registering or saving
    /// fails, the failure is logged (error, shortcuts, "register-shortcut"), the new
    /// shortcut is left unregistered, and the previous one is registered again with
    /// `action` when nothing is in force any more (a failed restore logs
    /// "restore-previous-shortcut").
    Result updateShortcut(const KeyboardShortcut& shortcut, GlobalShortcutRegistering::Action action);

    /// While the user records a shortcut: unregisters the one in force, so its
    /// keys reach the recorder instead of our own grab.
    void suspendRegistration();
    /// After recording: when nothing is registered, registers the saved (or
    /// default) shortcut with `action` as `start` does; a shortcut applied in the
    /// meantime stays and is returned as applied.
    Result resumeRegistration(GlobalShortcutRegistering::Action action);

private:
    Result apply(const KeyboardShortcut& shortcut, bool save, const GlobalShortcutRegistering::Action& action);
    Result applyLocked(const KeyboardShortcut& shortcut, bool save, const GlobalShortcutRegistering::Action& action);

    ShortcutPreferenceStoring& m_store;
    GlobalShortcutRegistering& m_registrar;
    PrivacyLogger m_logger;
    std::mutex m_lock;
};

} // namespace tovarine
