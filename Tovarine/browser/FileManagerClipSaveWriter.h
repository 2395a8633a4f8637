#pragma once

#include "browser/ClipSavePresenting.h"

#include <atomic>

namespace tovarine {

/// Saving on the local file system. Both a data file and a copy are written, unbuffered
/// and each write checked, under a hidden temporary name in the destination folder and
/// synced before they take their name: a data file then replaces what is there, a copy
/// takes its name only if that name is still free. So a full disk or an interrupted save
/// never empties or truncates a file, and a copy never replaces anything. Folders are
/// copied with their contents; links inside them stay links. Any thread.
class FileManagerClipSaveWriter final : public ClipSaveWriting {
public:
    void writeData(const QByteArray& data, const QString& path) override;
    bool exists(const QString& path) override;
    bool copyItem(const QString& source, const QString& destination) override;
    void cancel() override;

private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace tovarine
