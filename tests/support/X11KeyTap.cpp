#include "support/X11KeyTap.h"

#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tovarine::test {

bool tapX11Key(const QString& keysymName)
{
    // One connection for the process: the server keeps it as the keys' source.
    static Display* const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeySym keysym = XStringToKeysym(keysymName.toLatin1().constData());
    const KeyCode key = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (key == 0)
        return false;
    bool sent = XTestFakeKeyEvent(display, key, True, CurrentTime) != 0;
    XSync(display, False);
    QTest::qWait(20);
    sent = XTestFakeKeyEvent(display, key, False, CurrentTime) != 0 && sent;
    XSync(display, False);
    return sent;
}

} // namespace tovarine::test
