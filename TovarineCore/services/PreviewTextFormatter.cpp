#include "services/PreviewTextFormatter.h"

#include "model/TextRules.h"

#include <algorithm>

namespace tovarine {

namespace {

/// Whether the first user-perceived character of `text` has more than `bound` code units.
bool longerThan(QStringView text, qsizetype bound)
{
    // Its end is found in the first `bound` units and the character after them, whole.
    const qsizetype window = std::min(text.size(), bound + 2);
    text::GraphemeBoundaries boundaries(text.first(window));
    return boundaries.next() > bound;
}

} // namespace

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
    text::GraphemeBoundaries boundaries(QStringView(text).first(std::min(headSize, text.size())));
    qsizetype cut = 0;
    qsizetype taken = 0;
    for (qsizetype next = boundaries.next(); next != -1 && next <= bound && taken < limit; next = boundaries.next()) {
        cut = next;
        ++taken;
    }
    // A character longer than the bound on its own is cut inside at the bound, never inside a
    // surrogate pair: it would never fit whole, and leaving it out would lose its letter.
    if (taken < limit && longerThan(QStringView(text).sliced(cut), bound)) {
        qsizetype inside = bound;
        if (inside > 0 && text.at(inside - 1).isHighSurrogate() && text.at(inside).isLowSurrogate())
            --inside;
        cut = std::max(cut, inside);
    }
    return {text.left(cut), true};
}

QString PreviewTextFormatter::boundedCharacters(const QString& text, qsizetype codeUnitLimit)
{
    const qsizetype bound = std::max<qsizetype>(codeUnitLimit, 1);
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
