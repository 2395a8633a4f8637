#include "services/PreviewTextFormatter.h"

#include "model/TextRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tovarine {

CappedPreview PreviewTextFormatter::cappedPreview(const QString& text, qsizetype limit, qsizetype codeUnitLimit)
{
    if (limit < 0)
        return {QString(), true};
    const qsizetype bound = std::max<qsizetype>(codeUnitLimit, 0);
    if (text.size() <= bound) {
        // Walks only the first `limit` characters, so a long text costs no full count.
        QString prefix = text::graphemePrefix(text, limit);
        if (prefix.size() < text.size())
            return {std::move(prefix), true};
        return {text, false};
    }
    // Longer than the bound: only its head is read, with the character after the
    // bound (whole, when it is a surrogate pair), which decides whether a boundary
    // lies at the bound itself.
    qsizetype headSize = bound + 1;
    if (text.at(bound).isHighSurrogate())
        ++headSize;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), std::min(headSize, text.size()));
    qsizetype cut = 0;
    qsizetype taken = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= bound && taken < limit;
         next = finder.toNextBoundary()) {
        cut = next;
        ++taken;
    }
    // A first character longer than the bound is cut inside, never beyond the bound.
    if (cut == 0 && limit > 0) {
        cut = bound;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return {text.left(cut), true};
}

QString PreviewTextFormatter::boundedCharacters(const QString& text, qsizetype codeUnitLimit)
{
    const qsizetype bound = std::max<qsizetype>(codeUnitLimit, 1);
    if (text.size() <= bound)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString bounded;
    bool cut = false;
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        qsizetype length = next - start;
        if (length > bound) {
            length = bound;
            if (text.at(start + length - 1).isHighSurrogate())
                --length;
            if (!cut) {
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
