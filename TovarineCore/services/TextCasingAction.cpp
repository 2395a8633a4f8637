#include "services/TextCasingAction.h"

#include "foundation/RawValue.h"
#include "model/TextRules.h"

#include <QChar>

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

char32_t firstScalar(const QString& character)
{
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character.isEmpty() ? 0 : character[0].unicode();
}

/// A letter whose lower- and upper-case forms differ.
bool isCasedLetter(const QString& character)
{
    return QChar::isLetter(firstScalar(character)) && character.toLower() != character.toUpper();
}

QString sentenceCase(const QString& text)
{
    QString result;
    bool capitalizeNext = true;
    for (const QString& character : text::graphemes(text.toLower())) {
        if (capitalizeNext && isCasedLetter(character)) {
            result += character.toUpper();
            capitalizeNext = false;
        } else {
            result += character;
        }
        if (character == QLatin1String(".") || character == QLatin1String("!") || character == QLatin1String("?"))
            capitalizeNext = true;
    }
    return result;
}

QString wordCapitals(const QString& text)
{
    QString result;
    bool capitalizeNext = true;
    for (const QString& character : text::graphemes(text.toLower())) {
        if (text::isWhiteSpace(firstScalar(character))) {
            capitalizeNext = true;
            result += character;
        } else if (capitalizeNext && isCasedLetter(character)) {
            result += character.toUpper();
            capitalizeNext = false;
        } else {
            result += character;
        }
    }
    return result;
}

QString alternatingCase(const QString& text)
{
    QString result;
    bool upperNext = false;
    for (const QString& character : text::graphemes(text)) {
        if (isCasedLetter(character)) {
            result += upperNext ? character.toUpper() : character.toLower();
            upperNext = !upperNext;
        } else {
            result += character;
        }
    }
    return result;
}

QString inverseCase(const QString& text)
{
    QString result;
    for (const QString& character : text::graphemes(text)) {
        const char32_t scalar = firstScalar(character);
        if (QChar::isLower(scalar))
            result += character.toUpper();
        else if (QChar::isUpper(scalar))
            result += character.toLower();
        else
            result += character;
    }
    return result;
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
