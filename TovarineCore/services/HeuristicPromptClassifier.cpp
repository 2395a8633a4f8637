#include "services/HeuristicPromptClassifier.h"

#include "model/TextRules.h"

#include <QByteArray>
#include <QChar>
#include <QLatin1String>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace tovarine {

namespace {

constexpr qsizetype kMinimumPromptCharacters = 80;
constexpr qsizetype kMinimumTokenCharacters = 24;

using namespace std::string_view_literals;

// Plain ASCII, searched in UTF-8: an ASCII byte never occurs inside the encoding of another
// character, so a match there is a match in the text.
constexpr std::string_view kRoleMarkers[] = {"you are "sv, "act as "sv, "behave as "sv};
// Role markers that end in a colon, without it: found from the colons, which most text has few of.
constexpr std::string_view kColonRoleMarkers[] = {
    "role"sv, "system"sv,  "developer"sv, "assistant"sv, "user"sv,        "instructions"sv,
    "task"sv, "context"sv, "output"sv,    "format"sv,    "constraints"sv, "requirements"sv,
};
constexpr std::string_view kActionPhrases[] = {
    "write a"sv,  "draft a"sv, "summarize"sv, "analyze"sv,     "classify"sv, "extract"sv,
    "generate"sv, "rewrite"sv, "create a"sv,  "return only"sv, "do not"sv,   "make sure"sv,
};
constexpr std::string_view kListMarkers[] = {"#"sv, "-"sv, "1."sv, "steps"sv, "examples"sv};
constexpr std::string_view kTemplateBrackets[] = {"{{"sv, "}}"sv, "[["sv, "]]"sv};
constexpr std::string_view kModelWords[] = {"chatgpt"sv, "llm"sv, "prompt"sv};

template <std::size_t N> bool containsAny(std::string_view text, const std::string_view (&needles)[N])
{
    return std::any_of(std::begin(needles), std::end(needles), [text](std::string_view needle) {
        return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
    });
}

/// Whether some colon in `text` directly follows one of `words`.
template <std::size_t N> bool containsBeforeColon(std::string_view text, const std::string_view (&words)[N])
{
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        const std::string_view before = text.substr(0, colon);
        if (std::any_of(std::begin(words), std::end(words),
                        [before](std::string_view word) { return before.ends_with(word); }))
            return true;
    }
    return false;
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

/// The prompt score of `text`; once 3 points are out of reach, what it has so far.
int score(const QString& text)
{
    // The lower-cased text goes as soon as its UTF-8 is made, before the original's is.
    const QByteArray lowerUtf8 = text.toLower().toUtf8();
    const QByteArray utf8 = text.toUtf8();
    const std::string_view original(utf8.constData(), std::size_t(utf8.size()));
    const std::string_view lower(lowerUtf8.constData(), std::size_t(lowerUtf8.size()));
    // Cheapest first, so that ordinary text is ruled out after a few searches.
    int points = 0;
    int open = 6;
    const auto test = [&](int worth, auto&& passes) {
        if (points + open >= 3 && passes())
            points += worth;
        open -= worth;
    };
    test(1, [&] { return original.find('\n') != std::string_view::npos && containsAny(lower, kListMarkers); });
    test(1, [&] { return containsAny(lower, kModelWords); });
    test(1, [&] { return containsAny(original, kTemplateBrackets); });
    test(2, [&] { return containsBeforeColon(lower, kColonRoleMarkers) || containsAny(lower, kRoleMarkers); });
    test(1, [&] { return containsAny(lower, kActionPhrases); });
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
    // Only whether there are enough characters matters.
    const qsizetype characters = text::graphemeCountUpTo(trimmed, kMinimumPromptCharacters);
    if (characters < kMinimumPromptCharacters || isBareLink(trimmed) || isToken(trimmed, characters))
        return PromptClassification::notPrompt();
    const int points = score(trimmed);
    if (points < 3)
        return PromptClassification::notPrompt();
    return {true, confidence(points)};
}

} // namespace tovarine
