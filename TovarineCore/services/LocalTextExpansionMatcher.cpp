#include "services/LocalTextExpansionMatcher.h"

#include "model/TextRules.h"

#include <QSet>

#include <algorithm>

namespace tovarine {

namespace {

const QString kSpace = QStringLiteral(" ");

struct TypedForm {
    const ExpansionShortcutAssignment* assignment;
    ExpansionDelimiterKind delimiter;
    qsizetype length;
};

/// One reading of the end of the typed text as a code and its delimiter, in whole typed
/// characters: the code's folded text, and how many keys the user typed for both.
struct Ending {
    ExpansionDelimiterKind delimiter;
    QString foldedCode;
    qsizetype typedLength;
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
    const qsizetype code = text::graphemeCount(assignment.shortcut);
    const auto add = [&](ExpansionDelimiterKind delimiter, const QString& with) {
        forms.append({&assignment, delimiter, code + text::graphemeCount(with)});
    };
    if (preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix) {
        if (preferences.isTriggerKeyEnabled)
            add(ExpansionDelimiterKind::TriggerKey, key);
        return forms;
    }
    if (preferences.isTriggerKeyEnabled)
        add(ExpansionDelimiterKind::TriggerKey, key);
    if (preferences.isSpaceDelimiterEnabled)
        add(ExpansionDelimiterKind::Space, kSpace);
    return forms;
}

/// How many keys typed `piece`, which is how many Backspaces remove it: a key types one
/// code point, and Backspace in a line edit removes one, even inside a user-perceived
/// character (Indic and Thai text, a letter with a combining accent).
qsizetype keysTyping(QStringView piece)
{
    return piece.toUcs4().size();
}

bool isWhiteSpace(QChar c)
{
    return text::isWhiteSpace(c.unicode());
}

/// A delimiter is compared as typed, case aside: folding would drop a mark typed onto it,
/// and that mark would then be deleted with it.
bool isDelimiter(QStringView typed, const QString& delimiter)
{
    return typed.toString()
               .normalized(QString::NormalizationForm_C)
               .compare(delimiter.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0;
}

/// Every reading of the end of `typed` as a delimiter and a code made of whole typed
/// characters, the shortest first. A match is one of these, so it deletes exactly the
/// characters the user typed for the code and its delimiter, never one that only joins them.
QList<Ending> endings(const QString& typed, const TextExpansionPreferences& preferences, const QString& key)
{
    // Where each typed character begins, and the end.
    QList<qsizetype> starts{0};
    text::GraphemeBoundaries boundaries(typed);
    for (qsizetype next = boundaries.next(); next != -1; next = boundaries.next())
        starts.append(next);
    const qsizetype count = starts.size() - 1;
    const auto piece = [&](qsizetype from, qsizetype to) {
        return QStringView(typed).sliced(starts[from], starts[to] - starts[from]);
    };
    const qsizetype longestCode = ExpansionShortcutValidator::maximumShortcutLength;
    QList<Ending> found;

    if (preferences.triggerPlacement == ExpansionTriggerPlacement::Prefix) {
        const qsizetype keyLength = text::graphemeCount(key);
        for (qsizetype code = count - 1; code >= std::max<qsizetype>(keyLength, count - longestCode); --code) {
            if (isDelimiter(piece(code - keyLength, code), key))
                found.append({ExpansionDelimiterKind::TriggerKey,
                              text::foldForComparison(piece(code, count).toString()),
                              keysTyping(piece(code - keyLength, count))});
        }
        return found;
    }
    const auto codesBefore = [&](ExpansionDelimiterKind delimiter, const QString& text) {
        const qsizetype length = text::graphemeCount(text);
        if (length > count || !isDelimiter(piece(count - length, count), text))
            return;
        const qsizetype end = count - length;
        for (qsizetype code = end - 1; code >= std::max<qsizetype>(0, end - longestCode); --code)
            found.append(
                {delimiter, text::foldForComparison(piece(code, end).toString()), keysTyping(piece(code, count))});
    };
    if (preferences.isTriggerKeyEnabled)
        codesBefore(ExpansionDelimiterKind::TriggerKey, key);
    if (preferences.isSpaceDelimiterEnabled)
        codesBefore(ExpansionDelimiterKind::Space, kSpace);
    return found;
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
    const QList<Ending> typedEndings = endings(typed, preferences, key);
    for (const TypedForm& form : forms) {
        const QString code = text::foldForComparison(form.assignment->shortcut);
        for (const Ending& ending : typedEndings) {
            if (ending.delimiter == form.delimiter && ending.foldedCode == code)
                return TextExpansionMatch{*form.assignment, form.delimiter, ending.typedLength};
        }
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
    // Each code an ending of the typed text could hold is looked up by its folded text.
    // Codes never hold white space.
    QSet<QString> codes;
    for (const Ending& ending : endings(typed, preferences, key)) {
        const QString& code = ending.foldedCode;
        if (!code.isEmpty() && std::none_of(code.cbegin(), code.cend(), isWhiteSpace))
            codes.insert(code);
    }

    QList<ExpansionShortcutAssignment> found;
    for (const QString& code : std::as_const(codes)) {
        if (std::optional<ExpansionShortcutAssignment> assignment = lookup(code))
            found.append(std::move(*assignment));
    }
    return match(typed, found, preferences);
}

} // namespace tovarine
