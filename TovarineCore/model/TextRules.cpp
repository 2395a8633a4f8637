#include "model/TextRules.h"

#include <QChar>
#include <QStringDecoder>

#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>
#include <mutex>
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

/// The most UTF-16 units ICU is given at once: it counts them in 32 bits.
constexpr qsizetype kIcuWindow = std::numeric_limits<int32_t>::max();

/// Character break iterators of this thread that no walk holds. Each is a clone of one
/// prototype: making one from the rules of a locale costs far more than copying one.
class IdleIterators final {
public:
    IdleIterators() = default;
    IdleIterators(const IdleIterators&) = delete;
    IdleIterators& operator=(const IdleIterators&) = delete;

    ~IdleIterators()
    {
        for (UBreakIterator* iterator : m_idle)
            ubrk_close(iterator);
    }

    /// An iterator for one walk, or none when ICU gives none (its data missing, no memory).
    UBreakIterator* take()
    {
        if (!m_idle.empty()) {
            UBreakIterator* iterator = m_idle.back();
            m_idle.pop_back();
            return iterator;
        }
        return cloneOfPrototype();
    }

    void giveBack(UBreakIterator* iterator) { m_idle.push_back(iterator); }

    static IdleIterators& ofThisThread()
    {
        thread_local IdleIterators iterators;
        return iterators;
    }

private:
    static UBreakIterator* cloneOfPrototype()
    {
        static std::mutex mutex;
        static UBreakIterator* const prototype = [] {
            UErrorCode status = U_ZERO_ERROR;
            // The character rules are the root locale's; no locale tailors them.
            UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            return U_SUCCESS(status) ? opened : nullptr;
        }();
        if (!prototype)
            return nullptr;
        // The prototype is never walked; the lock keeps its copies from racing all the same.
        const std::lock_guard lock(mutex);
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* clone = ubrk_clone(prototype, &status);
        return U_SUCCESS(status) ? clone : nullptr;
    }

    std::vector<UBreakIterator*> m_idle;
};

} // namespace

GraphemeBoundaries::GraphemeBoundaries(QStringView text)
    : m_text(text)
    , m_iterator(IdleIterators::ofThisThread().take())
{
    walkFrom(0);
}

GraphemeBoundaries::~GraphemeBoundaries()
{
    if (m_iterator)
        IdleIterators::ofThisThread().giveBack(m_iterator);
}

void GraphemeBoundaries::walkFrom(qsizetype start)
{
    m_windowStart = start;
    m_windowEnd = start + std::min(kIcuWindow, m_text.size() - start);
    if (!m_iterator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_iterator, m_text.utf16() + start, int32_t(m_windowEnd - start), &status);
    if (U_FAILURE(status))
        IdleIterators::ofThisThread().giveBack(std::exchange(m_iterator, nullptr));
}

qsizetype GraphemeBoundaries::next()
{
    if (m_last == m_text.size())
        return m_last = -1;
    if (m_last == -1)
        return -1;
    if (!m_iterator) {
        // Without ICU every code point stands alone: never a cut inside a surrogate pair.
        const bool pair =
            m_last + 1 < m_text.size() && m_text.at(m_last).isHighSurrogate() && m_text.at(m_last + 1).isLowSurrogate();
        return m_last += pair ? 2 : 1;
    }
    for (;;) {
        const int32_t boundary = ubrk_next(m_iterator);
        const qsizetype at = boundary == UBRK_DONE ? m_windowEnd : m_windowStart + boundary;
        // The end of a window short of the text's end is no boundary of the text: the walk goes
        // on from the last one, unless a single character fills the window.
        if (at < m_windowEnd || at == m_text.size() || m_last == m_windowStart)
            return m_last = at;
        walkFrom(m_last);
        if (!m_iterator)
            return next();
    }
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

/// Whether the first user-perceived character of `text` has more than `bound` code units.
bool longerThan(QStringView text, qsizetype bound)
{
    // Its end is found in the first `bound` units and the character after them, whole.
    const qsizetype window = std::min(text.size(), bound + 2);
    GraphemeBoundaries boundaries(text.first(window));
    return boundaries.next() > bound;
}

} // namespace

CappedText cappedCharacters(const QString& text, qsizetype limit, qsizetype codeUnitLimit)
{
    if (limit < 0)
        return {QString(), true};
    const qsizetype bound = std::max<qsizetype>(codeUnitLimit, 0);
    if (text.size() <= bound) {
        // Walks only the first `limit` characters, so a long text costs no full count.
        QString prefix = graphemePrefix(text, limit);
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
    GraphemeBoundaries boundaries(QStringView(text).first(std::min(headSize, text.size())));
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

namespace {

/// ICU's decomposition and composition forms.
struct NormalForms final {
    const icu::Normalizer2* decomposition = nullptr;
    const icu::Normalizer2* composition = nullptr;

    static const NormalForms& instance()
    {
        static const NormalForms forms = [] {
            UErrorCode status = U_ZERO_ERROR;
            NormalForms loaded{icu::Normalizer2::getNFDInstance(status), icu::Normalizer2::getNFCInstance(status)};
            // Without them no text could be folded, and a stored key must never be an unfolded one.
            if (U_FAILURE(status))
                qFatal("The Unicode normalization data could not be loaded: %s", u_errorName(status));
            return loaded;
        }();
        return forms;
    }
};

/// The most UTF-16 units between two places the folding may cut that ICU is given: it
/// puts each mark of a run in order by moving it past the ones before it, at a cost that
/// grows with the square of the run. A longer stretch is folded by the rules below.
constexpr qsizetype kIcuStretch = 32;
/// The UTF-16 units ICU folds at once, give or take a stretch.
constexpr qsizetype kIcuPiece = 4096;

/// The scalar at `at` and its length in units; a lone surrogate is itself.
std::pair<char32_t, qsizetype> scalarAt(QStringView text, qsizetype at)
{
    const QChar unit = text.at(at);
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text.at(at + 1)), 2};
    return {unit.unicode(), 1};
}

/// Whether the text may be cut before `scalar`, the folding of the two parts making the
/// whole text's: `scalar` decomposes to a starter that no mark is ever moved past, that
/// stays when the non-spacing marks leave, and that joins nothing before it when recomposed.
bool foldsApartBefore(char32_t scalar, const NormalForms& forms)
{
    if (scalar < 0x0300)
        return true;
    UChar32 first = UChar32(scalar);
    if (u_getIntPropertyValue(first, UCHAR_NFD_QUICK_CHECK) == UNORM_NO) {
        icu::UnicodeString decomposition;
        if (forms.decomposition->getDecomposition(first, decomposition))
            first = decomposition.char32At(0);
    }
    return u_getCombiningClass(first) == 0 && u_charType(first) != U_NON_SPACING_MARK &&
           forms.composition->hasBoundaryBefore(first);
}

/// Scalars with their combining class in the top byte, so a run of marks sorts by class alone.
constexpr char32_t kScalarBits = 0x1FFFFF;
char32_t withClass(char32_t scalar)
{
    return char32_t(u_getCombiningClass(UChar32(scalar))) << 24 | scalar;
}
int classOf(char32_t packed)
{
    return int(packed >> 24);
}

/// Each run of characters that are no starters sorted by combining class, keeping their
/// order within a class: the canonical order, found in time n log n.
void putInCanonicalOrder(std::vector<char32_t>& scalars)
{
    const auto starter = [](char32_t packed) { return classOf(packed) == 0; };
    const auto byClass = [](char32_t a, char32_t b) { return classOf(a) < classOf(b); };
    for (auto run = scalars.begin(); run != scalars.end();) {
        run = std::find_if_not(run, scalars.end(), starter);
        const auto runEnd = std::find_if(run, scalars.end(), starter);
        if (!std::is_sorted(run, runEnd, byClass))
            std::stable_sort(run, runEnd, byClass);
        run = runEnd;
    }
}

/// `scalar` case folded, one character for one, appended to `folded`.
void appendCaseFolded(UChar32 scalar, QString& folded)
{
    // Simple case folding: the stored keys were made so.
    const char32_t foldedScalar = char32_t(u_foldCase(scalar, U_FOLD_CASE_DEFAULT));
    if (QChar::requiresSurrogates(foldedScalar)) {
        folded.append(QChar(QChar::highSurrogate(foldedScalar)));
        folded.append(QChar(QChar::lowSurrogate(foldedScalar)));
    } else {
        folded.append(QChar(char16_t(foldedScalar)));
    }
}

/// `piece` decomposed, without its non-spacing marks, recomposed and case folded by ICU;
/// appended to `folded`.
void appendFolded(QStringView piece, const NormalForms& forms, QString& folded)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, piece.utf16(), int32_t(piece.size()));
    const icu::UnicodeString decomposed = forms.decomposition->normalize(source, status);
    icu::UnicodeString kept;
    const UChar* const units = decomposed.getBuffer();
    const int32_t length = decomposed.length();
    for (int32_t at = 0; at < length;) {
        UChar32 scalar;
        U16_NEXT(units, at, length, scalar);
        if (U_IS_SURROGATE(scalar))
            scalar = 0xFFFD; // a lone surrogate reads as the replacement character
        if (u_charType(scalar) != U_NON_SPACING_MARK)
            kept.append(scalar);
    }
    // Recomposing keeps scripts whose decomposition has no marks (Hangul) in their usual form.
    const icu::UnicodeString composed = forms.composition->normalize(kept, status);
    if (U_FAILURE(status))
        qFatal("Text could not be normalized: %s", u_errorName(status));
    const UChar* const composedUnits = composed.getBuffer();
    const int32_t composedLength = composed.length();
    for (int32_t at = 0; at < composedLength;) {
        UChar32 scalar;
        U16_NEXT(composedUnits, at, composedLength, scalar);
        appendCaseFolded(scalar, folded);
    }
}

/// The same folding of a stretch too long for ICU, step by step as the normalization
/// rules define it, with ICU's character data: each character decomposed, the marks sorted
/// into canonical order, non-spacing marks left out, sorted again (a mark that left may have
/// parted two runs) and each character composed with the last starter it is not blocked
/// from. Appended to `folded`.
void appendFoldedByRules(QStringView stretch, const NormalForms& forms, QString& folded)
{
    std::vector<char32_t> scalars;
    scalars.reserve(size_t(stretch.size()));
    icu::UnicodeString decomposition;
    for (qsizetype at = 0; at < stretch.size();) {
        const auto [scalar, length] = scalarAt(stretch, at);
        at += length;
        if (!forms.decomposition->getDecomposition(UChar32(scalar), decomposition)) {
            scalars.push_back(withClass(scalar));
            continue;
        }
        for (int32_t i = 0; i < decomposition.length();) {
            const UChar32 part = decomposition.char32At(i);
            scalars.push_back(withClass(char32_t(part)));
            i += U16_LENGTH(part);
        }
    }
    putInCanonicalOrder(scalars);
    std::erase_if(scalars,
                  [](char32_t packed) { return u_charType(UChar32(packed & kScalarBits)) == U_NON_SPACING_MARK; });
    for (char32_t& packed : scalars) {
        if (U_IS_SURROGATE(packed & kScalarBits))
            packed = 0xFFFD; // a lone surrogate reads as the replacement character
    }
    putInCanonicalOrder(scalars);

    // Composed in place: `kept` characters stay, the others joined their starter.
    std::size_t kept = 0;
    std::optional<std::size_t> starter;
    for (const char32_t packed : scalars) {
        if (starter) {
            // Blocked by anything between of its class or higher; the marks between are in order.
            const bool adjacent = *starter == kept - 1;
            if (adjacent || classOf(scalars[kept - 1]) < classOf(packed)) {
                const UChar32 composite = forms.composition->composePair(UChar32(scalars[*starter] & kScalarBits),
                                                                         UChar32(packed & kScalarBits));
                if (composite >= 0) {
                    scalars[*starter] = withClass(char32_t(composite));
                    continue;
                }
            }
        }
        if (classOf(packed) == 0)
            starter = kept;
        scalars[kept++] = packed;
    }
    for (std::size_t at = 0; at < kept; ++at)
        appendCaseFolded(UChar32(scalars[at] & kScalarBits), folded);
}

} // namespace

QString foldForSearchText(const QString& text)
{
    // Folded in pieces cut where the folding of the parts makes the whole text's; a stretch
    // between two such places that is too long for ICU is folded by the rules themselves,
    // so no text, however long its runs of marks, costs more than n log n.
    const NormalForms& forms = NormalForms::instance();
    const QStringView whole(text);
    QString folded;
    folded.reserve(text.size());
    qsizetype pieceStart = 0;
    qsizetype stretchStart = 0;
    const auto cutAt = [&](qsizetype at) {
        if (at - stretchStart > kIcuStretch) {
            if (stretchStart > pieceStart)
                appendFolded(whole.sliced(pieceStart, stretchStart - pieceStart), forms, folded);
            appendFoldedByRules(whole.sliced(stretchStart, at - stretchStart), forms, folded);
            pieceStart = at;
        } else if (at - pieceStart >= kIcuPiece || at == whole.size()) {
            appendFolded(whole.sliced(pieceStart, at - pieceStart), forms, folded);
            pieceStart = at;
        }
        stretchStart = at;
    };
    for (qsizetype at = 0; at < whole.size();) {
        const auto [scalar, length] = scalarAt(whole, at);
        if (at > stretchStart && foldsApartBefore(scalar, forms)) {
            cutAt(at);
            // Not every place is needed: the next is looked for half a stretch on, between characters.
            at = std::min(at + kIcuStretch / 2, whole.size());
            if (at < whole.size() && whole.at(at).isLowSurrogate() && whole.at(at - 1).isHighSurrogate())
                ++at;
            continue;
        }
        at += length;
    }
    if (!whole.isEmpty())
        cutAt(whole.size());
    return folded;
}

QString foldForComparison(const QString& text)
{
    return foldForSearchText(text).toLower();
}

} // namespace tovarine::text
