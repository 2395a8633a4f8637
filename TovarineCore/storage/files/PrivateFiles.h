#pragma once

#include <QByteArray>
#include <QString>

namespace tovarine {

/// Writes `bytes` to `path` as a 0600 file through a temporary file renamed into place,
/// so no reader ever sees it half written. The folder must exist. Throws `PlatformError`.
void writePrivateFileAtomically(const QString& path, const QByteArray& bytes);

/// Makes `path` a 0700 folder of this user, creating missing parents 0700. Throws `PlatformError`.
void makePrivateFolder(const QString& path);

} // namespace tovarine
