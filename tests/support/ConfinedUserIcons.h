/*
 * Swaps Qt's process-wide icon theme settings for a temporary folder and puts them back on
 * destruction. The constructor makes the folders only; the theme has no index until `writeIndex`
 * runs. Because the settings are global, nested instances must be destroyed in reverse order.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>

namespace tovarine::test {

/// The user's own icon folder with a "hicolor" theme in it, as the desktop gives it to
/// the toolkit, then confined as the application does at start.
class ConfinedUserIcons final {
public:
    ConfinedUserIcons()
        : m_savedSearchPaths(QIcon::themeSearchPaths())
        , m_savedFallbackPaths(QIcon::fallbackSearchPaths())
        , m_savedName(QIcon::themeName())
    {
        // `writeIndex` relies on this folder, since opening a file for writing does not create its
        // parents.
        QDir(m_root.path()).mkpath(QStringLiteral("hicolor/scalable/actions"));
        QIcon::setThemeSearchPaths({m_root.path()});
        QIcon::setFallbackSearchPaths({m_root.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~ConfinedUserIcons()
    {
        // Runs before `m_root` is destroyed and deletes the folder, so Qt is not left searching a
        // removed path.
        QIcon::setThemeSearchPaths(m_savedSearchPaths);
        QIcon::setFallbackSearchPaths(m_savedFallbackPaths);
        QIcon::setThemeName(m_savedName);
    }
    ConfinedUserIcons(const ConfinedUserIcons&) = delete;
    ConfinedUserIcons& operator=(const ConfinedUserIcons&) = delete;

    // Overwrites an earlier index. One scalable directory serves sizes 8 to 512, so a request for
    // 48 falls within it.
    bool writeIndex() const
    {
        QFile index(indexPath());
        return index.open(QIODevice::WriteOnly) &&
               index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/actions\n\n"
                           "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n") > 0;
    }
    QString indexPath() const { return m_root.filePath(QStringLiteral("hicolor/index.theme")); }
    QString iconPath(const QString& fileName) const
    {
        return m_root.filePath(QStringLiteral("hicolor/scalable/actions/") + fileName);
    }

private:
    QTemporaryDir m_root;
    QStringList m_savedSearchPaths;
    QStringList m_savedFallbackPaths;
    QString m_savedName;
};

} // namespace tovarine::test
