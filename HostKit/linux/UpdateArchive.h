#pragma once

// A chosen update's archive on its way into the download folder, for the Linux
// implementations only.

#include "HostKit/SoftwareUpdate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace tovarine::hostkit {

/// A hidden 0600 file in the download folder that receives the archive. Deleted
/// when destroyed unless it was saved under its final name.
class PartialArchive final {
public:
    /// Creates the folder when missing and a new, never existing hidden file in it.
    /// Null, with `error`, when either fails.
    static std::unique_ptr<PartialArchive> create(const QString& folder, UpdaterError* error);
    ~PartialArchive();
    PartialArchive(const PartialArchive&) = delete;
    PartialArchive& operator=(const PartialArchive&) = delete;

    bool append(const QByteArray& bytes);
    qint64 size() const { return m_size; }
    const QString& path() const { return m_path; }

    /// Checks the whole file: exactly `item.archiveLength` bytes signed under
    /// `publicKey`; then gives it its final name beside it, "Tovarine-" + display
    /// version + extension, never over an existing file (a number is added).
    /// Returns the saved path; on failure no value, `error`, and the file stays
    /// for the destructor to delete. Safe on a worker thread.
    std::optional<QString> verifyAndSave(const UpdateItem& item, const QByteArray& publicKey, UpdaterError* error);

private:
    PartialArchive(QString folder, QString path);

    QString m_folder;
    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    bool m_saved = false;
};

} // namespace tovarine::hostkit
