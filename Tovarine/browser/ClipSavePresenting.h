#pragma once

#include "foundation/PrivacySafeError.h"
#include "model/ClipActionOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <system_error>

// Saving a clip to disk: the presenter asks where (dialogs, main thread) and then has
// the writer do the work (a worker thread). Every failure reaches the caller as one of
// these `PrivacySafeError` codes, never the platform's own error:
//   invalidState "save-empty-file-list"     a files item without a source
//   invalidState "save-missing-source-file" a source file is gone (earlier copies stay)
//   platformFailed "save-write-data"        writing the data file failed
//   platformFailed "save-copy-file"         copying a file failed
// What went wrong, and for which file, is told to the user in the presenter's own
// window; it never reaches the error, so it never reaches a log.
namespace tovarine {

class ClipSavePresenting {
public:
    /// Runs once, on the main thread, after the work: no error when the clip was saved
    /// or the user cancelled, else the error, which the presenter shows the user in a
    /// window of its own: the caller only logs it.
    using Done = std::function<void(const std::optional<PrivacySafeError>&)>;
    /// Runs when the user closed the dialog without choosing (Escape, Cancel), before
    /// `save` returns and before `done`.
    using Cancelled = std::function<void()>;

    virtual ~ClipSavePresenting() = default;

    /// Saves a data item as a file or copies a files item's files into a folder. Never
    /// calls `done` before returning. Main thread only.
    virtual void save(const ClipSaveItem& item, Done done, Cancelled cancelled = {}) = 0;
};

/// Asks the user where to save. Main thread only.
class ClipSaveDestinationPresenting {
public:
    virtual ~ClipSaveDestinationPresenting() = default;

    /// The file to write `item` to; none when the user cancelled.
    virtual std::optional<QString> chooseSaveURL(const ClipSaveDataItem& item) = 0;
    /// The folder to copy `item`'s files into; none when the user cancelled.
    virtual std::optional<QString> chooseFolder(const ClipSaveFileItem& item) = 0;
};

/// A writer's failure to read the source, where a `std::system_error` of the generic
/// category is one to write the destination; the code is the system's error number.
class ClipSaveSourceError final : public std::system_error {
public:
    using std::system_error::system_error;
};

/// The file system work of saving, called from the presenter's worker thread, one
/// call at a time. Paths are local and absolute.
class ClipSaveWriting {
public:
    virtual ~ClipSaveWriting() = default;

    /// Writes `data` to `path` in one step, replacing what is there (the user chose the
    /// path and agreed) only once the new file is complete and synced. Throws on
    /// failure (a `std::system_error` where the cause is known), leaving the path as it was.
    virtual void writeData(const QByteArray& data, const QString& path) = 0;
    /// Whether anything is at `path`, a dangling link included.
    virtual bool exists(const QString& path) = 0;
    /// Copies the file or folder at `source` to `destination`, never replacing anything:
    /// false, with nothing copied, when something is already at `destination`. Throws
    /// on failure (a `ClipSaveSourceError` or `std::system_error` where the cause is
    /// known), leaving nothing at `destination`.
    virtual bool copyItem(const QString& source, const QString& destination) = 0;
    /// Makes the running call and every later one stop soon, throwing and leaving nothing
    /// behind, so a quit never waits for a long save. Any thread.
    virtual void cancel() = 0;
};

} // namespace tovarine
