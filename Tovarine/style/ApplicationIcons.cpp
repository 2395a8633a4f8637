/*
 * Chooses how an icon string is read: a leading slash means a file path, anything else a theme
 * name.
 */
#include "style/ApplicationIcons.h"

#include "style/ThemeIcons.h"

namespace tovarine {

QIcon applicationIcon(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    if (!icon.startsWith(QLatin1Char('/')))
        return themeIcon(icon);
    return isBoundedRegularFile(icon, kMaxApplicationIconFileBytes) ? checkedFileIcon(icon) : QIcon();
}

} // namespace tovarine
