#pragma once

#include "shell/ApplicationIcon.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace tovarine::test {

/// Whether the picture of `label` is the application's own icon: its middle matches
/// the icon drawn at the label's size (the corners are rounded off).
inline bool drawsApplicationIcon(const QLabel& label)
{
    const QImage shown = label.pixmap().toImage();
    const QImage icon = ownApplicationIcon().pixmap(label.size(), shown.devicePixelRatio()).toImage();
    if (shown.isNull() || icon.isNull())
        return false;
    for (const QPointF fraction : {QPointF(0.5, 0.5), QPointF(0.3, 0.7), QPointF(0.5, 0.15)}) {
        const QColor a = shown.pixelColor(int(fraction.x() * shown.width()), int(fraction.y() * shown.height()));
        const QColor b = icon.pixelColor(int(fraction.x() * icon.width()), int(fraction.y() * icon.height()));
        if (qAbs(a.red() - b.red()) > 12 || qAbs(a.green() - b.green()) > 12 || qAbs(a.blue() - b.blue()) > 12 ||
            a.alpha() < 200)
            return false;
    }
    return true;
}

} // namespace tovarine::test
