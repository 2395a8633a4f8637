#pragma once

#include <QFileIconProvider>
#include <QProxyStyle>

namespace tovarine {

/// The application's style with the desktop theme's icons in place of the toolkit's
/// built-in ones (the dialogs' buttons, the message boxes' signs, files and folders).
/// The toolkit's own icon lookup is confined (`confineToolkitIconLookup`); these icons
/// are read through `themeIcon`, at draw time on the main thread, so a style asked from
/// another thread (the file dialogs ask from their file-reading thread) reads nothing.
/// Where the theme has no usable icon, the base style's own is drawn.
class DesktopIconStyle final : public QProxyStyle {
    Q_OBJECT

public:
    explicit DesktopIconStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

/// File and folder icons of the desktop theme for the file dialogs, chosen by the file's
/// name alone (its content is never read), drawn as `DesktopIconStyle` draws them.
class DesktopFileIconProvider final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
};

/// The one provider every file dialog of the application is given; it outlives them.
DesktopFileIconProvider& desktopFileIconProvider();

/// Hands the toolkit the desktop theme's icons: confines its own lookup and makes the
/// application's style a `DesktopIconStyle` over the current one. Called once at start,
/// after the QApplication exists and before any window; a second call changes nothing.
void handToolkitDesktopIcons();

} // namespace tovarine
