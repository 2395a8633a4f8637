#pragma once

#include "browser/ClipSavePresenting.h"

namespace tovarine {

/// Saving on the local file system. A data file goes through `QSaveFile`. A copy is
/// made under a hidden temporary name in the destination folder and then moved to its
/// name only if that name is still free, so a copy never replaces anything and an
/// interrupted one never shows under the name. Folders are copied with their contents;
/// links inside them stay links. Any thread.
class FileManagerClipSaveWriter final : public ClipSaveWriting {
public:
    void writeData(const QByteArray& data, const QString& path) override;
    bool exists(const QString& path) override;
    bool copyItem(const QString& source, const QString& destination) override;
};

} // namespace tovarine
