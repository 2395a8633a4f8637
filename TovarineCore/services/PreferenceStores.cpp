/*
 * Keeps each preference under its own key of a UserDefaults handle. Most travel as JSON objects
 * through the shared helpers below, while the onboarding flag and the appearance mode are stored
 * as plain values. On loading, bytes become an object and then a typed value; a decoding error on
 * the way becomes "no value", which the store turns into defaults. Only the storage preferences
 * keep a decoded copy in memory, guarded by a mutex.
 */
#include "services/PreferenceStores.h"

#include "HostKit/AppFolders.h"
#include "foundation/JsonCoding.h"
#include "foundation/PrivacySafeError.h"
#include "model/TextRules.h"

namespace tovarine {

namespace {

/// The stored JSON object decoded by `decode`, or no value when nothing is stored
/// or it does not decode.
template <class T, class Decode> std::optional<T> decodeJson(const QByteArray& data, Decode decode)
{
    // Parsing and member decoding share this try, so malformed JSON and a rejected member end the
    // same way. Other exceptions pass through.
    try {
        return decode(json::parseObject(data));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// T appears only in the return type, so callers have to name it; Decode is deduced from the
// lambda.
template <class T, class Decode>
std::optional<T> loadJson(const UserDefaults& defaults, const QString& key, Decode decode)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    return decodeJson<T>(*data, decode);
}

// The error code goes along with the write, so that a failure can be traced to the store that
// asked for it.
void saveJson(const UserDefaults& defaults, const QString& key, const QJsonObject& object, const char* errorCode)
{
    defaults.set(key, json::serialize(object), QString::fromLatin1(errorCode));
}

QString withDefaultFolder(const QString& path, const QString& defaultPath)
{
    // Trimming serves the test only: a path of blanks gives the default, while " /data " comes
    // back with its blanks.
    return text::trimmed(path).isEmpty() ? defaultPath : path;
}

} // namespace

SettingsOnboardingService::SettingsOnboardingService(UserDefaults defaults, QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

bool SettingsOnboardingService::hasCompletedPrivacyOnboarding() const
{
    return m_defaults.boolean(m_key);
}

void SettingsOnboardingService::setHasCompletedPrivacyOnboarding(bool completed)
{
    m_defaults.set(m_key, completed, QStringLiteral("save-onboarding-state"));
}

SettingsShortcutPreferenceStore::SettingsShortcutPreferenceStore(UserDefaults defaults, QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

KeyboardShortcut SettingsShortcutPreferenceStore::loadShortcut() const
{
    const auto stored = loadJson<KeyboardShortcut>(
        m_defaults, m_key, [](const QJsonObject& object) { return KeyboardShortcut::fromJson(object); });
    // JSON that decodes can still describe an unusable shortcut, so validity is checked on top of
    // decoding.
    return stored && stored->isValid() ? *stored : KeyboardShortcut::defaultOpenStudio();
}

void SettingsShortcutPreferenceStore::saveShortcut(const KeyboardShortcut& shortcut)
{
    // Without this check an invalid shortcut would be stored and then load as the default, losing
    // the earlier one.
    if (!shortcut.isValid())
        throw PrivacySafeError::invalidState(QStringLiteral("save-invalid-shortcut"));
    saveJson(m_defaults, m_key, shortcut.toJson(), "save-shortcut");
}

SettingsStoragePreferenceStore::SettingsStoragePreferenceStore(UserDefaults defaults, QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

// Tries the cheapest answer first: an unchanged file stamp returns the cached value without
// reading, unchanged bytes return it without decoding, and only new bytes are decoded. The lock is
// held just around the cached copy, never while reading or decoding, so two threads may do the
// same work at once but do not wait for each other's file access.
StoragePreferences SettingsStoragePreferenceStore::loadStoragePreferences() const
{
    // Taken before the read: a write in between changes the stamp, so the next load reads again.
    const QByteArray stamp = m_defaults.fileStamp();
    {
        const std::lock_guard guard(m_decodedLock);
        // Two empty stamps would compare equal, so an empty one never counts as a match and the
        // data is read again.
        if (m_decoded && !stamp.isEmpty() && m_decoded->fileStamp == stamp)
            return m_decoded->preferences;
    }
    const std::optional<QByteArray> data = m_defaults.data(m_key);
    {
        const std::lock_guard guard(m_decodedLock);
        // Saving another preference in the same file changes the stamp but not these bytes; the
        // decoded value is then kept and only its stamp renewed. Two absent values compare equal
        // as well, so having nothing stored is also cached.
        if (m_decoded && m_decoded->data == data) {
            m_decoded->fileStamp = stamp;
            return m_decoded->preferences;
        }
    }
    // Defaults that stand in for undecodable bytes are cached with those bytes, so a bad value is
    // not parsed again until it changes.
    const StoragePreferences preferences =
        data ? decodeJson<StoragePreferences>(
                   *data, [](const QJsonObject& object) { return StoragePreferences::fromJson(object); })
                   .value_or(StoragePreferences::defaults())
             : StoragePreferences::defaults();
    const std::lock_guard guard(m_decodedLock);
    // A slower thread may put an older result over a newer one. Stamp and bytes are replaced
    // together, so the next load sees that the stamp differs and reads again.
    m_decoded = Decoded{stamp, data, preferences};
    return preferences;
}

void SettingsStoragePreferenceStore::saveStoragePreferences(const StoragePreferences& preferences)
{
    // The cached copy is left alone here; the next load notices the write through the file's
    // changed stamp or bytes.
    saveJson(m_defaults, m_key, preferences.toJson(), "save-storage-preferences");
}

SettingsBackupPreferenceStore::SettingsBackupPreferenceStore(UserDefaults defaults, QString key,
                                                             const std::optional<QString>& defaultDirectoryPath)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
    , m_defaultDirectoryPath(defaultDirectoryPath ? *defaultDirectoryPath : defaultBackupDirectory())
{
}

BackupPreferences SettingsBackupPreferenceStore::loadBackupPreferences() const
{
    std::optional<BackupPreferences> stored = loadJson<BackupPreferences>(
        m_defaults, m_key, [](const QJsonObject& object) { return BackupPreferences::fromJson(object); });
    if (!stored)
        return BackupPreferences::defaults(m_defaultDirectoryPath);
    // Only the returned value is filled in; the stored JSON keeps its blank folder until the next
    // save.
    stored->backupDirectoryPath = withDefaultFolder(stored->backupDirectoryPath, m_defaultDirectoryPath);
    return *stored;
}

void SettingsBackupPreferenceStore::saveBackupPreferences(const BackupPreferences& preferences)
{
    // Works on a copy, so the caller's preferences keep their blank folder while the stored ones
    // name the default.
    BackupPreferences stored = preferences;
    stored.backupDirectoryPath = withDefaultFolder(stored.backupDirectoryPath, m_defaultDirectoryPath);
    saveJson(m_defaults, m_key, stored.toJson(), "save-backup-preferences");
}

QString SettingsBackupPreferenceStore::defaultBackupDirectory()
{
    // The suffix is added only to a folder that was found; added to an empty path it would name
    // "/Backups" at the file system's root.
    std::optional<QString> base = hostkit::appDataFolder();
    if (!base)
        base = hostkit::privateSystemTemporaryFolder();
    // With no private folder at all, no folder: backups then fail as unavailable
    // until the user picks one, rather than landing in a shared place.
    return base ? *base + QStringLiteral("/Backups") : QString();
}

SettingsAppearancePreferenceStore::SettingsAppearancePreferenceStore(UserDefaults defaults, QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

AppearanceMode SettingsAppearancePreferenceStore::loadAppearanceMode() const
{
    // The stored value is a bare string, so a missing or unknown one is dealt with by the recovery
    // function and not by JSON decoding.
    return recoveredAppearanceMode(m_defaults.string(m_key));
}

void SettingsAppearancePreferenceStore::saveAppearanceMode(AppearanceMode mode)
{
    m_defaults.set(m_key, rawValue(mode), QStringLiteral("save-appearance-mode"));
}

SettingsClipListPresentationPreferenceStore::SettingsClipListPresentationPreferenceStore(UserDefaults defaults,
                                                                                         QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

ClipListPresentationPreferences SettingsClipListPresentationPreferenceStore::loadClipListPresentationPreferences() const
{
    // Absent and undecodable data both arrive here as no value, so one fallback serves both.
    return loadJson<ClipListPresentationPreferences>(
               m_defaults, m_key,
               [](const QJsonObject& object) { return ClipListPresentationPreferences::fromJson(object); })
        .value_or(ClipListPresentationPreferences::defaults());
}

void SettingsClipListPresentationPreferenceStore::saveClipListPresentationPreferences(
    const ClipListPresentationPreferences& preferences)
{
    // What toJson writes has to stay readable by the fromJson used in the load; otherwise saved
    // choices would come back as defaults.
    saveJson(m_defaults, m_key, preferences.toJson(), "save-clip-list-presentation-preferences");
}

SettingsTextExpansionPreferenceStore::SettingsTextExpansionPreferenceStore(UserDefaults defaults, QString key)
    : m_defaults(std::move(defaults))
    , m_key(std::move(key))
{
}

TextExpansionPreferences SettingsTextExpansionPreferenceStore::loadTextExpansionPreferences() const
{
    // When decoding fails as a whole, the complete defaults are used, not a mix of stored and
    // default members.
    return loadJson<TextExpansionPreferences>(
               m_defaults, m_key, [](const QJsonObject& object) { return TextExpansionPreferences::fromJson(object); })
        .value_or(TextExpansionPreferences::defaults());
}

void SettingsTextExpansionPreferenceStore::saveTextExpansionPreferences(const TextExpansionPreferences& preferences)
{
    saveJson(m_defaults, m_key, preferences.toJson(), "save-text-expansion-preferences");
}

} // namespace tovarine
