/*
 * Answers the toolkit's requests for standard, file and folder icons with icons that look to the
 * desktop theme when they are drawn. The style and the file icon provider work alike: each turns a
 * request into theme names, most fitting first, takes its base class's icon as the fallback, and
 * wraps both in the same icon engine. The engine keeps the names and the fallback, not the theme
 * icons it finds. The style takes effect once `handToolkitDesktopIcons` has set it on the
 * application, while the provider has to be given to each file dialog.
 */
#include "style/DesktopToolkitIcons.h"

#include "style/ThemeIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyleFactory>
#include <QThread>

#include <utility>

namespace tovarine {

namespace {

/// Draws the first of its theme names that the desktop theme draws, else its fallback.
/// The theme is read when drawn, on the main thread only: `themeIcon` is not for other
/// threads, where the fallback is drawn.
class DesktopThemeIconEngine final : public QIconEngine {
public:
    DesktopThemeIconEngine(QStringList names, QIcon fallback)
        : m_names(std::move(names))
        , m_fallback(std::move(fallback))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        paintPixmapOf(*this, painter, rect, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Names are tried in order until one yields a pixmap; an empty list, as on another thread,
        // goes straight to the fallback.
        for (const QIcon& themed : themed()) {
            // A theme file refused when read (an SVG that refers outside itself) draws nothing.
            if (QPixmap drawn = themed.pixmap(size, mode, state); !drawn.isNull())
                return drawn;
        }
        return m_fallback.pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Only drawing tells which source is used, so the size is that of the pixmap really drawn,
        // themed or fallback.
        return pixmap(size, mode, state).size();
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Answered from the first icon found, without drawing it; the fallback's sizes count only
        // when the theme has none of the names.
        const QList<QIcon> icons = themed();
        return icons.isEmpty() ? m_fallback.availableSizes(mode, state)
                               : icons.constFirst().availableSizes(mode, state);
    }

    // The fallback is checked first, so the theme is searched only when there is no fallback.
    bool isNull() override { return m_fallback.isNull() && themed().isEmpty(); }
    QIconEngine* clone() const override { return new DesktopThemeIconEngine(m_names, m_fallback); }
    QString key() const override { return QStringLiteral("DesktopThemeIconEngine"); }

private:
    QList<QIcon> themed() const
    {
        QList<QIcon> icons;
        // Without an application object there is no main thread to compare with, so that case also
        // counts as no theme.
        if (!qApp || QThread::currentThread() != qApp->thread())
            return icons;
        for (const QString& name : m_names) {
            if (QIcon icon = themeIcon(name); !icon.isNull())
                icons.append(icon);
        }
        return icons;
    }

    // In order of preference; looked up again by each `themed` call, so nothing found earlier is
    // kept here.
    QStringList m_names;
    QIcon m_fallback;
};

QIcon desktopIcon(QStringList names, QIcon fallback)
{
    return QIcon(new DesktopThemeIconEngine(std::move(names), std::move(fallback)));
}

/// The desktop theme's names for the toolkit's standard icons, as icon themes name them.
QStringList themeNames(QStyle::StandardPixmap icon)
{
    switch (icon) {
    case QStyle::SP_MessageBoxInformation:
        return {QStringLiteral("dialog-information")};
    case QStyle::SP_MessageBoxWarning:
        return {QStringLiteral("dialog-warning")};
    case QStyle::SP_MessageBoxCritical:
        return {QStringLiteral("dialog-error")};
    case QStyle::SP_MessageBoxQuestion:
        return {QStringLiteral("dialog-question")};
    case QStyle::SP_DirIcon:
    case QStyle::SP_DirClosedIcon:
    case QStyle::SP_DirLinkIcon:
        return {QStringLiteral("folder")};
    case QStyle::SP_DirOpenIcon:
        // A theme without an open folder still gets to show its plain one before the base style's
        // icon is used.
        return {QStringLiteral("folder-open"), QStringLiteral("folder")};
    case QStyle::SP_FileIcon:
    case QStyle::SP_FileLinkIcon:
        return {QStringLiteral("text-x-generic")};
    case QStyle::SP_DriveHDIcon:
        return {QStringLiteral("drive-harddisk")};
    case QStyle::SP_DriveCDIcon:
    case QStyle::SP_DriveDVDIcon:
        return {QStringLiteral("media-optical")};
    case QStyle::SP_DriveNetIcon:
        return {QStringLiteral("network-workgroup")};
    case QStyle::SP_ComputerIcon:
        return {QStringLiteral("computer")};
    case QStyle::SP_DesktopIcon:
        return {QStringLiteral("user-desktop")};
    case QStyle::SP_TrashIcon:
        return {QStringLiteral("user-trash")};
    case QStyle::SP_DirHomeIcon:
        return {QStringLiteral("user-home")};
    case QStyle::SP_FileDialogToParent:
    case QStyle::SP_ArrowUp:
        return {QStringLiteral("go-up")};
    case QStyle::SP_ArrowDown:
        return {QStringLiteral("go-down")};
    case QStyle::SP_ArrowBack:
    case QStyle::SP_ArrowLeft:
        return {QStringLiteral("go-previous")};
    case QStyle::SP_ArrowForward:
    case QStyle::SP_ArrowRight:
        return {QStringLiteral("go-next")};
    case QStyle::SP_FileDialogNewFolder:
        return {QStringLiteral("folder-new")};
    case QStyle::SP_FileDialogDetailedView:
        return {QStringLiteral("view-list-details")};
    case QStyle::SP_FileDialogListView:
        return {QStringLiteral("view-list-icons")};
    case QStyle::SP_DialogOkButton:
    case QStyle::SP_DialogYesButton:
        return {QStringLiteral("dialog-ok")};
    case QStyle::SP_DialogApplyButton:
        return {QStringLiteral("dialog-ok-apply"), QStringLiteral("dialog-ok")};
    case QStyle::SP_DialogCancelButton:
    case QStyle::SP_DialogNoButton:
        return {QStringLiteral("dialog-cancel")};
    case QStyle::SP_DialogSaveButton:
        return {QStringLiteral("document-save")};
    case QStyle::SP_DialogOpenButton:
        return {QStringLiteral("document-open")};
    case QStyle::SP_DialogCloseButton:
    case QStyle::SP_TitleBarCloseButton:
        return {QStringLiteral("window-close")};
    case QStyle::SP_DialogDiscardButton:
        return {QStringLiteral("edit-delete")};
    case QStyle::SP_DialogResetButton:
        return {QStringLiteral("edit-clear")};
    case QStyle::SP_DialogHelpButton:
        return {QStringLiteral("help-contents")};
    case QStyle::SP_LineEditClearButton:
        return {QStringLiteral("edit-clear")};
    case QStyle::SP_BrowserReload:
        return {QStringLiteral("view-refresh")};
    case QStyle::SP_BrowserStop:
        return {QStringLiteral("process-stop")};
    default:
        // An empty list tells `standardIcon` to return the base style's icon as it is, without the
        // engine around it.
        return {};
    }
}

} // namespace

DesktopIconStyle::DesktopIconStyle(QStyle* base)
    : QProxyStyle(base)
{
}

QIcon DesktopIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                     const QWidget* widget) const
{
    // Fetched even when the theme may have an icon, because whether it does is known only when the
    // icon is drawn.
    QIcon own = QProxyStyle::standardIcon(standardIcon, option, widget);
    QStringList names = themeNames(standardIcon);
    return names.isEmpty() ? own : desktopIcon(std::move(names), std::move(own));
}

QIcon DesktopFileIconProvider::icon(IconType type) const
{
    QStringList names;
    switch (type) {
    case Computer:
        names = {QStringLiteral("computer")};
        break;
    case Desktop:
        names = {QStringLiteral("user-desktop")};
        break;
    case Trashcan:
        names = {QStringLiteral("user-trash")};
        break;
    case Network:
        names = {QStringLiteral("network-workgroup")};
        break;
    case Drive:
        names = {QStringLiteral("drive-harddisk")};
        break;
    case Folder:
        names = {QStringLiteral("folder")};
        break;
    case File:
        names = {QStringLiteral("text-x-generic")};
        break;
    }
    // The base class is named explicitly: an unqualified call would come back to this override and
    // never end.
    return desktopIcon(std::move(names), QFileIconProvider::icon(type));
}

QIcon DesktopFileIconProvider::icon(const QFileInfo& info) const
{
    // Folders are settled before the MIME lookup, which goes by a file name's extension and would
    // misread a folder called "photos.png" as an image.
    if (info.isDir())
        return icon(Folder);
    // By the name alone: a content match would open every file the dialog lists.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // From the exact type to the plainest: "notes.txt" gives text-plain, text-x-generic and
    // text-x-generic again, and dropping the repeat saves a second lookup of the same name.
    QStringList names{type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")};
    names.removeDuplicates();
    return desktopIcon(std::move(names), QFileIconProvider::icon(File));
}

DesktopFileIconProvider& desktopFileIconProvider()
{
    static DesktopFileIconProvider provider;
    return provider;
}

void handToolkitDesktopIcons()
{
    // Stands before the style check, so the lookup is confined even when the style is already in
    // place.
    confineToolkitIconLookup();
    // Keeps a second call from wrapping one `DesktopIconStyle` in another.
    if (qobject_cast<DesktopIconStyle*>(QApplication::style()))
        return;
    // The base is a new style of the same name, not the current object: a proxy style takes
    // ownership of its base, and `setStyle` deletes the application's previous style, so sharing
    // the current one would leave the proxy with a deleted base.
    QApplication::setStyle(new DesktopIconStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace tovarine
