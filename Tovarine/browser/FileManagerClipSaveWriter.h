#pragma once

#include "browser/ClipSavePresenting.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace tovarine {

/// The system calls the writer makes on the files it reads and writes; the real ones by
/// default. Each behaves as its namesake: -1 (or a negative count) with errno set on failure.
struct ClipSaveFileCalls {
    std::function<int(const char* path, int flags, unsigned mode)> open;
    std::function<long(int fd, void* bytes, std::size_t size)> read;
    std::function<long(int fd, const void* bytes, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;

    static ClipSaveFileCalls system();
};

/// Saving on the local file system. Both a data file and a copy are written, unbuffered
/// and each write checked, under a hidden temporary name in the destination folder and
/// synced before they take their name: a data file then replaces what is there, a copy
/// takes its name only if that name is still free. So a full disk or an interrupted save
/// never empties or truncates a file, and a copy never replaces anything. Folders are
/// copied with their contents; links inside them stay links. A source is opened without
/// waiting and copied only when it is a regular file or a folder: a FIFO or a device
/// fails the copy at once, where reading it would wait for a writer or never end.
/// Failures carry the system's error number; those of reading a source are
/// `ClipSaveSourceError`s. Any thread.
class FileManagerClipSaveWriter final : public ClipSaveWriting {
public:
    explicit FileManagerClipSaveWriter(ClipSaveFileCalls calls = ClipSaveFileCalls::system());

    void writeData(const QByteArray& data, const QString& path) override;
    bool exists(const QString& path) override;
    bool copyItem(const QString& source, const QString& destination) override;
    void cancel() override;

private:
    ClipSaveFileCalls m_calls;
    std::atomic<bool> m_cancelled{false};
};

} // namespace tovarine
