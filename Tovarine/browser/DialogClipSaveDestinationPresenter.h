#pragma once

#include "browser/ClipSavePresenting.h"

#include <QList>
#include <QMimeType>

namespace tovarine {

/// The type a save dialog offers for a file extension: the MIME type the shared
/// database gives files of that extension, else "application/octet-stream".
QList<QMimeType> saveContentTypes(const QString& filenameExtension);

/// Asks with the toolkit's file dialogs, modal, on the main thread: "Save Clip As..."
/// for a data file (the proposed name reduced to a safe one, the extension's type as
/// the filter, overwriting only after the dialog's confirmation), "Choose Save Folder"
/// for files. Both open in the home folder, accept with "Save" and let the user create
/// folders.
class DialogClipSaveDestinationPresenter final : public ClipSaveDestinationPresenting {
public:
    std::optional<QString> chooseSaveURL(const ClipSaveDataItem& item) override;
    std::optional<QString> chooseFolder(const ClipSaveFileItem& item) override;
};

} // namespace tovarine
