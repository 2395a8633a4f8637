#include "style/ApplicationIcons.h"

#include <QFile>

#include <sys/stat.h>

namespace tovarine {

namespace {

bool isBoundedRegularFile(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && status.st_size <= kMaxApplicationIconFileBytes;
}

} // namespace

QIcon applicationIcon(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    if (!icon.startsWith(QLatin1Char('/')))
        return QIcon::fromTheme(icon);
    return isBoundedRegularFile(icon) ? QIcon(icon) : QIcon();
}

} // namespace tovarine
