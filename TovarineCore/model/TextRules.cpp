#include "model/TextRules.h"

#include <QChar>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

/// The scalar at `at` and how many units it takes; a lone surrogate stands for itself.
std::pair<char32_t, qsizetype> scalarAt(QStringView text, qsizetype at)
{
    const QChar unit = text.at(at);
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text.at(at + 1)), 2};
    return {unit.unicode(), 1};
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

/// Characters that join the one before them: marks, the joiners, the tags of a flag and
/// the skin tones.
bool extendsPrevious(char32_t scalar)
{
    if (scalar == 0x200C || scalar == kZeroWidthJoiner || (scalar >= 0xE0020 && scalar <= 0xE007F) ||
        (scalar >= 0x1F3FB && scalar <= 0x1F3FF))
        return true;
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

/// A control, line break or lone surrogate: nothing joins it.
bool isControl(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Other_Format:
        return !extendsPrevious(scalar);
    default:
        return false;
    }
}

bool isRegionalIndicator(char32_t scalar)
{
    return scalar >= 0x1F1E6 && scalar <= 0x1F1FF;
}

/// Near enough to the pictographs that a joiner binds: the emoji planes and the symbols.
bool isPictograph(char32_t scalar)
{
    return (scalar >= 0x1F000 && scalar <= 0x1FAFF) ||
           (scalar < 0x10000 && QChar::category(scalar) == QChar::Symbol_Other);
}

} // namespace

GraphemeBoundaries::GraphemeBoundaries(QStringView text)
    : m_text(text)
    , m_finder(QTextBoundaryFinder::Grapheme, text.data(), text.size())
{
}

qsizetype GraphemeBoundaries::next()
{
    for (;;) {
        const qsizetype boundary = m_finder.toNextBoundary();
        if (boundary == -1 || boundary == m_text.size() || holds(boundary))
            return boundary;
    }
}

bool GraphemeBoundaries::holds(qsizetype boundary)
{
    if (m_text.at(boundary - 1).isHighSurrogate() && m_text.at(boundary).isLowSurrogate())
        return false;
    while (m_walked < boundary) {
        const auto [scalar, length] = scalarAt(m_text, m_walked);
        m_indicatorRun = isRegionalIndicator(scalar) ? m_indicatorRun + 1 : 0;
        if (isPictograph(scalar))
            m_pictograph = Pictograph::Open;
        else if (m_pictograph == Pictograph::Open && scalar == kZeroWidthJoiner)
            m_pictograph = Pictograph::Joined;
        else if (m_pictograph != Pictograph::Open || !extendsPrevious(scalar))
            m_pictograph = Pictograph::None;
        m_last = scalar;
        m_walked += length;
    }
    const char32_t next = scalarAt(m_text, boundary).first;
    if (m_last == u'\r' && next == u'\n')
        return false;
    if (extendsPrevious(next) && !isControl(m_last))
        return false;
    if (isRegionalIndicator(next) && m_indicatorRun % 2 == 1)
        return false;
    return !(m_pictograph == Pictograph::Joined && isPictograph(next));
}

QStringList graphemes(const QString& text)
{
    QStringList result;
    GraphemeBoundaries boundaries(text);
    qsizetype start = 0;
    for (qsizetype next = boundaries.next(); next != -1; next = boundaries.next()) {
        result.append(text.mid(start, next - start));
        start = next;
    }
    return result;
}

qsizetype graphemeCount(const QString& text)
{
    GraphemeBoundaries boundaries(text);
    qsizetype count = 0;
    while (boundaries.next() != -1)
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
        GraphemeBoundaries boundaries(QStringView(text).first(window));
        qsizetype taken = 0;
        qsizetype end = 0;
        while (taken < count) {
            const qsizetype next = boundaries.next();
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

namespace {

/// Whether a character after a starter may be composed with it: the second of a
/// two-character canonical decomposition, or a Hangul vowel or trailing consonant.
bool composesWithWhatPrecedes(char32_t scalar)
{
    static const std::vector<char32_t> seconds = [] {
        std::vector<char32_t> found;
        for (char32_t scalar = 0; scalar <= QChar::LastValidCodePoint; ++scalar) {
            // Hangul syllables are left to the ranges below; surrogates have no decomposition.
            if (scalar == 0xAC00)
                scalar = 0xD7A4;
            if (QChar::decompositionTag(scalar) != QChar::Canonical)
                continue;
            const QList<uint> parts = QChar::decomposition(scalar).toUcs4();
            if (parts.size() == 2)
                found.push_back(parts.at(1));
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    if ((scalar >= 0x1161 && scalar <= 0x1175) || (scalar >= 0x11A8 && scalar <= 0x11C2))
        return true;
    return std::binary_search(seconds.begin(), seconds.end(), scalar);
}

/// A character whose decomposition is only non-spacing marks: it leaves the folded text,
/// and the marks that stay are sorted by class again when recomposed, so where it stood
/// changes nothing.
bool vanishesWhenFolded(char32_t scalar)
{
    if (scalar < 0x0300 || QChar::category(scalar) != QChar::Mark_NonSpacing)
        return false;
    if (QChar::decompositionTag(scalar) != QChar::Canonical)
        return true;
    const QList<uint> parts = QChar::decomposition(scalar).toUcs4();
    return std::all_of(parts.begin(), parts.end(),
                       [scalar](uint part) { return part != scalar && vanishesWhenFolded(part); });
}

/// Roughly how many UTF-16 units are normalised at a time: the toolkit's normalisation
/// moves the rest of its text at every character it changes, so its cost grows with the
/// square of what it is given.
constexpr qsizetype foldingPiece = 256;

/// Where the piece that begins at `start` ends: before the first character, `foldingPiece`
/// units on, at which `cutsHere` allows a cut; the text's end when there is none. A cut
/// falls between characters, never between the halves of a surrogate pair.
template <class CutsHere> qsizetype pieceEnd(QStringView text, qsizetype start, CutsHere cutsHere)
{
    for (qsizetype at = start + foldingPiece; at < text.size(); ++at) {
        const QChar unit = text.at(at);
        if (unit.isLowSurrogate() && text.at(at - 1).isHighSurrogate())
            continue;
        char32_t scalar = unit.unicode();
        if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(unit, text.at(at + 1));
        if (cutsHere(scalar))
            return at;
    }
    return text.size();
}

/// `piece` with each run of characters that are no starters sorted by combining class,
/// keeping their order within a class: the canonical order normalisation gives them. The
/// toolkit sorts by swapping neighbours, at a cost that grows with the square of a run.
QString inCanonicalOrder(QStringView piece)
{
    std::vector<char32_t> scalars;
    scalars.reserve(piece.size());
    for (const char32_t scalar : piece.toUcs4())
        scalars.push_back(scalar);
    const auto starter = [](char32_t scalar) { return QChar::combiningClass(scalar) == 0; };
    for (auto run = scalars.begin(); run != scalars.end();) {
        run = std::find_if_not(run, scalars.end(), starter);
        const auto runEnd = std::find_if(run, scalars.end(), starter);
        std::stable_sort(run, runEnd,
                         [](char32_t a, char32_t b) { return QChar::combiningClass(a) < QChar::combiningClass(b); });
        run = runEnd;
    }
    return QString::fromUcs4(scalars.data(), qsizetype(scalars.size()));
}

/// `piece` decomposed, without its non-spacing marks; appended to `kept`.
void appendDecomposedWithoutMarks(QStringView piece, QString& kept)
{
    // What leaves anyway goes first: a long run of marks is then never sorted by class.
    QString rest;
    rest.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar unit = piece.at(i);
        char32_t scalar = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < piece.size() && piece.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(unit, piece.at(i + 1));
            length = 2;
        }
        // Never where it would join the halves of a broken surrogate pair.
        if (!vanishesWhenFolded(scalar) || (!rest.isEmpty() && rest.back().isHighSurrogate()))
            rest.append(piece.mid(i, length));
        i += length - 1;
    }
    const QString decomposed = rest.normalized(QString::NormalizationForm_D);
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
}

} // namespace

QString foldForSearchText(const QString& text)
{
    // Decomposed in pieces of any cut between characters: a character decomposes alone, and
    // the marks a cut leaves out of order are put in order again when recomposed.
    QString kept;
    kept.reserve(text.size());
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = pieceEnd(text, start, [](char32_t) { return true; });
        appendDecomposedWithoutMarks(QStringView(text).mid(start, end - start), kept);
        start = end;
    }
    // Recomposing keeps scripts whose decomposition has no marks (Hangul) in their usual
    // form. It joins a starter only with what follows it, so a piece begins with a starter
    // that joins nothing before it. The kept text is decomposed: its characters are their
    // own decompositions.
    QString folded;
    folded.reserve(kept.size());
    for (qsizetype start = 0; start < kept.size();) {
        const qsizetype end = pieceEnd(kept, start, [](char32_t scalar) {
            return QChar::combiningClass(scalar) == 0 && !composesWithWhatPrecedes(scalar);
        });
        const QStringView piece = QStringView(kept).mid(start, end - start);
        // A piece left long by a run that may not be cut is put in order here; no starter
        // inside such a run composes with what follows, so recomposing it stays linear.
        const QString ordered = piece.size() > 2 * foldingPiece ? inCanonicalOrder(piece) : piece.toString();
        folded += ordered.normalized(QString::NormalizationForm_C).toCaseFolded();
        start = end;
    }
    return folded;
}

QString foldForComparison(const QString& text)
{
    return foldForSearchText(text).toLower();
}

} // namespace tovarine::text
