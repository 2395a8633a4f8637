/*
 * Checks that text expansion matching finds the right shortcut at the end of typed text and
 * reports how many keystrokes it covers. Short text specs are turned into assignments, the matcher
 * runs on them, and its result is flattened to one string, so a single comparison covers shortcut,
 * delimiter and length. Each table row goes through the matcher twice, once with the whole list
 * and once with a lookup callback, and both must give the same answer. A separate test covers ties
 * between codes that fold to the same form, where update time and then list order decide.
 */
#include "services/LocalTextExpansionMatcher.h"

#include <QTest>

using namespace tovarine;

namespace {

/// "code", "code:off" for a disabled one, "code@N" for one updated at N.
QList<ExpansionShortcutAssignment> assignmentsOf(const QStringList& specs)
{
    QList<ExpansionShortcutAssignment> assignments;
    for (const QString& spec : specs) {
        QString code = spec;
        // The ":off" ending has to come off before "@" is read: "sig@5:off" gives a disabled "sig"
        // updated at 5, while "sig:off@5" would stay enabled with the code "sig:off".
        const bool disabled = code.endsWith(QLatin1String(":off"));
        if (disabled)
            code.chop(4);
        // Specs without "@N" share this update time, so between them it never breaks a tie.
        double updated = 100;
        // Testing for > 0 rather than >= 0 keeps a leading "@" as part of the code. The number is
        // read before truncate() cuts it away.
        if (const qsizetype at = code.indexOf(QLatin1Char('@')); at > 0) {
            updated = code.mid(at + 1).toDouble();
            code.truncate(at);
        }
        // Fresh random IDs keep entries distinct even when two specs fold to the same code.
        assignments.append(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), ClipID::random(), code,
                                                       std::nullopt, !disabled, Date::fromSecondsSince1970(1),
                                                       Date::fromSecondsSince1970(updated)));
    }
    return assignments;
}

/// "sig/trigger/4", or "none".
QString describe(const std::optional<TextExpansionMatch>& match)
{
    if (!match)
        return QStringLiteral("none");
    // The shortcut is printed as it was assigned, not as typed or folded, so "SIG" and "Sig"
    // remain distinguishable in expected values.
    return QStringLiteral("%1/%2/%3")
        .arg(match->assignment.shortcut, rawValue(match->delimiter))
        .arg(match->typedSequenceLength);
}

} // namespace

class TestTextExpansionMatcher final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with match() through the "_data" suffix and runs match() once per row.
    // Values in a row are streamed in the order of the columns below, and the column names and
    // types must agree with the QFETCH lines in match().
    void match_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("suffix");
        QTest::addColumn<bool>("triggerOn");
        QTest::addColumn<QString>("triggerKey");
        QTest::addColumn<bool>("spaceOn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<QString>("expected");

        const QString grave = QStringLiteral("`");
        const QStringList sig{QStringLiteral("sig")};
        // Defaults, switched on.
        QTest::newRow("prefix") << true << false << true << grave << false << "hello`sig" << sig << "sig/triggerKey/4";
        QTest::newRow("prefix, key after") << true << false << true << grave << false << "hellosig`" << sig << "none";
        // Folding ignores case and diacritics, so "SÏG" finds "sig"; the length is still 4, the
        // key plus three letters.
        QTest::newRow("prefix, folded") << true << false << true << grave << false << "hello`SÏG" << sig
                                        << "sig/triggerKey/4";
        QTest::newRow("prefix, space plays no part")
            << true << false << true << grave << true << "hello sig " << sig << "none";
        // Only "xsig" directly follows the key here, so the reported length is 1 + 4 = 5.
        QTest::newRow("prefix, longer first")
            << true << false << true << grave << false << "`xsig" << QStringList{"sig", "xsig"} << "xsig/triggerKey/5";
        // Space is switched on in this row, yet with prefix placement it does not stand in for the
        // disabled key.
        QTest::newRow("prefix, key off") << true << false << false << grave << true << "`sig" << sig << "none";
        QTest::newRow("prefix, key off, bare") << true << false << false << grave << true << "sig " << sig << "none";
        QTest::newRow("switched off") << false << false << true << grave << false << "hello`sig" << sig << "none";
        QTest::newRow("nothing typed") << true << false << true << grave << false << "" << sig << "none";
        QTest::newRow("disabled") << true << false << true << grave << false << "hello`sig" << QStringList{"sig:off"}
                                  << "none";
        // The configured key replaces the default one: only ";sig" at the end counts, giving 4,
        // not the earlier "`sig".
        QTest::newRow("other key") << true << false << true << QStringLiteral(";") << false << "`sig;sig" << sig
                                   << "sig/triggerKey/4";
        // The buffer holds 127 + 1 + 32 = 160 characters. A code of 32, the longest the lookup
        // check in match() allows, must still be found behind its key, with length 33.
        QTest::newRow("long buffer") << true << false << true << grave << false
                                     << QString(127, QLatin1Char('a')) + "`" + QString(32, QLatin1Char('b'))
                                     << QStringList{QString(32, QLatin1Char('b'))}
                                     << QString(32, QLatin1Char('b')) + "/triggerKey/33";
        // A match is whole typed characters: never one that only joins the code or its key.
        const QStringList codes{QStringLiteral("\u0915"), QStringLiteral("sse\u0301")};
        // The accent combines with the key into one character, so no bare key was typed, even
        // though the code itself follows.
        QTest::newRow("prefix, a mark typed onto the key")
            << true << false << true << grave << false << QStringLiteral("`\u0301\u0915") << codes << "none";
        // Suffix placement.
        QTest::newRow("suffix, a code joined into a flag")
            << true << true << true << grave << false << QStringLiteral("\U0001F1E9\U0001F1E9`")
            << QStringList{QStringLiteral("\U0001F1E9")} << "none";
        // The accent joins the space, so the text no longer ends in a plain space that could act
        // as delimiter.
        QTest::newRow("suffix, a mark typed onto the space")
            << true << true << true << grave << true << QStringLiteral("sig \u0301") << sig << "none";
        QTest::newRow("suffix, space") << true << true << true << grave << true << "sig " << sig << "sig/space/4";
        QTest::newRow("suffix, key") << true << true << true << grave << true << "sig`" << sig << "sig/triggerKey/4";
        QTest::newRow("suffix, empty key")
            << true << true << true << "" << false << "sig`" << sig << "sig/triggerKey/4";
        // Both codes end the text before the key, and the longer wins: "xsig" plus the key is 5.
        // The leading "a" shows that a code may start inside a word.
        QTest::newRow("suffix, longer first")
            << true << true << true << grave << false << "axsig`" << QStringList{"sig", "xsig"} << "xsig/triggerKey/5";
        // "xsig" does not fit because "a" precedes "sig", so matching falls back to the shorter
        // code.
        QTest::newRow("suffix, shorter") << true << true << true << grave << false << "asig`"
                                         << QStringList{"sig", "xsig"} << "sig/triggerKey/4";
        QTest::newRow("suffix, diacritics")
            << true << true << true << grave << false << "Café`" << QStringList{"cafe"} << "cafe/triggerKey/5";
        // The length counts keys typed, one code point each: what Backspace removes one at a time.
        QTest::newRow("suffix, hindi code and space")
            << true << true << true << grave << true << QStringLiteral("ok नमस्ते ")
            << QStringList{QStringLiteral("नमस्ते")} << QStringLiteral("नमस्ते/space/7");
        QTest::newRow("prefix, thai code")
            << true << false << true << grave << false << QStringLiteral("ก `สวัสดี")
            << QStringList{QStringLiteral("สวัสดี")} << QStringLiteral("สวัสดี/triggerKey/7");
        // The accent is a code point of its own here: four letters, the mark and the key make 6,
        // against 5 for the precomposed "é" above.
        QTest::newRow("suffix, typed with a combining accent")
            << true << true << true << grave << false << QStringLiteral("Cafe\u0301`") << QStringList{"cafe"}
            << "cafe/triggerKey/6";
        // The thumb and its skin tone are two code points but four UTF-16 units, so a length taken
        // from QString::size() would give 5 instead of 3.
        QTest::newRow("prefix, astral code")
            << true << false << true << grave << false << QStringLiteral("`\U0001F44D\U0001F3FD")
            << QStringList{QStringLiteral("\U0001F44D\U0001F3FD")}
            << QStringLiteral("\U0001F44D\U0001F3FD/triggerKey/3");
        QTest::newRow("suffix, key off") << true << true << false << grave << true << "sig`" << sig << "none";
        QTest::newRow("suffix, space off") << true << true << true << grave << false << "sig " << sig << "none";
        QTest::newRow("suffix, both off") << true << true << false << grave << false << "sig " << sig << "none";
        // A disabled longer code must not block a shorter enabled one: "sig" is skipped and "ig"
        // plus the space gives 3.
        QTest::newRow("suffix, disabled")
            << true << true << true << grave << true << "sig " << QStringList{"sig:off", "ig"} << "ig/space/3";
    }

    void match()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, suffix);
        QFETCH(bool, triggerOn);
        QFETCH(QString, triggerKey);
        QFETCH(bool, spaceOn);
        QFETCH(QString, typed);
        QFETCH(QStringList, assignments);
        QFETCH(QString, expected);
        TextExpansionPreferences preferences(
            enabled, suffix ? ExpansionTriggerPlacement::Suffix : ExpansionTriggerPlacement::Prefix,
            QStringLiteral("`"), triggerOn, spaceOn);
        // As a stored value may hold it: the constructor never keeps an empty key.
        preferences.triggerKey = triggerKey;
        const QList<ExpansionShortcutAssignment> list = assignmentsOf(assignments);
        const LocalTextExpansionMatcher matcher;

        QCOMPARE(describe(matcher.match(typed, list, preferences)), expected);

        // The lookup answers from enabled assignments by their folded form, as the store does.
        QStringList looked;
        // Everything is captured by reference, and each request is recorded before the search so
        // that misses are checked too. The first enabled hit is returned; that is enough because
        // no row holds two codes with the same folded form.
        const auto lookup = [&](const QString& folded) -> std::optional<ExpansionShortcutAssignment> {
            looked.append(folded);
            for (const ExpansionShortcutAssignment& assignment : list) {
                if (assignment.isEnabled && assignment.normalizedShortcut == folded)
                    return assignment;
            }
            return std::nullopt;
        };
        // This call fills the recorded requests, so the loop over them has to come after it. A row
        // in which the matcher asks for nothing passes that loop without a check.
        QCOMPARE(describe(matcher.match(typed, lookup, preferences)), expected);
        // Only codes an ending could hold are asked for: no white space, at most 32 characters.
        for (const QString& code : std::as_const(looked))
            QVERIFY2(!code.contains(QLatin1Char(' ')) && code.size() <= 32, qPrintable(code));
    }

    void equalLengthsGoToTheLaterUpdate()
    {
        // The store never holds two codes of one folded form; a list may.
        const TextExpansionPreferences preferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true,
                                                   false);
        const LocalTextExpansionMatcher matcher;
        // Both codes fold to the same form and have equal length, so only the update time
        // separates them: 9 beats 5 although "SIG" is listed second. The letter case in the result
        // shows which entry won.
        const auto earlierFirst = assignmentsOf({QStringLiteral("Sig@5"), QStringLiteral("SIG@9")});
        QCOMPARE(describe(matcher.match(QStringLiteral("`sig"), earlierFirst, preferences)),
                 QStringLiteral("SIG/triggerKey/4"));
        // With equal update times the entry listed first is kept, so the outcome stays
        // predictable.
        const auto sameTime = assignmentsOf({QStringLiteral("Sig@5"), QStringLiteral("SIG@5")});
        QCOMPARE(describe(matcher.match(QStringLiteral("`sig"), sameTime, preferences)),
                 QStringLiteral("Sig/triggerKey/4"));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestTextExpansionMatcher)
#include "TestTextExpansionMatcher.moc"
