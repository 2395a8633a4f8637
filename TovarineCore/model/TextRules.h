#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

struct UBreakIterator;

// The text rules every value shares, so that limits, trimming and comparison
// keys agree wherever user text is validated, stored or searched.
namespace tovarine::text {

/// White space and line breaks: Unicode general categories Zs, Zl and Zp plus
/// U+0009 to U+000D and U+0085. This set is exactly the Unicode White_Space
/// property, so it serves both the trimming rule and the white-space tests;
/// every line break (U+000A to U+000D, U+0085, U+2028, U+2029) belongs to it.
bool isWhiteSpace(char32_t scalar);

/// Unicode general categories Cc (controls) and Cf (format characters such as
/// the zero-width joiner).
bool isControlOrFormat(char32_t scalar);

/// `bytes` read as UTF-8; no value when they are not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes);

/// `text` without white space and line breaks at either end.
QString trimmed(const QString& text);

/// `text` trimmed, or no value when it is absent or nothing remains.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text);

/// The words of `text` (split at every white-space character) joined by single
/// spaces, with none at either end.
QString collapsedWhiteSpace(QString text);

/// The boundaries between the user-perceived characters (extended grapheme clusters) of a
/// text, walked forward: the character rules of the Unicode standard that the system's ICU
/// implements. Every count, cut and walk over user text takes its boundaries from here.
class GraphemeBoundaries final {
public:
    /// `text` must outlive the walk and not change before the walk has passed a place.
    explicit GraphemeBoundaries(QStringView text);
    ~GraphemeBoundaries();

    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    /// The next boundary after the one last returned; the text's end is the last one,
    /// then -1 (the empty text has none).
    qsizetype next();

private:
    void walkFrom(qsizetype start);

    QStringView m_text;
    /// Borrowed from this thread's idle iterators for the walk; none when ICU could not give one.
    UBreakIterator* m_iterator;
    /// The iterator sees the text from here, at most a window's length (it counts in 32 bits).
    qsizetype m_windowStart = 0;
    qsizetype m_windowEnd = 0;
    qsizetype m_last = 0;
};

/// The user-perceived characters (extended grapheme clusters) of `text`, in order.
QStringList graphemes(const QString& text);

/// The number of user-perceived characters of `text`: what every character
/// limit counts, never bytes or UTF-16 units.
qsizetype graphemeCount(const QString& text);
/// The same count, stopping at `limit`: reads the text only as far as it counts.
qsizetype graphemeCountUpTo(const QString& text, qsizetype limit);

/// The first `count` user-perceived characters of `text` (all of it when shorter).
QString graphemePrefix(const QString& text, qsizetype count);

/// A text cut to a number of characters.
struct CappedText final {
    QString value;
    /// Something was cut off.
    bool isTruncated = false;

    friend bool operator==(const CappedText&, const CappedText&) = default;
};

/// The first `limit` user-perceived characters of `text`, and at most `codeUnitLimit`
/// UTF-16 code units of them, truncated when the text is longer. The cut falls between
/// characters, except in a character longer than the code-unit bound on its own, which is
/// cut inside at the bound, keeping its base character (never inside a surrogate pair). A
/// limit of 0 keeps nothing, and a negative one keeps nothing and counts as truncated even
/// for the empty text. Reads at most the first `codeUnitLimit` code units and a few beyond.
CappedText cappedCharacters(const QString& text, qsizetype limit, qsizetype codeUnitLimit);

/// The comparison key of user text: case- and diacritic-insensitive folding,
/// then lower-casing. One rule for category names, expansion shortcuts and
/// search queries, so typed and stored text compare in one form.
///
/// Folding decomposes the whole text to NFD, drops non-spacing marks (Mn),
/// recomposes to NFC and applies simple Unicode case folding (one character
/// for one), with ICU's normalization and case data. "Under the current
/// locale" means the process's QLocale at the moment of the call; the folding
/// and lower-casing tables are the same for every locale, so the key does not
/// change when the user changes locale (there is no Turkic dotted-I special
/// casing), which keeps stored keys comparable with fresh ones.
QString foldForComparison(const QString& text);

/// The same folding without the final lower-casing: the form of stored search text.
QString foldForSearchText(const QString& text);

} // namespace tovarine::text
