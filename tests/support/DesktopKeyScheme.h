#pragma once

#include "style/DefaultButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QtGlobal>

namespace tovarine::test {

/// Whether a bare button of the toolkit takes Return, as the key scheme of the desktop
/// named in XDG_CURRENT_DESKTOP has it: asked before the application's own keys are in place.
inline bool toolkitButtonsTakeReturn()
{
    QPushButton button;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    return button.isDown();
}

/// Puts the application's keys in place as the program does, once the toolkit was seen
/// to follow the desktop the test runs under: on GNOME (as CI's second run of the window
/// tests sets) its buttons take Return, elsewhere they do not. False when the toolkit
/// does not, as when its GNOME theme did not load.
inline bool useTheApplicationsKeysUnderTheDesktopsScheme()
{
    const bool gnome = qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
    if (toolkitButtonsTakeReturn() != gnome)
        return false;
    keepReturnForDefaultButtons();
    return true;
}

} // namespace tovarine::test
