#include "services/TextCasingAction.h"

#include "foundation/RawValue.h"
#include "model/TextRules.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace tovarine {

namespace {

const RawValueEntry<TextCasingAction> kRawValues[] = {
    {TextCasingAction::Sentence, "sentence"},
    {TextCasingAction::Lower, "lower"},
    {TextCasingAction::Upper, "upper"},
    {TextCasingAction::Capitalized, "capitalized"},
    {TextCasingAction::Alternating, "alternating"},
    {TextCasingAction::Title, "title"},
    {TextCasingAction::Inverse, "inverse"},
};

const RawValueEntry<TextCasingAction> kShortCodes[] = {
    {TextCasingAction::Sentence, "Sc"},    {TextCasingAction::Lower, "lc"},       {TextCasingAction::Upper, "UC"},
    {TextCasingAction::Capitalized, "CC"}, {TextCasingAction::Alternating, "aC"}, {TextCasingAction::Title, "TC"},
    {TextCasingAction::Inverse, "iC"},
};

const RawValueEntry<TextCasingAction> kLabels[] = {
    {TextCasingAction::Sentence, "Sentence case"},
    {TextCasingAction::Lower, "lower case"},
    {TextCasingAction::Upper, "UPPER CASE"},
    {TextCasingAction::Capitalized, "Capitalized Case"},
    {TextCasingAction::Alternating, "aLtErNaTiNg cAsE"},
    {TextCasingAction::Title, "Title Case"},
    {TextCasingAction::Inverse, "InVeRsE CaSe"},
};

char32_t firstScalar(QStringView character)
{
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character.isEmpty() ? 0 : character[0].unicode();
}

/// One user-perceived character: an ASCII one is answered from its code alone, any
/// other through the full case mappings (which may expand, as a sharp s does).
class Character final {
public:
    explicit Character(QStringView text)
        : m_text(text)
        , m_ascii(text.size() == 1 && text[0].unicode() < 0x80 ? char(text[0].unicode()) : '\0')
    {
    }

    bool isAscii() const { return m_ascii != '\0'; }

    /// A letter whose lower- and upper-case forms differ.
    bool isCasedLetter() const
    {
        if (isAscii())
            return isAsciiLower() || isAsciiUpper();
        if (!QChar::isLetter(firstScalar(m_text)))
            return false;
        const QString character = m_text.toString();
        return character.toLower() != character.toUpper();
    }
    bool isLower() const { return isAscii() ? isAsciiLower() : QChar::isLower(firstScalar(m_text)); }
    bool isUpper() const { return isAscii() ? isAsciiUpper() : QChar::isUpper(firstScalar(m_text)); }
    bool isSentenceEnd() const { return m_ascii == '.' || m_ascii == '!' || m_ascii == '?'; }
    /// White space by its first scalar, as the text rules define it.
    bool isWhiteSpace() const
    {
        if (isAscii())
            return m_ascii == ' ' || (m_ascii >= '\t' && m_ascii <= '\r');
        return text::isWhiteSpace(firstScalar(m_text));
    }

    /// The text of the character, for the full case mappings.
    QStringView text() const { return m_text; }
    /// The ASCII character's code, 0 for any other.
    char ascii() const { return m_ascii; }

private:
    bool isAsciiLower() const { return m_ascii >= 'a' && m_ascii <= 'z'; }
    bool isAsciiUpper() const { return m_ascii >= 'A' && m_ascii <= 'Z'; }

    QStringView m_text;
    char m_ascii;
};

enum class Change { Keep, Upper, Lower };

struct Splice {
    qsizetype at;
    qsizetype length;
    QString text;
};

/// `text` with the mappings that changed a length spliced in, slice by slice.
QString spliced(const QString& text, const std::vector<Splice>& splices)
{
    qsizetype size = text.size();
    for (const Splice& splice : splices)
        size += splice.text.size() - splice.length;
    QString result;
    result.reserve(size);
    qsizetype from = 0;
    for (const Splice& splice : splices) {
        result.append(QStringView(text).mid(from, splice.at - from));
        result.append(splice.text);
        from = splice.at + splice.length;
    }
    result.append(QStringView(text).mid(from));
    return result;
}

/// Asks `decide` how each user-perceived character of `text` changes, in one boundary
/// walk, and changes it where it is: the text is copied once when the caller still
/// holds it, not at all when it is a fresh lower-cased one. ASCII letters are changed
/// without allocating; the few mappings that change a length are spliced in at the end.
template <class Decide> QString recased(QString text, Decide decide)
{
    QChar* characters = text.data();
    // The walk reads only ahead of the boundary it returned, so changing the characters
    // it has walked past moves none of the boundaries still to come.
    text::GraphemeBoundaries boundaries(QStringView(characters, text.size()));
    std::vector<Splice> splices;
    qsizetype start = 0;
    for (qsizetype next = boundaries.next(); next != -1; next = boundaries.next()) {
        const Character character(QStringView(characters + start, next - start));
        const Change change = decide(character);
        start = next;
        if (change == Change::Keep)
            continue;
        if (const char ascii = character.ascii()) {
            QChar& at = characters[start - 1];
            if (change == Change::Upper && ascii >= 'a' && ascii <= 'z')
                at = QLatin1Char(char(ascii - 'a' + 'A'));
            else if (change == Change::Lower && ascii >= 'A' && ascii <= 'Z')
                at = QLatin1Char(char(ascii - 'A' + 'a'));
            continue;
        }
        const QString source = character.text().toString();
        QString mapped = change == Change::Upper ? source.toUpper() : source.toLower();
        const qsizetype at = start - source.size();
        if (mapped.size() == source.size())
            std::copy(mapped.cbegin(), mapped.cend(), characters + at);
        else
            splices.push_back({at, source.size(), std::move(mapped)});
    }
    return splices.empty() ? text : spliced(text, splices);
}

QString sentenceCase(const QString& text)
{
    bool capitalizeNext = true;
    return recased(text.toLower(), [&](const Character& character) {
        Change change = Change::Keep;
        if (capitalizeNext && character.isCasedLetter()) {
            change = Change::Upper;
            capitalizeNext = false;
        }
        if (character.isSentenceEnd())
            capitalizeNext = true;
        return change;
    });
}

QString wordCapitals(const QString& text)
{
    bool capitalizeNext = true;
    return recased(text.toLower(), [&](const Character& character) {
        if (character.isWhiteSpace()) {
            capitalizeNext = true;
        } else if (capitalizeNext && character.isCasedLetter()) {
            capitalizeNext = false;
            return Change::Upper;
        }
        return Change::Keep;
    });
}

QString alternatingCase(const QString& text)
{
    bool upperNext = false;
    return recased(text, [&](const Character& character) {
        if (!character.isCasedLetter())
            return Change::Keep;
        const Change change = upperNext ? Change::Upper : Change::Lower;
        upperNext = !upperNext;
        return change;
    });
}

QString inverseCase(const QString& text)
{
    return recased(text, [](const Character& character) {
        if (character.isLower())
            return Change::Upper;
        if (character.isUpper())
            return Change::Lower;
        return Change::Keep;
    });
}

} // namespace

QString rawValue(TextCasingAction action)
{
    return rawValueIn(kRawValues, action);
}

std::optional<TextCasingAction> textCasingActionFromRawValue(QStringView text)
{
    return fromRawValueIn(kRawValues, text);
}

const QList<TextCasingAction>& allTextCasingActions()
{
    static const QList<TextCasingAction> cases = casesIn(kRawValues);
    return cases;
}

QString shortCode(TextCasingAction action)
{
    return rawValueIn(kShortCodes, action);
}

QString displayLabel(TextCasingAction action)
{
    return rawValueIn(kLabels, action);
}

QString menuTitle(TextCasingAction action)
{
    return shortCode(action) + QLatin1Char(' ') + displayLabel(action);
}

QString accessibilityLabel(TextCasingAction action)
{
    return QStringLiteral("Apply ") + displayLabel(action);
}

QString transform(TextCasingAction action, const QString& text)
{
    switch (action) {
    case TextCasingAction::Sentence:
        return sentenceCase(text);
    case TextCasingAction::Lower:
        return text.toLower();
    case TextCasingAction::Upper:
        return text.toUpper();
    case TextCasingAction::Capitalized:
    case TextCasingAction::Title:
        return wordCapitals(text);
    case TextCasingAction::Alternating:
        return alternatingCase(text);
    case TextCasingAction::Inverse:
        return inverseCase(text);
    }
    return text;
}

} // namespace tovarine
