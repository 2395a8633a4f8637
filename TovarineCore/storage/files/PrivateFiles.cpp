/*
 * Turns the bool and reason text that two hostkit helpers report into a thrown `PlatformError`, so
 * a caller cannot overlook a failed write or folder creation.
 */
#include "storage/files/PrivateFiles.h"

#include "HostKit/AppFolders.h"
#include "foundation/Error.h"

namespace tovarine {

namespace {

const QString domain = QStringLiteral("TovarineCore.PrivateFiles");

} // namespace

void writePrivateFileAtomically(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (!hostkit::writePrivateFileAtomically(path, bytes, &reason))
        throw PlatformError(domain, 0, reason);
}

void makePrivateFolder(const QString& path)
{
    QString reason;
    if (!hostkit::ensurePrivateFolder(path, &reason))
        throw PlatformError(domain, 0, reason);
}

} // namespace tovarine
