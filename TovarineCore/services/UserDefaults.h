#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace tovarine {

/// The settings file every preference lives in: INI form through QSettings,
/// read afresh at every call (nothing is cached here, so instances over one file
/// see each other's last write), safe from any thread. Reads never fail: what
/// is missing, of another type or unreadable reads as nothing.
class UserDefaults final {
public:
    explicit UserDefaults(QString filePath);

    /// The app's settings file, narrowed to 0600 where it is open to others (every
    /// write keeps it 0600). Where it has no location, every read finds nothing and
    /// every write fails.
    static UserDefaults standard();

    const QString& filePath() const { return m_filePath; }

    /// A byte-array value; a string or anything else is no data.
    std::optional<QByteArray> data(const QString& key) const;
    /// A string value; anything else is no string.
    std::optional<QString> string(const QString& key) const;
    /// A Boolean value; false when nothing is stored.
    bool boolean(const QString& key) const;

    /// Changes whenever the file is written, by this process or another (its identity, size
    /// and times, and this process's writes); costs one status read of the file, not a parse.
    /// Empty where the file has no location.
    QByteArray fileStamp() const;

    /// Stores `value` under `key` and writes the file at once. When the file
    /// cannot be written (read-only, disk full) throws
    /// `PrivacySafeError::persistenceFailed(errorCode)` and the earlier value
    /// stays what every reader sees.
    void set(const QString& key, const QVariant& value, const QString& errorCode) const;

private:
    QString m_filePath;
    // Encoded once: the stamp is read at every capture.
    QByteArray m_encodedFilePath;
};

} // namespace tovarine
