#pragma once

#include "model/AppearanceMode.h"
#include "model/BackupPreferences.h"
#include "model/ClipListPresentationPreferences.h"
#include "model/KeyboardShortcut.h"
#include "model/StoragePreferences.h"
#include "model/TextExpansionPreferences.h"
#include "services/UserDefaults.h"

#include <QString>

#include <mutex>
#include <optional>
#include <utility>

// Every user preference: one value under one key of the settings file, read
// afresh at each load and written whole at each save, so stores over the same
// key always see each other's last write. Loads never fail: a missing,
// unreadable or invalid value gives the preference's defaults and is left as it
// is. Saves throw `PrivacySafeError::persistenceFailed` with the store's own
// code when the file cannot be written, the earlier value kept; nothing logs.
// Every store may be called from any thread.
namespace tovarine {

/// The keys the system stores its preferences under.
namespace preferenceKeys {
inline constexpr char onboarding[] = "hasCompletedPrivacyOnboarding";
inline constexpr char openStudioShortcut[] = "openStudioKeyboardShortcut";
inline constexpr char storage[] = "storagePreferences";
inline constexpr char backup[] = "backupPreferences";
inline constexpr char appearance[] = "appearanceMode";
inline constexpr char clipListPresentation[] = "clipListPresentationPreferences";
inline constexpr char textExpansion[] = "textExpansionPreferences";
} // namespace preferenceKeys

class OnboardingServicing {
public:
    virtual ~OnboardingServicing() = default;
    /// False when nothing is stored.
    virtual bool hasCompletedPrivacyOnboarding() const = 0;
    /// Throws "save-onboarding-state" when the value cannot be written.
    virtual void setHasCompletedPrivacyOnboarding(bool completed) = 0;
};

class ShortcutPreferenceStoring {
public:
    virtual ~ShortcutPreferenceStoring() = default;
    /// Ctrl+Alt+V when nothing valid is stored.
    virtual KeyboardShortcut loadShortcut() const = 0;
    /// Throws invalidState "save-invalid-shortcut" for a shortcut without key text or
    /// a primary modifier, writing nothing; "save-shortcut" when it cannot be written.
    virtual void saveShortcut(const KeyboardShortcut& shortcut) = 0;
};

class StoragePreferenceStoring {
public:
    virtual ~StoragePreferenceStoring() = default;
    virtual StoragePreferences loadStoragePreferences() const = 0;
    /// Throws "save-storage-preferences" when it cannot be written.
    virtual void saveStoragePreferences(const StoragePreferences& preferences) = 0;
};

class BackupPreferenceStoring {
public:
    virtual ~BackupPreferenceStoring() = default;
    /// An empty folder reads as the store's default folder.
    virtual BackupPreferences loadBackupPreferences() const = 0;
    /// An empty folder is stored as the default folder. Throws
    /// "save-backup-preferences" when it cannot be written.
    virtual void saveBackupPreferences(const BackupPreferences& preferences) = 0;
};

class AppearancePreferenceStoring {
public:
    virtual ~AppearancePreferenceStoring() = default;
    virtual AppearanceMode loadAppearanceMode() const = 0;
    /// Throws "save-appearance-mode" when it cannot be written.
    virtual void saveAppearanceMode(AppearanceMode mode) = 0;
};

class ClipListPresentationPreferenceStoring {
public:
    virtual ~ClipListPresentationPreferenceStoring() = default;
    virtual ClipListPresentationPreferences loadClipListPresentationPreferences() const = 0;
    /// Throws "save-clip-list-presentation-preferences" when it cannot be written.
    virtual void saveClipListPresentationPreferences(const ClipListPresentationPreferences& preferences) = 0;
};

class TextExpansionPreferenceStoring {
public:
    virtual ~TextExpansionPreferenceStoring() = default;
    virtual TextExpansionPreferences loadTextExpansionPreferences() const = 0;
    /// Throws "save-text-expansion-preferences" when it cannot be written.
    virtual void saveTextExpansionPreferences(const TextExpansionPreferences& preferences) = 0;
};

/// A Boolean.
class SettingsOnboardingService final : public OnboardingServicing {
public:
    SettingsOnboardingService(UserDefaults defaults, QString key);
    bool hasCompletedPrivacyOnboarding() const override;
    void setHasCompletedPrivacyOnboarding(bool completed) override;

private:
    UserDefaults m_defaults;
    QString m_key;
};

/// JSON as a byte array, read strictly; a stored shortcut that is not valid reads as the default.
class SettingsShortcutPreferenceStore final : public ShortcutPreferenceStoring {
public:
    SettingsShortcutPreferenceStore(UserDefaults defaults, QString key);
    KeyboardShortcut loadShortcut() const override;
    void saveShortcut(const KeyboardShortcut& shortcut) override;

private:
    UserDefaults m_defaults;
    QString m_key;
};

/// JSON as a byte array, read strictly.
class SettingsStoragePreferenceStore final : public StoragePreferenceStoring {
public:
    SettingsStoragePreferenceStore(UserDefaults defaults, QString key);
    StoragePreferences loadStoragePreferences() const override;
    void saveStoragePreferences(const StoragePreferences& preferences) override;

private:
    UserDefaults m_defaults;
    QString m_key;
    // Every capture loads these: the file's stamp when last read, the stored bytes and what
    // they decoded to. While the stamp stays, the file is not read again.
    struct Decoded {
        QByteArray fileStamp;
        std::optional<QByteArray> data;
        StoragePreferences preferences;
    };
    mutable std::mutex m_decodedLock;
    mutable std::optional<Decoded> m_decoded;
};

/// JSON as a byte array, read member by member.
class SettingsBackupPreferenceStore final : public BackupPreferenceStoring {
public:
    /// Without `defaultDirectoryPath`, defaultBackupDirectory() is worked out once, here.
    SettingsBackupPreferenceStore(UserDefaults defaults, QString key,
                                  const std::optional<QString>& defaultDirectoryPath = std::nullopt);
    BackupPreferences loadBackupPreferences() const override;
    void saveBackupPreferences(const BackupPreferences& preferences) override;

    const QString& defaultDirectoryPath() const { return m_defaultDirectoryPath; }

    /// "Backups" in the app's data folder. Where that folder cannot be had,
    /// "Backups" in this user's private folder under the system temporary folder,
    /// never the session's runtime folder, which is emptied at logout; the empty
    /// path when neither can be had. The "Backups" folder itself is not created here.
    static QString defaultBackupDirectory();

private:
    UserDefaults m_defaults;
    QString m_key;
    QString m_defaultDirectoryPath;
};

/// A string: "light", "system" or "dark".
class SettingsAppearancePreferenceStore final : public AppearancePreferenceStoring {
public:
    SettingsAppearancePreferenceStore(UserDefaults defaults, QString key);
    AppearanceMode loadAppearanceMode() const override;
    void saveAppearanceMode(AppearanceMode mode) override;

private:
    UserDefaults m_defaults;
    QString m_key;
};

/// JSON as a byte array, read member by member.
class SettingsClipListPresentationPreferenceStore final : public ClipListPresentationPreferenceStoring {
public:
    SettingsClipListPresentationPreferenceStore(UserDefaults defaults, QString key);
    ClipListPresentationPreferences loadClipListPresentationPreferences() const override;
    void saveClipListPresentationPreferences(const ClipListPresentationPreferences& preferences) override;

private:
    UserDefaults m_defaults;
    QString m_key;
};

/// JSON as a byte array, read strictly.
class SettingsTextExpansionPreferenceStore final : public TextExpansionPreferenceStoring {
public:
    SettingsTextExpansionPreferenceStore(UserDefaults defaults, QString key);
    TextExpansionPreferences loadTextExpansionPreferences() const override;
    void saveTextExpansionPreferences(const TextExpansionPreferences& preferences) override;

private:
    UserDefaults m_defaults;
    QString m_key;
};

} // namespace tovarine
