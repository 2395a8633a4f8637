#include "model/TextRules.h"

#include <QChar>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace tovarine::text {

bool isWhiteSpace(char32_t scalar)
{
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85)
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isControlOrFormat(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString trimmed(const QString& text)
{
    // Every white-space character lies in the BMP, so no surrogate half is ever trimmed.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text.at(start).unicode()))
        ++start;
    while (end > start && isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString result = trimmed(*text);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QString collapsedWhiteSpace(QString text)
{
    // Collapsing never lengthens, so the words move down within the text itself: a caller's
    // temporary is reused rather than copied. Every white-space character is one UTF-16 unit.
    QChar* const units = text.data();
    const qsizetype size = text.size();
    qsizetype written = 0;
    bool spaceDue = false;
    for (qsizetype read = 0; read < size; ++read) {
        const QChar unit = units[read];
        if (isWhiteSpace(unit.unicode())) {
            spaceDue = written != 0;
            continue;
        }
        if (std::exchange(spaceDue, false))
            units[written++] = QLatin1Char(' ');
        units[written++] = unit;
    }
    text.truncate(written);
    return text;
}

QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        result.append(text.mid(start, next - start));
        start = next;
    }
    return result;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

namespace {

/// The end of the first `count` user-perceived characters of `text` and how many there
/// are (fewer when the text is shorter). Only the text up to them is read: a boundary
/// depends on the characters before it and the one after, so every boundary short of a
/// window's end is one of the whole text, and a window that holds too few grows.
std::pair<qsizetype, qsizetype> graphemeSpan(const QString& text, qsizetype count)
{
    // Between two ASCII characters there is a boundary unless they are a carriage return and a
    // line feed: ASCII without carriage returns, up to and including the character after the
    // last one taken (a combining mark there would join it), is one grapheme a character.
    const qsizetype taken = std::min(count, text.size());
    const qsizetype checked = std::min(text.size(), taken + 1);
    if (std::all_of(text.constData(), text.constData() + checked,
                    [](QChar c) { return c.unicode() < 0x80 && c.unicode() != u'\r'; }))
        return {taken, taken};
    qsizetype window = count >= text.size() ? text.size() : std::min(text.size(), count + 32);
    for (;; window = std::min(text.size(), 2 * window)) {
        // The character after a boundary is read whole: a window never splits a surrogate pair.
        if (window < text.size() && text.at(window - 1).isHighSurrogate())
            ++window;
        const bool whole = window == text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        qsizetype taken = 0;
        qsizetype end = 0;
        while (taken < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next == -1 || (next == window && !whole))
                break;
            end = next;
            ++taken;
        }
        if (taken == count || whole)
            return {end, taken};
    }
}

} // namespace

qsizetype graphemeCountUpTo(const QString& text, qsizetype limit)
{
    return limit <= 0 ? 0 : graphemeSpan(text, limit).second;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    const qsizetype end = graphemeSpan(text, count).first;
    return end == text.size() ? text : text.left(end);
}

QString foldForSearchText(const QString& text)
{
    // Walked in place: a UTF-32 copy of a long text would take twice its size, twice over.
    QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t scalar = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(scalar)) {
            scalar = QChar::ReplacementCharacter;
        }
        if (QChar::category(scalar) != QChar::Mark_NonSpacing)
            kept += QStringView(QChar::fromUcs4(scalar));
    }
    // Each step's input is let go as the next is made, so a long text is held at most twice.
    decomposed = QString();
    // Recomposing keeps scripts whose decomposition has no marks (Hangul) in their usual form.
    kept = kept.normalized(QString::NormalizationForm_C);
    return std::move(kept).toCaseFolded();
}

QString foldForComparison(const QString& text)
{
    return foldForSearchText(text).toLower();
}

} // namespace tovarine::text
