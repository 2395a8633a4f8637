#pragma once

#include <QString>

namespace tovarine::AppBrand {

/// The product's name wherever windows, menus and messages show it.
inline QString name()
{
    return QStringLiteral("Tovarine");
}
inline QString mainWindowTitle()
{
    return QStringLiteral("Tovarine");
}

} // namespace tovarine::AppBrand
