/*
 * Makes the texts a clip is shown under: a title chosen from its metadata and a readable byte
 * count, which the title includes for images of known size.
 */
#include "presentation/ClipDisplayTitle.h"

#include "model/TextRules.h"

#include <cmath>

namespace tovarine {

QString FileSizeDisplayFormatter::string(qint64 byteCount)
{
    if (byteCount <= 1023)
        return QString::number(std::max<qint64>(byteCount, 0)) + QStringLiteral(" B");
    double value = static_cast<double>(byteCount) / 1024.0;
    QString unit = QStringLiteral("KB");
    // Dividing at most twice makes MB the largest unit: 1572864 bytes become 1536 KB, then "1.5
    // MB".
    if (value >= 1024.0) {
        value /= 1024.0;
        unit = QStringLiteral("MB");
    }
    // QString::number always formats in the C locale: a full stop, no grouping.
    const QString number =
        value == std::round(value) ? QString::number(static_cast<qint64>(value)) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + unit;
}

QString displayTitle(const ClipMetadata& clip)
{
    if (clip.friendlyTitle) {
        const QString friendly = text::trimmed(*clip.friendlyTitle);
        if (!friendly.isEmpty())
            return friendly;
    }
    if (clip.kind != ClipKind::Image)
        return clip.title;
    QString title = QStringLiteral("Image");
    // Without any fact worth showing, the title is the bare word "Image".
    if (!clip.imageMetadata || !clip.imageMetadata->hasDisplayableValue())
        return title;
    const ClipImageMetadata& facts = *clip.imageMetadata;
    // Both sides give "Image: 1200x800", a width alone "Image: 1200px wide".
    if (facts.width && facts.height)
        title += QStringLiteral(": %1x%2").arg(*facts.width).arg(*facts.height);
    else if (facts.width)
        title += QStringLiteral(": %1px wide").arg(*facts.width);
    else if (facts.height)
        title += QStringLiteral(": %1px high").arg(*facts.height);
    // Independent of the dimensions: with neither side known the title reads "Image (1.5 MB)".
    if (facts.byteSize)
        title += QStringLiteral(" (") + FileSizeDisplayFormatter::string(*facts.byteSize) + QLatin1Char(')');
    return title;
}

} // namespace tovarine
