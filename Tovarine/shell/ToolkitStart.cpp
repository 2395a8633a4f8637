#include "shell/ToolkitStart.h"

#include "shell/ApplicationIcon.h"
#include "style/DefaultButtonKeys.h"
#include "style/DesktopToolkitIcons.h"

#include <QApplication>

namespace tovarine {

void prepareToolkit()
{
    // The app lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    handToolkitDesktopIcons();
    keepReturnForDefaultButtons();
    installApplicationIcon();
}

} // namespace tovarine
