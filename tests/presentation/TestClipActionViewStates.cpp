/*
 * Checks the values that drive the clip actions: open in, save, share, move to a category and the
 * matching shortcuts. Each state is built directly from its arguments, then asked whether it is
 * enabled, what text it carries and whether it equals another. URLs and file paths in error
 * messages and category names must come out redacted, so the view never has to do that itself.
 */
#include "model/ClipActionOptions.h"
#include "presentation/ClipActionViewStates.h"

#include <QTest>

using namespace tovarine;

namespace {

// Holds one URL and one path, so a single message exercises both replacements. The words around
// them must come through unchanged, as the next constant shows.
const QString kLeakyMessage = QStringLiteral("Opening https://example.com/x failed for /home/user/notes.txt");
const QString kRedactedMessage = QStringLiteral("Opening <redacted-url> failed for <redacted-path>");

// Derives the id from the name: "Editor" becomes "org.example.Editor.desktop". The last two fields
// stay empty because no check here depends on them.
OpenInApplicationViewState application(const QString& name)
{
    return {QStringLiteral("org.example.") + name + QStringLiteral(".desktop"), name, std::nullopt, std::nullopt};
}

} // namespace

class TestClipActionViewStates final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openInOptions()
    {
        const ClipID id = ClipID::random();
        // A default application without a clip is not enough to enable the action, yet the label
        // still names the application.
        const OpenInOptionsViewState noClip(std::nullopt, application(QStringLiteral("Editor")), {}, true,
                                            std::nullopt);
        QVERIFY(!noClip.isEnabled());
        QCOMPARE(noClip.primaryLabel(), QStringLiteral("Open in Editor"));

        // Another application in the list does not stand in for the missing default, so the action
        // is off and the label falls back to the bare "Open in".
        const OpenInOptionsViewState noDefault(id, std::nullopt, {application(QStringLiteral("Viewer"))}, true,
                                               std::nullopt);
        QVERIFY(!noDefault.isEnabled());
        QCOMPARE(noDefault.primaryLabel(), QStringLiteral("Open in"));

        // A clip and a default application are enough; neither the empty list nor the false flag
        // turns the action off.
        const OpenInOptionsViewState ready(id, application(QStringLiteral("Editor")), {}, false, std::nullopt);
        QVERIFY(ready.isEnabled());

        const OpenInOptionsViewState unavailable = OpenInOptionsViewState::unavailable();
        QVERIFY(!unavailable.isEnabled());
        // Comparing with a state built from empty arguments checks all its fields at once, not
        // just isEnabled().
        QCOMPARE(unavailable, OpenInOptionsViewState(std::nullopt, std::nullopt, {}, false, std::nullopt));
    }

    void saveAndShareOptions_data()
    {
        QTest::addColumn<std::optional<ClipID>>("clipID");
        QTest::addColumn<std::optional<ClipKind>>("kind");
        QTest::addColumn<bool>("enabled");

        const ClipID id = ClipID::random();
        // Both values are needed. Each row below leaves out one of them while the other is
        // present, so each requirement is tested alone.
        QTest::newRow("clip and kind") << std::optional(id) << std::optional(ClipKind::Text) << true;
        QTest::newRow("no kind") << std::optional(id) << std::optional<ClipKind>() << false;
        QTest::newRow("no clip") << std::optional<ClipID>() << std::optional(ClipKind::Image) << false;
    }

    void saveAndShareOptions()
    {
        QFETCH(std::optional<ClipID>, clipID);
        QFETCH(std::optional<ClipKind>, kind);
        QFETCH(bool, enabled);
        QCOMPARE(ClipSaveOptionsViewState(clipID, kind, std::nullopt).isEnabled(), enabled);
        QCOMPARE(ClipShareOptionsViewState(clipID, kind, std::nullopt).isEnabled(), enabled);
        QVERIFY(!ClipSaveOptionsViewState::unavailable().isEnabled());
        QVERIFY(!ClipShareOptionsViewState::unavailable().isEnabled());
    }

    void messagesAndNamesAreRedacted()
    {
        const ClipID id = ClipID::random();
        // The raw message goes in and the redacted one is read back, so redaction happens while
        // the state is built. A missing default application or kind does not prevent it.
        QCOMPARE(OpenInOptionsViewState(id, std::nullopt, {}, false, kLeakyMessage).errorMessage,
                 std::optional(kRedactedMessage));
        QCOMPARE(ClipSaveOptionsViewState(id, std::nullopt, kLeakyMessage).errorMessage,
                 std::optional(kRedactedMessage));
        QCOMPARE(ClipShareOptionsViewState(id, std::nullopt, kLeakyMessage).errorMessage,
                 std::optional(kRedactedMessage));
        // No message stays nullopt and does not turn into an empty string, which a view could take
        // for an error.
        QCOMPARE(ClipShareOptionsViewState(id, ClipKind::Text, std::nullopt).errorMessage, std::nullopt);

        const UserClipCategory category = UserClipCategory::validated(
            UserClipCategoryID::random(), QStringLiteral("Links https://example.com/x"), 0, {}, {});
        const ClipCategoryMoveTargetViewState target(category);
        QCOMPARE(target.id, category.id);
        QCOMPARE(target.displayName, QStringLiteral("Links <redacted-url>"));
        // Building from the id and name must give the same target as building from the category,
        // redaction included.
        QCOMPARE(ClipCategoryMoveTargetViewState(category.id, category.name), target);

        // Zeta stands before Alpha on purpose: a picker that sorted its targets would fail the
        // comparison below.
        const ClipCategoryMoveTargetViewState first(UserClipCategoryID::random(), QStringLiteral("Zeta"));
        const ClipCategoryMoveTargetViewState second(UserClipCategoryID::random(), QStringLiteral("Alpha"));
        const ClipCategoryMovePickerViewState picker{id, {first, second}};
        QCOMPARE(picker.targets, (QList<ClipCategoryMoveTargetViewState>{first, second}));
        QVERIFY(picker != (ClipCategoryMovePickerViewState{id, {second, first}}));
    }

    void shortcutAvailability_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("picker");

        // Each blocker appears alone in a row, so one that was left out of the rule would show up
        // in its own row.
        QTest::newRow("nothing in the way") << false << false << false;
        QTest::newRow("settings") << true << false << false;
        QTest::newRow("rename sheet") << false << true << false;
        QTest::newRow("move picker") << false << false << true;
    }

    void shortcutAvailability()
    {
        QFETCH(bool, settings);
        QFETCH(bool, rename);
        QFETCH(bool, picker);
        const bool blocked = settings || rename || picker;
        // Each command's flag alone, then all six at once.
        for (int only = 0; only <= 6; ++only) {
            // Values 0 to 5 switch on a single flag and 6 switches on all of them. With only at 2
            // and nothing blocking, just canMoveClipToCategory() may be true; two flags swapped by
            // mistake would go unnoticed if all were set together.
            const auto flag = [&](int index) { return only == 6 || only == index; };
            const SelectedClipShortcutAvailability availability{settings, rename,  picker,  flag(0), flag(1),
                                                                flag(2),  flag(3), flag(4), flag(5)};
            // Must keep the order in which the flags are passed above, because position i here is
            // compared with flag(i).
            const QList<bool> derived{availability.canOpenClip(),           availability.canSaveClip(),
                                      availability.canMoveClipToCategory(), availability.canPinOrUnpinClip(),
                                      availability.canRenameClip(),         availability.canGroupSelectedClips()};
            for (int index = 0; index < 6; ++index)
                QCOMPARE(derived[index], !blocked && flag(index));
        }
    }

    void targetsAndItems()
    {
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/clip.txt"));
        const OpenInTarget temporary = OpenInTarget::temporaryFile(file);
        QCOMPARE(temporary.urls(), QList<QUrl>{file});
        QVERIFY(temporary.isTemporary());
        const OpenInTarget empty = OpenInTarget::urlList({});
        QVERIFY(empty.urls().isEmpty());
        QVERIFY(!empty.isTemporary());
        // Same URL on both sides, so the difference has to come from the temporary mark. Equality
        // must include it.
        QVERIFY(OpenInTarget::urlList({file}) != temporary);

        // Text and image data carry the same bytes, so what tells the two items apart is their
        // type.
        const QByteArray bytes("same");
        QVERIFY(ClipShareItem(ClipShareText{QString::fromLatin1(bytes)}) != ClipShareItem(ClipShareImageData{bytes}));
        // The right side owns a separate array with equal content, so image data is compared by
        // its bytes.
        QVERIFY(ClipShareItem(ClipShareImageData{bytes}) == ClipShareItem(ClipShareImageData{QByteArray("same")}));
    }
};

QTEST_GUILESS_MAIN(TestClipActionViewStates)
#include "TestClipActionViewStates.moc"
