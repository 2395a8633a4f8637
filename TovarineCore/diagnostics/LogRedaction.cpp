// What may leave the process in a log line, a breadcrumb or a report: tokens,
// redacted free text and summaries of errors.
#include "foundation/Error.h"
#include "diagnostics/PrivacyLogger.h"
#include "foundation/PrivacySafeError.h"
#include "foundation/TextRedaction.h"

#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <optional>

namespace tovarine {

namespace {

// Lower-cased keys whose metadata values are dropped whole.
const QSet<QString>& redactedMetadataKeys()
{
    // Built once, on first use; the language makes that initialization thread-safe. Names are
    // lower-cased here because `sanitizeMetadata` lower-cases the key it looks up, so a name added
    // by hand must be in lower case too.
    static const QSet<QString> keys = [] {
        QSet<QString> result;
        for (const char* name : kSensitiveKeyNames)
            result.insert(QString::fromLatin1(name).toLower());
        result.insert(QStringLiteral("databasepath"));
        return result;
    }();
    return keys;
}

// ASCII only: an accented letter does not count. A lone UTF-16 surrogate matches no range either.
bool isTokenCharacter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'_' ||
           c == U'.';
}

// These marks are allowed inside a token but not at its ends, so a token starts and ends with a
// letter or digit.
bool isTrimmedTokenEdge(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
}

/// Why an expansion stopped before its first key, for the failures a user can meet.
QString expansionFailureReason(const PrivacySafeError& error)
{
    // Each phrase completes the sentence "Text expansion did not run because ...", so it starts in
    // lower case and has no final full stop. The kind of the error is not looked at, only its
    // code.
    const QString& code = error.operation();
    if (code == QLatin1String("expansion-target-unavailable") || code == QLatin1String("expansion-missing-payload"))
        return QStringLiteral("its clip was removed");
    if (code == QLatin1String("expansion-keyboard-unavailable"))
        return QStringLiteral("another application holds the keyboard");
    if (code == QLatin1String("expansion-typing-interrupted"))
        return QStringLiteral("a key other than a character was pressed right after the code");
    if (code == QLatin1String("expansion-code-deletion-unknown"))
        return QStringLiteral("the terminal you typed in runs programs that delete the accents and joining "
                              "characters in your typed code differently, and Tovarine cannot tell which one you "
                              "typed in");
    if (code == QLatin1String("expansion-code-gtk-fields-differ"))
        return QStringLiteral("the window you typed in deletes the joined characters in your typed code one way in "
                              "a one-line field and another way in a text editor, and Tovarine cannot tell which "
                              "kind you typed in");
    if (code == QLatin1String("expansion-code-terminal-not-utf8"))
        // The pty's flag decides, not what the terminal shows: name the flag the user can set.
        return QStringLiteral("the terminal you typed in has the line setting iutf8 off, so a Backspace there erases "
                              "a byte rather than a letter, and Tovarine cannot delete a code with letters outside "
                              "ASCII exactly. If that terminal shows UTF-8, run \u201Cstty iutf8\u201D in it to "
                              "expand such codes there");
    if (code == QLatin1String("expansion-terminal-paste-key-unknown"))
        return QStringLiteral("Tovarine does not know the paste key of the terminal you typed in, and sends it no "
                              "key it does not know. The clip is on the clipboard: paste it with the terminal\u2019s "
                              "own paste");
    // Same cause as the code above, but for a group, so the advice about a clip on the clipboard
    // is left out.
    if (code == QLatin1String("expansion-group-terminal-paste-key-unknown"))
        return QStringLiteral("Tovarine does not know the paste key of the terminal you typed in, and sends it no "
                              "key it does not know");
    // An empty text tells the caller to go on with its other tests.
    return {};
}

/// What is left of the user's text after an expansion the keyboard hold's limit stopped,
/// `deleted` of the code's `count` characters gone.
QString stoppedExpansionDescription(int deleted, int count, bool group, bool keyFailed = false)
{
    // The cause is put into the sentence by the first `arg`, and the numbers follow. It must hold
    // no percent marker of its own, or a later `arg` would fill that one instead.
    const QString cause = keyFailed ? QStringLiteral("because a key it sent was not taken")
                                    : QStringLiteral("because this computer kept it waiting too long");
    QString text;
    // Also taken when the digits in the code do not fit an `int`, because `toInt` then gives 0.
    if (deleted <= 0)
        text = QStringLiteral("Text expansion stopped before deleting your typed code, %1: your typed code was left in "
                              "place, followed by anything you typed meanwhile.")
                   .arg(cause);
    else if (deleted < count)
        text = QStringLiteral("Text expansion stopped while deleting your typed code, %1: the last %2 of its %3 "
                              "characters were deleted and the first %4 stayed, followed by anything you typed "
                              "meanwhile.")
                   .arg(cause)
                   .arg(deleted)
                   .arg(count)
                   .arg(count - deleted);
    else
        text = QStringLiteral("Text expansion deleted your typed code, then stopped before pasting, %1: anything you "
                              "typed meanwhile is where the code was.")
                   .arg(cause);
    // After a failed key the text ends here, so `group` has no effect and nothing is said about
    // the clipboard.
    if (keyFailed)
        return text;
    return text + (group ? QStringLiteral(" Nothing of its group was pasted.")
                         : QStringLiteral(" The clip is on the clipboard for you to paste yourself."));
}

/// What happened and what to do, for the failures whose cause is known: the user never
/// reads an operation code where words can say it. None for the rest.
std::optional<QString> knownCauseDescription(const PrivacySafeError& error)
{
    using Kind = PrivacySafeError::Kind;
    // The tests run from top to bottom and the first match decides. Single codes and numbered
    // patterns come before the broader suffix tests, so a new code that ends in one of those
    // suffixes needs its own test above them if it is to have its own words.
    const QString& operation = error.operation();
    // Both the kind and the whole code have to agree; the same code under another kind falls
    // through.
    const auto is = [&](Kind kind, QLatin1String code) { return error.kind() == kind && operation == code; };
    // Covers a family of codes from different operations that share an ending, such as
    // "-missing-clip", so that each operation needs no entry of its own.
    const auto endsWith = [&](Kind kind, QLatin1String suffix) {
        return error.kind() == kind && operation.endsWith(suffix);
    };

    if (is(Kind::PlatformFailed, QLatin1String("paste-accessibility-permission")) ||
        is(Kind::PlatformFailed, QLatin1String("paste-automation-permission"))) {
        // No settings entry grants this here: the display server decides.
        return QStringLiteral("Paste permission is required to paste into the previous app. Pasting into other apps "
                              "needs an X11 session whose display server offers XTEST; Wayland sessions do not. You "
                              "can still copy the selected clip instead.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("expansion-paste-target-unavailable"))) {
        return QStringLiteral("Text expansion did not run because the window you typed in is no longer in front. "
                              "Your typed code was left in place.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("expansion-held-typing-window-closed"))) {
        return QStringLiteral("The keys you typed while text expansion ran were not typed, because the window you "
                              "typed them in closed.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("expansion-held-typing-window-left-front"))) {
        return QStringLiteral("The keys you typed while text expansion ran were not typed, because the window you "
                              "typed them in was no longer in front.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("expansion-held-typing-time-limit"))) {
        // The window had not been seen to read the text when the keys went: they may be on either side of it.
        return QStringLiteral("The keys you typed while text expansion ran may have gone in before its text rather "
                              "than after it, because the expansion took too long.");
    }
    // The code carries the numbers: "expansion-group-stopped-2-of-5-typing-unplaced" yields 2, 5
    // and the suffix, and reads "pasted 2 of the 5 items". The anchors make the whole code match,
    // so a longer code with an unknown ending is not taken for this one.
    if (const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("^expansion-group-stopped-(\\d+)-of-(\\d+)(-typing-unplaced)?$"))
                .match(operation);
        error.kind() == Kind::PlatformFailed && stopped.hasMatch()) {
        // The third capture is empty when the optional suffix is absent; it changes only the
        // closing sentence about what was typed meanwhile.
        const QString typed = stopped.captured(3).isEmpty()
                                  ? QStringLiteral("Anything you typed meanwhile follows the last item pasted.")
                                  : QStringLiteral("Anything you typed meanwhile may have gone in before the last "
                                                   "item pasted rather than after it.");
        return QStringLiteral("Text expansion pasted %1 of the %2 items of its group, then stopped, because the window "
                              "you typed in did not take them in time. ")
                   .arg(stopped.captured(1), stopped.captured(2)) +
               typed;
    }
    // Here the numbers count characters of the typed code, not items:
    // "expansion-stopped-3-of-5-group" means 3 of 5 characters deleted, for a group. Codes for a
    // group stopped while pasting do not match, since "group" stands before "stopped" in them.
    if (const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("^expansion-stopped-(\\d+)-of-(\\d+)(-group)?$")).match(operation);
        error.kind() == Kind::PlatformFailed && stopped.hasMatch()) {
        return stoppedExpansionDescription(stopped.captured(1).toInt(), stopped.captured(2).toInt(),
                                           !stopped.captured(3).isEmpty());
    }
    // This code has no group form, so `false` is passed for the group and `true` picks the
    // failed-key cause.
    if (const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("^expansion-key-failed-(\\d+)-of-(\\d+)$")).match(operation);
        error.kind() == Kind::PlatformFailed && stopped.hasMatch()) {
        return stoppedExpansionDescription(stopped.captured(1).toInt(), stopped.captured(2).toInt(), false, true);
    }
    if (is(Kind::PlatformFailed, QLatin1String("expansion-code-not-deletable"))) {
        return QStringLiteral("Text expansion did not run because the window you typed in would have deleted the "
                              "character before your typed code together with the code. Your typed code was left in "
                              "place; type a space before it to expand it.");
    }
    // Must stay above the suffix tests: "expansion-missing-payload" would otherwise, as an invalid
    // state, get the Trash explanation and lose the note that the typed code is still there.
    if (const QString reason = expansionFailureReason(error); !reason.isEmpty())
        return QStringLiteral("Text expansion did not run because ") + reason +
               QStringLiteral(". Your typed code was left in place.");
    // A clip moved to the Trash keeps only what its row shows.
    if (endsWith(Kind::InvalidState, QLatin1String("-missing-payload")) ||
        endsWith(Kind::InvalidState, QLatin1String("-deleted-clip")) ||
        is(Kind::InvalidState, QLatin1String("paste-group-missing"))) {
        return QStringLiteral("The content of this clip is no longer kept: a clip in the Trash keeps only its title "
                              "and summary, so it cannot be copied, pasted, opened, saved or shared. Copy the content "
                              "again to keep it in the history.");
    }
    // "clip-missing" has its words the other way round, so the suffix does not cover it and it is
    // named by itself.
    if (endsWith(Kind::InvalidState, QLatin1String("-missing-clip")) ||
        is(Kind::InvalidState, QLatin1String("clip-missing"))) {
        return QStringLiteral("This clip is no longer in the history. Choose another clip.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("share-compose-email"))) {
        return QStringLiteral("No e-mail program could start a message: none is set up on this computer. Set up an "
                              "e-mail program as the desktop\u2019s default for e-mail, or choose Share, then "
                              "Save..., and attach the file yourself.");
    }
    if (is(Kind::InvalidState, QLatin1String("share-email-null-character"))) {
        return QStringLiteral("This text holds a character that no e-mail can carry. Choose Share, then Save..., and "
                              "attach the file instead.");
    }
    if (is(Kind::InvalidState, QLatin1String("share-undecodable-image"))) {
        return QStringLiteral("This image cannot be shared: it could not be read, or it is too large to open. You "
                              "can still copy it.");
    }
    // Kept as an image by an earlier capture, which took any bytes offered under an image type.
    if (is(Kind::PlatformFailed, QLatin1String("write-image-pasteboard"))) {
        return QStringLiteral("This clip cannot be copied or pasted: its data is not an image Tovarine can give "
                              "back. Copy the image again from the application it came from.");
    }
    if (is(Kind::PlatformFailed, QLatin1String("open-in-default"))) {
        return QStringLiteral("The desktop could not open this clip with its default application. Choose another "
                              "application to open it with, or save the clip instead.");
    }
    if (is(Kind::InvalidState, QLatin1String("sequence-unsupported-kind"))) {
        return QStringLiteral("These clips cannot be pasted one after another: only texts, links, code and images "
                              "can, and none from the Trash. Select only such clips and paste again.");
    }
    if (is(Kind::InvalidState, QLatin1String("move-incompatible-category"))) {
        return QStringLiteral("This clip cannot be moved there: a clip in the Trash stays where it is, only a text "
                              "clip can go back to Text, and a clip already in that category stays in it.");
    }
    // Lets `userFacingDescription` fall back to the error's own redacted description.
    return std::nullopt;
}

} // namespace

// Keeps ASCII letters, digits, "-", "_" and ".", and replaces the rest. " My App/é" becomes
// "-My-App--" and, once its ends are trimmed, "My-App". Runs of "-" inside the token are not
// merged.
QString PrivacyLogger::sanitizeToken(const QString& text)
{
    // One "-" per Unicode scalar outside the alphabet: a surrogate pair counts once.
    QString token;
    token.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // Steps over the low half while `unit` still holds the high half, which is no token
        // character, so the pair gives a single "-". An unpaired half gives one as well.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        token += isTokenCharacter(unit.unicode()) ? unit : QLatin1Char('-');
    }
    qsizetype begin = 0;
    qsizetype end = token.size();
    // For a text of edge marks only, such as "...", `begin` reaches `end` and the slice is empty.
    // The bounds in both loops keep the two from crossing, which would give `sliced` a negative
    // length.
    while (begin < end && isTrimmedTokenEdge(token[begin]))
        ++begin;
    while (end > begin && isTrimmedTokenEdge(token[end - 1]))
        --end;
    token = token.sliced(begin, end - begin);
    // The result is thus never empty, so it can stand as a key or a report value without a further
    // check.
    return token.isEmpty() ? QStringLiteral("unspecified") : token;
}

// Cleans keys to tokens, drops the values of sensitive keys and redacts the others. The result can
// have fewer entries than the input, because keys that clean to one token share an entry.
LogMetadata PrivacyLogger::sanitizeMetadata(const LogMetadata& metadata)
{
    LogMetadata cleaned;
    QSet<QString> droppedKeys;
    for (const auto& [key, value] : metadata) {
        const QString token = sanitizeToken(key);
        // Two keys can clean to one token ("path" and "path "): a dropped value always wins.
        if (droppedKeys.contains(token))
            continue;
        // Looks up the key as given, lower-cased, and not its token, so letter case does not
        // matter but other differences do.
        if (redactedMetadataKeys().contains(key.toLower())) {
            droppedKeys.insert(token);
            // Assigning, not just inserting, replaces a value already kept under this token;
            // remembering the token stops a later key from putting one back. Together they make
            // the outcome independent of the order of the keys.
            cleaned.insert_or_assign(token, QStringLiteral("<redacted>"));
        } else {
            // Between two kept values with the same token, the later one stays.
            cleaned.insert_or_assign(token, redact(value));
        }
    }
    return cleaned;
}

// The other functions here and the report builder redact through this one call, so a change to it
// reaches log metadata, error texts and reports alike.
QString PrivacyLogger::redact(const QString& text)
{
    return redactSensitiveText(text);
}

// The type name is cleaned to a token, so punctuation such as "::" comes out as "--".
QString PrivacyLogger::safeErrorType(const std::exception& error)
{
    return sanitizeToken(errorFacts(error).typeName);
}

// Lists the error and then its causes, outermost first, for example "Store (5): cannot save <-
// Disk (28): full".
QString PrivacyLogger::safeErrorChain(const std::exception& error)
{
    QStringList links;
    QSet<QString> seen;
    ErrorFacts facts = errorFacts(error);
    // Shares ownership of the link being read, so it stays alive when `facts`, which held it until
    // then, is overwritten.
    std::shared_ptr<const Error> current;
    for (;;) {
        const QString code = QString::number(facts.code);
        // The seen check ends chains that refer back to an earlier link.
        const QString key = facts.domain + QLatin1Char(':') + code + QLatin1Char(':') + facts.localizedDescription;
        if (seen.contains(key))
            break;
        seen.insert(key);
        links << facts.domain + QStringLiteral(" (") + code + QStringLiteral("): ") + facts.localizedDescription;
        if (!facts.underlying)
            break;
        // Must come before the next line, which replaces the `facts` that the pointer is taken
        // from.
        current = facts.underlying;
        facts = errorFacts(*current);
    }
    // Redacts the joined text, so domains are covered as well as descriptions.
    return redact(links.join(QStringLiteral(" <- ")));
}

// Describes this one error without its causes; `safeErrorChain` follows those.
QString PrivacyLogger::safeDiagnosticDescription(const std::exception& error)
{
    return redact(errorFacts(error).description);
}

QString PrivacyLogger::userFacingDescription(const std::exception& error)
{
    // The pointer form of the cast gives null for other error types instead of throwing, and they
    // go straight to the redacted description.
    if (const auto* safe = dynamic_cast<const PrivacySafeError*>(&error)) {
        // These sentences are returned without redaction: they are made of fixed words and, at
        // most, digits captured from the code, and take no other text from the error.
        if (const std::optional<QString> words = knownCauseDescription(*safe))
            return *words;
    }
    return redact(errorFacts(error).description);
}

} // namespace tovarine
