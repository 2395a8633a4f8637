/*
 * Caps a preview text as a whole through the shared text rules, and separately shortens single
 * overlong characters while leaving the rest of the text in place.
 */
#include "services/PreviewTextFormatter.h"

#include "model/TextRules.h"

#include <algorithm>

namespace tovarine {

CappedPreview PreviewTextFormatter::cappedPreview(const QString& text, qsizetype limit, qsizetype codeUnitLimit)
{
    return text::cappedCharacters(text, limit, codeUnitLimit);
}

QString PreviewTextFormatter::boundedCharacters(const QString& text, qsizetype codeUnitLimit)
{
    const qsizetype bound = std::max<qsizetype>(codeUnitLimit, 1);
    // A text within the bound cannot hold a character beyond it, so the boundary walk is skipped.
    if (text.size() <= bound)
        return text;
    text::GraphemeBoundaries boundaries(text);
    QString bounded;
    bool cut = false;
    qsizetype start = 0;
    for (qsizetype next = boundaries.next(); next != -1; next = boundaries.next()) {
        qsizetype length = next - start;
        if (length > bound) {
            length = bound;
            // With a bound of 32, a high surrogate as the 32nd unit is dropped too, leaving 31.
            if (text.at(start + length - 1).isHighSurrogate())
                --length;
            if (!cut) {
                // Copying starts at the first cut; until then nothing is allocated.
                bounded = text.left(start);
                bounded.reserve(text.size());
                cut = true;
            }
        }
        if (cut)
            bounded.append(QStringView(text).mid(start, length));
        start = next;
    }
    return cut ? bounded : text;
}

} // namespace tovarine
