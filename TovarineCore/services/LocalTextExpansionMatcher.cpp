#include "services/LocalTextExpansionMatcher.h"

#include "model/TextRules.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tovarine {

namespace {

const QString kSpace = QStringLiteral(" ");

struct TypedForm {
    const ExpansionShortcutAssignment* assignment;
    ExpansionDelimiterKind delimiter;
    QString text;
    qsizetype length;
};

QString triggerKeyOf(const TextExpansionPreferences& preferences)
{
    return preferences.triggerKey.isEmpty() ? TextExpansionPreferences::defaultTriggerKey() : preferences.triggerKey;
}

bool formsPossible(const TextExpansionPreferences& preferences)
{
    if (preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix)
        return preferences.isTriggerKeyEnabled;
    return preferences.isTriggerKeyEnabled || preferences.isSpaceDelimiterEnabled;
}

QList<TypedForm> typedForms(const ExpansionShortcutAssignment& assignment, const TextExpansionPreferences& preferences,
                            const QString& key)
{
    QList<TypedForm> forms;
    const auto add = [&](ExpansionDelimiterKind delimiter, QString text) {
        const qsizetype length = text::graphemeCount(text);
        forms.append({&assignment, delimiter, std::move(text), length});
    };
    if (preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix) {
        if (preferences.isTriggerKeyEnabled)
            add(ExpansionDelimiterKind::TriggerKey, key + assignment.shortcut);
        return forms;
    }
    if (preferences.isTriggerKeyEnabled)
        add(ExpansionDelimiterKind::TriggerKey, assignment.shortcut + key);
    if (preferences.isSpaceDelimiterEnabled)
        add(ExpansionDelimiterKind::Space, assignment.shortcut + kSpace);
    return forms;
}

bool isWhiteSpace(QChar c)
{
    return text::isWhiteSpace(c.unicode());
}

/// Where the last `count` user-perceived characters of `text` begin, nearest first.
QList<qsizetype> tailBoundaries(const QString& text, qsizetype count)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous == -1)
            break;
        starts.append(previous);
    }
    return starts;
}

} // namespace

std::optional<TextExpansionMatch>
LocalTextExpansionMatcher::match(const QString& typed, const QList<ExpansionShortcutAssignment>& assignments,
                                 const TextExpansionPreferences& preferences) const
{
    if (!preferences.isEnabled || typed.isEmpty() || !formsPossible(preferences))
        return std::nullopt;
    const QString key = triggerKeyOf(preferences);
    QList<TypedForm> forms;
    for (const ExpansionShortcutAssignment& assignment : assignments) {
        if (assignment.isEnabled)
            forms.append(typedForms(assignment, preferences, key));
    }
    std::stable_sort(forms.begin(), forms.end(), [](const TypedForm& a, const TypedForm& b) {
        if (a.length != b.length)
            return a.length > b.length;
        return a.assignment->updatedAt > b.assignment->updatedAt;
    });
    const QString foldedTyped = text::foldForComparison(typed);
    for (const TypedForm& form : forms) {
        if (foldedTyped.endsWith(text::foldForComparison(form.text)))
            return TextExpansionMatch{*form.assignment, form.delimiter, form.length};
    }
    return std::nullopt;
}

std::optional<TextExpansionMatch> LocalTextExpansionMatcher::match(const QString& typed,
                                                                   const EnabledAssignmentLookup& lookup,
                                                                   const TextExpansionPreferences& preferences) const
{
    if (!preferences.isEnabled || typed.isEmpty() || !formsPossible(preferences))
        return std::nullopt;
    const QString key = triggerKeyOf(preferences);
    const QString foldedKey = text::foldForComparison(key);
    const bool prefix = preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix;
    const qsizetype longestForm =
        ExpansionShortcutValidator::maximumShortcutLength + std::max<qsizetype>(text::graphemeCount(key), 1);

    // Each ending of the typed text is one candidate form; the code it would hold is
    // looked up by its folded text. Codes never hold white space.
    QSet<QString> codes;
    const auto consider = [&](const QString& foldedCode) {
        if (!foldedCode.isEmpty() && std::none_of(foldedCode.cbegin(), foldedCode.cend(), isWhiteSpace))
            codes.insert(foldedCode);
    };
    for (qsizetype start : tailBoundaries(typed, longestForm)) {
        const QString folded = text::foldForComparison(typed.mid(start));
        if (prefix) {
            if (folded.startsWith(foldedKey))
                consider(folded.mid(foldedKey.size()));
            continue;
        }
        if (preferences.isTriggerKeyEnabled && folded.endsWith(foldedKey))
            consider(folded.chopped(foldedKey.size()));
        if (preferences.isSpaceDelimiterEnabled && folded.endsWith(kSpace))
            consider(folded.chopped(kSpace.size()));
    }

    QList<ExpansionShortcutAssignment> found;
    for (const QString& code : std::as_const(codes)) {
        if (std::optional<ExpansionShortcutAssignment> assignment = lookup(code))
            found.append(std::move(*assignment));
    }
    return match(typed, found, preferences);
}

} // namespace tovarine
