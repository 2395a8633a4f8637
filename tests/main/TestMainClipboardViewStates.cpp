/*
 * Builds the view states that feed the main window's sheets and feedback texts and checks what
 * their constructors keep, trim or redact, then checks the two Noop services used where a feature
 * is unavailable. The view states are plain values: a test constructs one from a clip or a few
 * strings and compares its fields, with no model or event loop between. The Noop services share
 * one contract: reads answer with nothing, while assigning, updating and combining fail with a
 * named invalid state. No state is shared between the tests.
 */
#include "main/MainClipboardViewStates.h"
#include "main/NoopMainServices.h"

#include "support/ClipFixture.h"
#include "support/ErrorTesting.h"

#include <QTest>

using namespace tovarine;

namespace {

// Shared by the redaction tests so that the same address appears at the end of one message and in
// the middle of another.
const QString kWebAddress = QStringLiteral("https://example.com/x");

// Builds an assignment whose values are fixed apart from its random own ID. The editor test only
// needs one to be present, so just the clip ID has to match the clip being edited.
ExpansionShortcutAssignment assignmentFor(const ClipID& clipID)
{
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clipID, QStringLiteral("sig"),
                                       std::nullopt, true, Date::fromSecondsSince1970(1),
                                       Date::fromSecondsSince1970(1));
}

} // namespace

class TestMainClipboardViewStates final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sheetSubjects()
    {
        ClipMetadata clip = test::makeClip(1, ClipKind::Text, QStringLiteral("Stored"));
        clip.friendlyTitle = QStringLiteral("  Notes  ");

        // The fallback title is trimmed, so "  Notes  " gives "Notes", while the existing friendly
        // title keeps its spaces exactly as stored.
        const ClipRenameViewState rename(clip);
        QCOMPARE(rename.clipID, clip.id);
        QCOMPARE(rename.fallbackTitle, QStringLiteral("Notes"));
        QCOMPARE(rename.existingFriendlyTitle, std::optional<QString>(QStringLiteral("  Notes  ")));
        // Without a friendly title the fallback comes from the clip's own title, "Stored", and the
        // existing title stays empty rather than repeating that fallback.
        clip.friendlyTitle = std::nullopt;
        QCOMPARE(ClipRenameViewState(clip).existingFriendlyTitle, std::nullopt);
        QCOMPARE(ClipRenameViewState(clip).fallbackTitle, QStringLiteral("Stored"));

        // The optional assignment alone decides the wording: none gives Assign, a present one
        // gives Edit with Save as the action.
        const ExpansionShortcutEditorViewState assign(clip, std::nullopt);
        QCOMPARE(assign.clipTitle, QStringLiteral("Stored"));
        QCOMPARE(assign.title(), QStringLiteral("Assign Expansion Shortcut"));
        QCOMPARE(assign.actionTitle(), QStringLiteral("Assign"));
        const ExpansionShortcutEditorViewState edit(clip, assignmentFor(clip.id));
        QCOMPARE(edit.title(), QStringLiteral("Edit Expansion Shortcut"));
        QCOMPARE(edit.actionTitle(), QStringLiteral("Save"));
        QVERIFY(edit != assign);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<ShortcutFeedbackOutcome>>("expected");

        QTest::newRow("completed") << QStringLiteral("completed") << std::optional(ShortcutFeedbackOutcome::Completed);
        QTest::newRow("unavailable") << QStringLiteral("unavailable")
                                     << std::optional(ShortcutFeedbackOutcome::Unavailable);
        QTest::newRow("failed") << QStringLiteral("failed") << std::optional(ShortcutFeedbackOutcome::Failed);
        // Parsing is case-sensitive: "Completed" yields no outcome although "completed" does. An
        // empty text likewise yields none instead of a default.
        QTest::newRow("capital C") << QStringLiteral("Completed") << std::optional<ShortcutFeedbackOutcome>();
        QTest::newRow("empty") << QString() << std::optional<ShortcutFeedbackOutcome>();
    }

    void outcomes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<ShortcutFeedbackOutcome>, expected);
        QCOMPARE(shortcutFeedbackOutcomeFromRawValue(text), expected);
        // The way back to text is checked only for recognised rows, because an empty optional has
        // no value to dereference.
        if (expected)
            QCOMPARE(rawValue(*expected), text);
    }

    void textsAreRedacted()
    {
        const ClipID id = ClipID::random();
        // Redaction happens on construction, for the message and the guidance separately. "Opened
        // " plus the address is stored as "Opened <redacted-url>", and the home path becomes
        // "<redacted-path>"; the shortcut text passes through unchanged.
        const ShortcutFeedbackViewState feedback(7, QStringLiteral("Ctrl+P"), QStringLiteral("Opened ") + kWebAddress,
                                                 ShortcutFeedbackOutcome::Failed,
                                                 QStringLiteral("Check /home/user/notes.txt"));
        QCOMPARE(feedback.id, 7);
        QCOMPARE(feedback.shortcut, QStringLiteral("Ctrl+P"));
        QCOMPARE(feedback.message, QStringLiteral("Opened <redacted-url>"));
        QCOMPARE(feedback.guidance, std::optional<QString>(QStringLiteral("Check <redacted-path>")));
        QCOMPARE(feedback.outcome, ShortcutFeedbackOutcome::Failed);

        const ShortcutFeedbackViewState plain(1, QStringLiteral("P"), QStringLiteral("Pinned"),
                                              ShortcutFeedbackOutcome::Completed, std::nullopt);
        QCOMPARE(plain.guidance, std::nullopt);
        ShortcutFeedbackViewState newer = plain;
        // Only the ID differs here, so equality has to include it: a repeat of the same feedback
        // text still counts as a new state.
        newer.id = 2;
        QVERIFY(newer != plain);

        const PasteRecoveryViewState recovery(id,
                                              QStringLiteral("Paste into ") + kWebAddress + QStringLiteral(" failed"));
        QCOMPARE(recovery.clipID, id);
        QCOMPARE(recovery.message, QStringLiteral("Paste into <redacted-url> failed"));
    }

    // Reading and removing are quiet when there is no service behind them, but assigning and
    // enabling throw, each with its own operation name, so a user's change is not silently
    // dropped.
    void nullAssignmentService()
    {
        NoopTextExpansionAssignmentService service;
        const ClipID id = ClipID::random();
        QCOMPARE(service.assignment(id), std::nullopt);
        QVERIFY(service.assignments({id}).isEmpty());
        QCOMPARE(test::failureOf([&] { service.assignShortcut(QStringLiteral("sig"), id, Date()); }),
                 test::invalidState("assign-expansion-shortcut-unavailable"));
        QCOMPARE(test::failureOf([&] { service.setAssignmentEnabled(id, true, Date()); }),
                 test::invalidState("update-expansion-shortcut-unavailable"));
        QCOMPARE(test::failureOf([&] { service.removeAssignment(id); }), QStringLiteral("no error"));
    }

    void nullCombineService()
    {
        NoopClipCombineService service;
        // Two text clips make a plausible combination, so the refusal below comes from the service
        // and not from too few clips.
        const QList<ClipMetadata> texts{test::makeClip(1), test::makeClip(2)};
        QVERIFY(!service.canCombine({}));
        QVERIFY(!service.canCombine(texts));
        const QList<ClipID> ids{texts[0].id, texts[1].id};
        QCOMPARE(test::failureOf([&] { service.pasteCombinedText(ids); }), test::invalidState("combine-unavailable"));
        QCOMPARE(test::failureOf([&] { service.createCombinedTextClip(ids); }),
                 test::invalidState("combine-unavailable"));
    }
};

// Runs under a QCoreApplication, so these tests must not need a window. The include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMainClipboardViewStates)
#include "TestMainClipboardViewStates.moc"
