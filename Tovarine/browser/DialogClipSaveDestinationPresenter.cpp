#include "browser/DialogClipSaveDestinationPresenter.h"

#include "browser/ClipSaveNames.h"
#include "style/DesktopToolkitIcons.h"

#include "HostKit/AppFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QSettings>

namespace tovarine {

namespace {

/// The toolkit's own dialog, never the desktop's: a window of another toolkit or of
/// a portal is out of the studio's reach, so it could open under the studio. Its files
/// and folders show the desktop theme's icons, told by their names.
void keepToolkitDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&desktopFileIconProvider());
    // Left alone it would open in the folder the app was started from.
    dialog.setDirectory(QDir::homePath());
}

/// The toolkit's dialog keeps the folders it visited in the toolkit's own settings file,
/// written as the dialog goes with the umask's mode, and no option stops it: that file names
/// where the user saves, so it is kept as private as the app's own, made 0600 before the
/// dialog reads it (Qt's writes keep the mode of the file they replace) and narrowed again
/// once the dialog is gone.
class PrivateToolkitDialogState final {
public:
    PrivateToolkitDialogState()
        : m_path(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName())
    {
        hostkit::keepFilePrivate(m_path, true);
    }
    ~PrivateToolkitDialogState() { hostkit::keepFilePrivate(m_path, false); }
    PrivateToolkitDialogState(const PrivateToolkitDialogState&) = delete;
    PrivateToolkitDialogState& operator=(const PrivateToolkitDialogState&) = delete;

private:
    QString m_path;
};

} // namespace

QList<QMimeType> saveContentTypes(const QString& filenameExtension)
{
    const QMimeDatabase database;
    if (!filenameExtension.isEmpty()) {
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("file.") + filenameExtension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            return {type};
    }
    return {database.mimeTypeForName(QStringLiteral("application/octet-stream"))};
}

std::optional<QString> DialogClipSaveDestinationPresenter::chooseSaveURL(const ClipSaveDataItem& item)
{
    const PrivateToolkitDialogState privateState;
    QFileDialog dialog;
    keepToolkitDialog(dialog);
    dialog.setWindowTitle(QStringLiteral("Save Clip As..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    QStringList filters;
    for (const QMimeType& type : saveContentTypes(item.fileExtension))
        filters.append(type.name());
    dialog.setMimeTypeFilters(filters);
    if (!item.fileExtension.isEmpty())
        dialog.setDefaultSuffix(item.fileExtension);
    dialog.selectFile(savenames::safeFilename(item.defaultFilename));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogClipSaveDestinationPresenter::chooseFolder(const ClipSaveFileItem&)
{
    const PrivateToolkitDialogState privateState;
    QFileDialog dialog;
    keepToolkitDialog(dialog);
    dialog.setWindowTitle(QStringLiteral("Choose Save Folder"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace tovarine
