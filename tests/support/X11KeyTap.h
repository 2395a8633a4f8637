#pragma once

#include <QString>

namespace tovarine::test {

/// Presses and releases the key of the X keysym named `keysymName` ("Escape") on the
/// test display through XTest, over a connection of its own, as if typed. False when
/// the display, XTest or the key is missing.
bool tapX11Key(const QString& keysymName);

} // namespace tovarine::test
