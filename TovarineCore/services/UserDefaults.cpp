#include "services/UserDefaults.h"

#include "HostKit/AppFolders.h"
#include "foundation/PrivacySafeError.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace tovarine {

namespace {

// QSettings shares one parsed copy of each file across the process; a write
// and its undo must not interleave with another thread's read of that copy.
std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

// Counts this process's writes: a rewrite within the file system's time granularity may
// leave the file's status as it was.
std::atomic<quint64> g_writes{0};

QVariant read(const QString& filePath, const QString& key)
{
    if (filePath.isEmpty())
        return {};
    const std::lock_guard guard(settingsLock());
    return QSettings(filePath, QSettings::IniFormat).value(key);
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
    , m_encodedFilePath(QFile::encodeName(m_filePath))
{
}

UserDefaults UserDefaults::standard()
{
    UserDefaults defaults(hostkit::configFilePath().value_or(QString()));
    if (!defaults.m_filePath.isEmpty())
        hostkit::keepFilePrivate(defaults.m_filePath, false);
    return defaults;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant value = read(m_filePath, key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = read(m_filePath, key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool UserDefaults::boolean(const QString& key) const
{
    return read(m_filePath, key).toBool();
}

QByteArray UserDefaults::fileStamp() const
{
    if (m_filePath.isEmpty())
        return {};
    // Compared, never shown: the fields' bytes serve.
    struct stat status {};
    const bool present = ::stat(m_encodedFilePath.constData(), &status) == 0;
    if (!present)
        status = {};
    const qint64 fields[] = {qint64(g_writes.load()),        present ? 1 : 0,
                             qint64(status.st_dev),          qint64(status.st_ino),
                             qint64(status.st_size),         qint64(status.st_mtim.tv_sec),
                             qint64(status.st_mtim.tv_nsec), qint64(status.st_ctim.tv_sec),
                             qint64(status.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof(fields));
}

void UserDefaults::set(const QString& key, const QVariant& value, const QString& errorCode) const
{
    if (m_filePath.isEmpty())
        throw PrivacySafeError::persistenceFailed(errorCode);
    const std::lock_guard guard(settingsLock());
    // Counted once the write is done, failed or not, so a stamp taken before it never matches after.
    struct CountWrite {
        ~CountWrite() { ++g_writes; }
    } countWrite;
    // Qt writes the file through a temporary one that takes the mode of the file it replaces,
    // or the umask's for a new one: so it is made 0600 before the first write.
    if (!hostkit::keepFilePrivate(m_filePath, true))
        throw PrivacySafeError::persistenceFailed(errorCode);
    QSettings settings(m_filePath, QSettings::IniFormat);
    const QVariant earlier = settings.value(key);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return;
    // Qt keeps the unwritten value in its shared copy, serves it to later readers
    // and writes it at a later sync: put the earlier value back, so a failed save
    // neither shows nor lands.
    if (earlier.isValid())
        settings.setValue(key, earlier);
    else
        settings.remove(key);
    throw PrivacySafeError::persistenceFailed(errorCode);
}

} // namespace tovarine
