#include "services/HeuristicPromptClassifier.h"

#include "model/TextRules.h"

#include <QChar>
#include <QLatin1String>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace tovarine {

namespace {

constexpr qsizetype kMinimumPromptCharacters = 80;
constexpr qsizetype kMinimumTokenCharacters = 24;

const std::initializer_list<QLatin1String> kRoleMarkers = {
    QLatin1String("you are "),   QLatin1String("act as "),      QLatin1String("behave as "),
    QLatin1String("role:"),      QLatin1String("system:"),      QLatin1String("developer:"),
    QLatin1String("assistant:"), QLatin1String("user:"),        QLatin1String("instructions:"),
    QLatin1String("task:"),      QLatin1String("context:"),     QLatin1String("output:"),
    QLatin1String("format:"),    QLatin1String("constraints:"), QLatin1String("requirements:"),
};
const std::initializer_list<QLatin1String> kActionPhrases = {
    QLatin1String("write a"),  QLatin1String("draft a"),     QLatin1String("summarize"), QLatin1String("analyze"),
    QLatin1String("classify"), QLatin1String("extract"),     QLatin1String("generate"),  QLatin1String("rewrite"),
    QLatin1String("create a"), QLatin1String("return only"), QLatin1String("do not"),    QLatin1String("make sure"),
};
const std::initializer_list<QLatin1String> kListMarkers = {
    QLatin1String("#"), QLatin1String("-"), QLatin1String("1."), QLatin1String("steps"), QLatin1String("examples"),
};
const std::initializer_list<QLatin1String> kTemplateBrackets = {
    QLatin1String("{{"),
    QLatin1String("}}"),
    QLatin1String("[["),
    QLatin1String("]]"),
};

bool containsAny(const QString& text, std::initializer_list<QLatin1String> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&text](QLatin1String needle) { return text.contains(needle, Qt::CaseSensitive); });
}

bool containsWhiteSpace(const QString& text)
{
    // Every white-space character lies in the BMP, so UTF-16 units serve.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return text::isWhiteSpace(c.unicode()); });
}

/// Unicode letters, marks and numbers.
bool isAlphanumeric(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isTokenScalar(char32_t scalar)
{
    return isAlphanumeric(scalar) || scalar == U'-' || scalar == U'_' || scalar == U'=' || scalar == U'.';
}

bool isToken(const QString& text, qsizetype characters)
{
    if (characters < kMinimumTokenCharacters || containsWhiteSpace(text))
        return false;
    const QList<uint> scalars = text.toUcs4();
    return std::all_of(scalars.begin(), scalars.end(), [](uint scalar) { return isTokenScalar(char32_t(scalar)); });
}

bool isBareLink(const QString& text)
{
    return !containsWhiteSpace(text) && (text.startsWith(QLatin1String("http://"), Qt::CaseSensitive) ||
                                         text.startsWith(QLatin1String("https://"), Qt::CaseSensitive));
}

int score(const QString& text)
{
    const QString lower = text.toLower();
    int points = 0;
    if (containsAny(lower, kRoleMarkers))
        points += 2;
    if (containsAny(lower, kActionPhrases))
        points += 1;
    if (containsAny(text, kTemplateBrackets))
        points += 1;
    if (text.contains(QLatin1Char('\n')) && containsAny(lower, kListMarkers))
        points += 1;
    if (lower.contains(QLatin1String("chatgpt")) || lower.contains(QLatin1String("llm")) ||
        lower.contains(QLatin1String("prompt")))
        points += 1;
    return points;
}

double confidence(int score)
{
    // Rounded after the multiplication: a fused multiply-add would give 0.85
    // for a score of 3, not the stored 0.8500000000000001.
    const volatile double scaled = score * 0.1;
    return std::min(scaled + 0.55, 0.95);
}

} // namespace

PromptClassification HeuristicPromptClassifier::classify(const QString& text) const
{
    const QString trimmed = text::trimmed(text);
    const qsizetype characters = text::graphemeCount(trimmed);
    if (characters < kMinimumPromptCharacters || isBareLink(trimmed) || isToken(trimmed, characters))
        return PromptClassification::notPrompt();
    const int points = score(trimmed);
    if (points < 3)
        return PromptClassification::notPrompt();
    return {true, confidence(points)};
}

} // namespace tovarine
