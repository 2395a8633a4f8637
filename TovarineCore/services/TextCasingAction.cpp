#include "services/TextCasingAction.h"

#include "foundation/RawValue.h"
#include "model/TextRules.h"

#include <QChar>
#include <QTextBoundaryFinder>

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
    char32_t scalar() const { return isAscii() ? char32_t(m_ascii) : firstScalar(m_text); }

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

    void appendTo(QString& result) const { result.append(m_text); }
    void appendUpperTo(QString& result) const
    {
        if (isAscii())
            result.append(QLatin1Char(isAsciiLower() ? char(m_ascii - 'a' + 'A') : m_ascii));
        else
            result.append(m_text.toString().toUpper());
    }
    void appendLowerTo(QString& result) const
    {
        if (isAscii())
            result.append(QLatin1Char(isAsciiUpper() ? char(m_ascii - 'A' + 'a') : m_ascii));
        else
            result.append(m_text.toString().toLower());
    }

private:
    bool isAsciiLower() const { return m_ascii >= 'a' && m_ascii <= 'z'; }
    bool isAsciiUpper() const { return m_ascii >= 'A' && m_ascii <= 'Z'; }

    QStringView m_text;
    char m_ascii;
};

/// Hands each user-perceived character of `text` to `step` with the result, which
/// is reserved at the text's size: one boundary walk, no list of pieces.
template <class Step> QString eachCharacter(const QString& text, Step step)
{
    QString result;
    result.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        step(Character(QStringView(text).mid(start, next - start)), result);
        start = next;
    }
    return result;
}

QString sentenceCase(const QString& text)
{
    bool capitalizeNext = true;
    return eachCharacter(text.toLower(), [&](const Character& character, QString& result) {
        if (capitalizeNext && character.isCasedLetter()) {
            character.appendUpperTo(result);
            capitalizeNext = false;
        } else {
            character.appendTo(result);
        }
        if (character.isSentenceEnd())
            capitalizeNext = true;
    });
}

QString wordCapitals(const QString& text)
{
    bool capitalizeNext = true;
    return eachCharacter(text.toLower(), [&](const Character& character, QString& result) {
        if (text::isWhiteSpace(character.scalar())) {
            capitalizeNext = true;
            character.appendTo(result);
        } else if (capitalizeNext && character.isCasedLetter()) {
            character.appendUpperTo(result);
            capitalizeNext = false;
        } else {
            character.appendTo(result);
        }
    });
}

QString alternatingCase(const QString& text)
{
    bool upperNext = false;
    return eachCharacter(text, [&](const Character& character, QString& result) {
        if (character.isCasedLetter()) {
            if (upperNext)
                character.appendUpperTo(result);
            else
                character.appendLowerTo(result);
            upperNext = !upperNext;
        } else {
            character.appendTo(result);
        }
    });
}

QString inverseCase(const QString& text)
{
    return eachCharacter(text, [](const Character& character, QString& result) {
        if (character.isLower())
            character.appendUpperTo(result);
        else if (character.isUpper())
            character.appendLowerTo(result);
        else
            character.appendTo(result);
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
