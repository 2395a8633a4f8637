#include "shell/ApplicationIcon.h"

#include <QApplication>

namespace tovarine {

QIcon ownApplicationIcon()
{
    // The drawn sizes, so a window manager finds each size it asks for; the scalable
    // drawing goes to the icon theme on install.
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/appicon/com.hollbeck.tovarine-%1.png").arg(side), QSize(side, side));
    return icon;
}

QString applicationIconName()
{
    return QStringLiteral("com.hollbeck.tovarine");
}

void installApplicationIcon()
{
    QApplication::setWindowIcon(ownApplicationIcon());
}

} // namespace tovarine
