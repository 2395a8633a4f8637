/*
 * Writes whole files readable by their owner alone and makes private folders, turning failures
 * into PlatformError.
 */
#include "storage/PrivateFiles.h"

#include "HostKit/AppFolders.h"
#include "diagnostics/Error.h"

#include <QSaveFile>

namespace tovarine {

namespace {

const QString domain = QStringLiteral("TovarineCore.PrivateFiles");

} // namespace

void writePrivateFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The order matters: the mode is narrowed before any byte is written, and the target is
    // replaced only by the commit, so a failed step leaves an earlier file intact.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        const qint64 code = file.error();
        const QString reason = file.errorString();
        file.cancelWriting();
        throw PlatformError(domain, code, reason);
    }
}

void makePrivateFolder(const QString& path) {
    QString reason;
    if (!hostkit::ensurePrivateFolder(path, &reason))
        throw PlatformError(domain, 0, reason);
}

} // namespace tovarine
