/*
 * Checks, over a model built on fakes, when a clip may be moved to a built-in or a user category,
 * what a move asks of the categories fake, and how a drag in the Text list becomes a reorder call.
 * Clips and categories are put into the fakes before make() builds the model that is tested on
 * them. The rule tests compare the model's answers with a table row and then try the move itself.
 * The reorder tests build their list through TextList, whose letters A to D stand for clip ids in
 * the rows and the expected results.
 */
#include "support/MainViewModelFixture.h"

#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Random per run but fixed within it, so the stored categories and the names used in the rows lead
// to the same two ids.
const UserClipCategoryID first = UserClipCategoryID::random();
const UserClipCategoryID second = UserClipCategoryID::random();
// Compared word for word with errorMessage(), so a change of the model's wording must be made here
// too.
const QString refused =
    QStringLiteral("This clip cannot be moved there: a clip in the Trash stays where it is, only a text clip can go "
                   "back to Text, and a clip already in that category stays in it.");

UserClipCategory categoryOf(const UserClipCategoryID& id, const QString& name)
{
    const Date at = Date::fromSecondsSince1970(1'700'000'000);
    return UserClipCategory::validated(id, name, 0, at, at);
}

// Turns a row's word into an id. "unknown" gives a new random id that matches no stored category,
// and a different one on the next call. Other text, the empty string included, gives nullopt,
// which stands for a clip without a user category; a target must therefore be one of the three
// words, because userCategoryRule dereferences it.
std::optional<UserClipCategoryID> categoryNamed(const QString& name)
{
    if (name == QLatin1String("first"))
        return first;
    if (name == QLatin1String("second"))
        return second;
    if (name == QLatin1String("unknown"))
        return UserClipCategoryID::random();
    return std::nullopt;
}

/// A, B, C, D under the Text filter; the first `ordered` of them carry orders 1, 2, ...
struct TextList {
    // Stores the clips, builds the model and selects the Text filter, so fixture.model can be used
    // as soon as this returns. With appliesOrders the categories fake is given the search fake as
    // its store, and a drag then shows up in the model's list; without it the tests look at the
    // recorded call alone.
    explicit TextList(MainViewModelFixture& fixture, int ordered, bool appliesOrders)
    {
        for (int index = 0; index < 4; ++index) {
            // The first argument falls from 1000 for A to 997 for D, and each clip's text is its
            // own letter.
            ClipMetadata clip = makeClip(1'000 - index, ClipKind::Text, QString(QChar(char16_t(u'A' + index))));
            // With ordered = 1 only A gets an order, the value 1; with ordered = 4 the clips carry
            // 1, 2, 3 and 4.
            if (index < ordered)
                clip.categoryOrder = index + 1;
            clips.append(clip);
        }
        fixture.search.setClips(clips);
        if (appliesOrders)
            fixture.categories.store = &fixture.search;
        fixture.make().selectFilter(ClipFilter::text());
    }

    // An empty name means no target, which is a drag to the end. "?" gives a fresh random id on
    // each call, so a caller that needs it twice has to keep the result. Otherwise the name must
    // start with a letter from A to D, since its distance from A is used as the index: C gives 2.
    std::optional<ClipID> idNamed(const QString& name) const
    {
        if (name.isEmpty())
            return std::nullopt;
        if (name == QLatin1String("?"))
            return ClipID::random();
        return clips[name.at(0).unicode() - u'A'].id;
    }

    // Spells a list as letters in its own order, matching by id so that a changed order field does
    // not matter. A clip that is not one of the four adds no letter, and the result comes out
    // shorter.
    QString namesOf(const QList<ClipMetadata>& listed) const
    {
        QString names;
        for (const ClipMetadata& clip : listed) {
            for (qsizetype index = 0; index < clips.size(); ++index) {
                if (clips[index].id == clip.id)
                    names.append(QChar(char16_t(u'A' + index)));
            }
        }
        return names;
    }

    // The position is the letter, 0 for A up to 3 for D; idNamed and namesOf both depend on that.
    QList<ClipMetadata> clips;
};

} // namespace

// Qt Test runs the private slots in the order declared and pairs a slot with its _data slot by
// name. The paired test runs once for each row, with a new fixture every time.
class TestMainViewModelMoving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInRule_data();
    void builtInRule();
    void userCategoryRule_data();
    void userCategoryRule();
    void aRefusedMoveCallsNothing();
    void aFailingMoveReloadsNothing();
    void picker();
    void neighbours_data();
    void neighbours();
    void reorderDoesNothingOutsideText();
    void dragsAmongClipsWithoutOrders_data();
    void dragsAmongClipsWithoutOrders();
};

// The first row is the one allowed move: a text clip out of Prompts, back to Text. The next three
// rows each change one thing about it, namely the target, the present category or the Trash state,
// so a wrong answer points to one rule. The last two use another kind in its own category.
void TestMainViewModelMoving::builtInRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("allowed");

    const int text = int(ClipCategory::Text);
    const int prompts = int(ClipCategory::Prompts);
    QTest::newRow("prompt text to Text") << int(ClipKind::Text) << prompts << false << text << true;
    QTest::newRow("prompt text to Code") << int(ClipKind::Text) << prompts << false << int(ClipCategory::Code) << false;
    QTest::newRow("already Text") << int(ClipKind::Text) << text << false << text << false;
    QTest::newRow("trashed") << int(ClipKind::Text) << prompts << true << text << false;
    QTest::newRow("image") << int(ClipKind::Image) << int(ClipCategory::Images) << false << text << false;
    QTest::newRow("code clip") << int(ClipKind::Code) << int(ClipCategory::Code) << false << text << false;
}

// Asks the same question by clip, by id and for the selection, which must agree, and then makes
// the move to see that it follows the answer.
void TestMainViewModelMoving::builtInRule()
{
    QFETCH(int, kind);
    QFETCH(int, category);
    QFETCH(bool, trashed);
    QFETCH(int, target);
    QFETCH(bool, allowed);

    MainViewModelFixture fixture;
    ClipMetadata clip = makeClip(1'000, ClipKind(kind));
    clip.category = ClipCategory(category);
    if (trashed)
        clip.deletionState = ClipDeletionState::Deleted;
    fixture.search.setClips({clip});
    MainClipboardViewModel& model = fixture.make();
    // Lists the trashed clip, so that it can be found by id and selected. Otherwise a refusal
    // could come from the clip not being listed instead of from its state.
    if (trashed)
        model.selectFilter(ClipFilter::trash());
    QCOMPARE(model.canMove(clip, ClipCategory(target)), allowed);
    QCOMPARE(model.canMoveClip(clip.id, ClipCategory(target)), allowed);
    QCOMPARE(model.canMoveSelected(ClipCategory(target)), allowed);
    // An id that is not listed is refused in every row, even where the same target is allowed for
    // the listed clip.
    QVERIFY(!model.canMoveClip(ClipID::random(), ClipCategory(target)));

    model.moveSelected(ClipCategory(target));
    // A refused move never reaches the categories fake, and the user sees the refusal text. An
    // allowed one makes a single call and leaves no message.
    QCOMPARE(fixture.categories.calls.count(QStringLiteral("moveClip")), allowed ? 1 : 0);
    QCOMPARE(model.errorMessage(), allowed ? std::nullopt : std::optional(refused));
}

// An empty current means the clip has no user category yet. A move is refused when the clip is
// already there, when the target is not among the stored categories, or when the clip is in the
// Trash.
void TestMainViewModelMoving::userCategoryRule_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("none to first") << QString() << false << "first" << true;
    QTest::newRow("first to first") << "first" << false << "first" << false;
    QTest::newRow("first to second") << "first" << false << "second" << true;
    QTest::newRow("not listed") << QString() << false << "unknown" << false;
    QTest::newRow("trashed") << QString() << true << "first" << false;
}

void TestMainViewModelMoving::userCategoryRule()
{
    QFETCH(QString, current);
    QFETCH(bool, trashed);
    QFETCH(QString, target);
    QFETCH(bool, allowed);

    MainViewModelFixture fixture;
    fixture.userCategories.stored = {categoryOf(first, QStringLiteral("Work")),
                                     categoryOf(second, QStringLiteral("Home"))};
    // An image, which the built-in rule keeps out of Text, can still go into a user category: the
    // kind does not matter here.
    ClipMetadata clip = makeClip(1'000, ClipKind::Image);
    clip.userCategoryID = categoryNamed(current);
    if (trashed)
        clip.deletionState = ClipDeletionState::Deleted;
    fixture.search.setClips({clip});
    MainClipboardViewModel& model = fixture.make();
    if (trashed)
        model.selectFilter(ClipFilter::trash());
    // Kept in a variable because "unknown" would give another random id on a second call.
    const UserClipCategoryID targetID = *categoryNamed(target);
    QCOMPARE(model.canMove(clip, targetID), allowed);
    QCOMPARE(model.canMoveSelected(targetID), allowed);

    // Counted after the model is built and the filter chosen, so the differences below belong to
    // the move alone: an allowed move reads the categories once more and sends one more search
    // request, a refused one does neither.
    const int categoryReads = fixture.userCategories.calls.count(QStringLiteral("categories"));
    const qsizetype requests = fixture.search.requests().size();
    model.moveSelected(targetID);
    QCOMPARE(fixture.categories.calls.count(QStringLiteral("moveClipToUserCategory")), allowed ? 1 : 0);
    QCOMPARE(fixture.userCategories.calls.count(QStringLiteral("categories")), categoryReads + (allowed ? 1 : 0));
    QCOMPARE(fixture.search.requests().size(), requests + (allowed ? 1 : 0));
}

void TestMainViewModelMoving::aRefusedMoveCallsNothing()
{
    MainViewModelFixture fixture;
    const ClipMetadata image = makeClip(1'000, ClipKind::Image);
    fixture.search.setClips({image});
    MainClipboardViewModel& model = fixture.make();
    // Drops what building the model may have logged; the zero at the end then shows that a refusal
    // is not logged.
    fixture.log.clear();
    // No user category is stored, so both targets are refused for the listed image as well as for
    // the id that is not listed.
    for (const ClipID& id : {image.id, ClipID::random()}) {
        model.moveClip(id, ClipCategory::Text);
        QCOMPARE(model.errorMessage(), std::optional(refused));
        model.moveClip(id, first);
        QCOMPARE(model.errorMessage(), std::optional(refused));
    }
    QCOMPARE(fixture.categories.calls.calls(), QStringList());
    QCOMPARE(fixture.log.events().size(), 0);
}

void TestMainViewModelMoving::aFailingMoveReloadsNothing()
{
    MainViewModelFixture fixture;
    fixture.userCategories.stored = {categoryOf(first, QStringLiteral("Work"))};
    ClipMetadata prompt = makeClip(1'000);
    // Puts the clip where a move to Text is allowed. Without this the rule would refuse it and the
    // failure set below would never be met; the stored category does the same for the second move.
    prompt.category = ClipCategory::Prompts;
    fixture.search.setClips({prompt});
    MainClipboardViewModel& model = fixture.make();
    const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("move"));
    fixture.categories.calls.fail(QStringLiteral("moveClip"), failure);
    fixture.categories.calls.fail(QStringLiteral("moveClipToUserCategory"), failure);
    // Baselines for the three reads that a failed move must leave alone: categories, sidebar
    // counts and the search.
    const int categoryReads = fixture.userCategories.calls.count(QStringLiteral("categories"));
    const int countReads = fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts"));
    const qsizetype requests = fixture.search.requests().size();

    model.moveSelected(ClipCategory::Text);
    // Back to the list after the first failure: nothing moves behind its message.
    model.clearActionError();
    model.moveSelected(first);
    // One event for each of the two failing moves. The log gets a fixed message, while the user is
    // shown the description made from the error.
    const QList<AppLogEvent> events = fixture.log.events(QStringLiteral("perform-view-model-action"));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.first().message(), QStringLiteral("View model action failed"));
    QCOMPARE(model.errorMessage(), std::optional(PrivacyLogger::userFacingDescription(failure)));
    QCOMPARE(fixture.search.requests().size(), requests);
    QCOMPARE(fixture.userCategories.calls.count(QStringLiteral("categories")), categoryReads);
    QCOMPARE(fixture.sidebarCounts.calls.count(QStringLiteral("sidebarCounts")), countReads);
}

void TestMainViewModelMoving::picker()
{
    MainViewModelFixture fixture;
    MainClipboardViewModel& empty = fixture.make();
    // With no clips there is nothing selected, so the request leaves the picker closed.
    QVERIFY(!empty.canMoveSelectedToAnyCategory());
    empty.requestMoveSelectedCategoryPicker();
    QCOMPARE(empty.moveCategoryPicker(), std::nullopt);

    const UserClipCategoryID third = UserClipCategoryID::random();
    fixture.userCategories.stored = {categoryOf(first, QStringLiteral("Work")),
                                     categoryOf(second, QStringLiteral("https://example.com/x")),
                                     categoryOf(third, QStringLiteral("Home"))};
    QList<ClipMetadata> clips = fixture.storeClips(2);
    // The clip starts in the third category, which must therefore be missing from the targets
    // offered for it.
    clips[0].userCategoryID = third;
    fixture.search.setClips(clips);
    // A second model is built because the first was made before the fakes held any clips or
    // categories.
    MainClipboardViewModel& model = fixture.make();
    QVERIFY(model.canMoveSelectedToAnyCategory());
    model.requestMoveSelectedCategoryPicker();
    // Two of the three stored categories are expected, in stored order: the clip's own is left
    // out, and the name that is a web address appears in its redacted form.
    const ClipCategoryMovePickerViewState expected{
        clips[0].id,
        {ClipCategoryMoveTargetViewState(fixture.userCategories.stored[0]),
         ClipCategoryMoveTargetViewState(second, PrivacyLogger::redact(QStringLiteral("https://example.com/x")))}};
    QCOMPARE(model.moveCategoryPicker(), std::optional(expected));
    // The comparison above would also hold if redact returned its input unchanged; this makes sure
    // the address itself is not shown.
    QVERIFY(model.moveCategoryPicker()->targets[1].displayName != QStringLiteral("https://example.com/x"));

    // The picker moves the clip it was opened for and is closed whatever the move does.
    model.selectClip(clips[1].id);
    fixture.categories.calls.fail(QStringLiteral("moveClipToUserCategory"),
                                  PrivacySafeError::persistenceFailed(QStringLiteral("move")));
    model.confirmMoveSelected(first);
    QCOMPARE(model.moveCategoryPicker(), std::nullopt);
    QVERIFY(model.errorMessage().has_value());
    // The recorded id is that of clips[0], although clips[1] is selected by now.
    QCOMPARE(fixture.categories.calls.calls(), QStringList{QStringLiteral("moveClipToUserCategory ") +
                                                           clips[0].id.text() + QLatin1Char(' ') + first.text()});
    // With the picker closed there is no clip to move, so the second confirmation adds no call.
    model.confirmMoveSelected(first);
    QCOMPARE(fixture.categories.calls.calls().size(), 1);
}

// Expected is the dragged clip, then its new previous and next neighbour, with "-" for none. D
// before A leaves nothing ahead of it: "D - A". A before C lands between B and C, and B dragged to
// the end follows D.
void TestMainViewModelMoving::neighbours_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("expected");

    QTest::newRow("D before A") << "D"
                                << "A"
                                << "D - A";
    QTest::newRow("A before C") << "A"
                                << "C"
                                << "A B C";
    QTest::newRow("B to the end") << "B" << QString() << "B D -";
    // A clip dropped on itself keeps its place: A stays the previous one and B is named as its own
    // next.
    QTest::newRow("B before B") << "B"
                                << "B"
                                << "B A B";
    // A target that is not listed counts as the end for the previous neighbour, the last other
    // clip, C, yet its id is still passed on as the next one.
    QTest::newRow("unlisted target") << "D"
                                     << "?"
                                     << "D C ?";
}

void TestMainViewModelMoving::neighbours()
{
    QFETCH(QString, dragged);
    QFETCH(QString, before);
    QFETCH(QString, expected);

    MainViewModelFixture fixture;
    const TextList list(fixture, 4, false);
    // Kept because "?" makes a new id on each call, and the expected text must hold the same id
    // that was given to reorderClip.
    const std::optional<ClipID> target = list.idNamed(before);
    fixture.model->reorderClip(*list.idNamed(dragged), target);
    // Swaps letters and "?" for real ids; "-" stays, as the fake records a missing neighbour that
    // way.
    QStringList parts = expected.split(QLatin1Char(' '));
    for (QString& part : parts) {
        if (part == QLatin1String("?"))
            part = target->text();
        else if (part != QLatin1String("-"))
            part = list.idNamed(part)->text();
    }
    QCOMPARE(fixture.categories.calls.calls(),
             QStringList{QStringLiteral("reorderClip ") + parts.join(QLatin1Char(' ')) + QStringLiteral(" text")});
}

// The first two drags must leave no call: one is made under the All filter, the other drags an id
// that is not listed. The comparison at the end covers the whole record, so a call from either
// would break it.
void TestMainViewModelMoving::reorderDoesNothingOutsideText()
{
    MainViewModelFixture fixture;
    const TextList list(fixture, 4, false);
    MainClipboardViewModel& model = *fixture.model;
    model.selectFilter(ClipFilter::all());
    model.reorderClip(list.clips[3].id, list.clips[0].id);
    model.selectFilter(ClipFilter::text());
    model.reorderClip(ClipID::random(), list.clips[0].id);

    // The only listed clip dragged to the end has no neighbours.
    fixture.search.setClips({list.clips[0]});
    // The model has to read the shortened list before the drag, or B, C and D would still count as
    // neighbours.
    model.refresh();
    fixture.log.clear();
    model.reorderClip(list.clips[0].id, std::nullopt);
    QCOMPARE(fixture.categories.calls.calls(),
             QStringList{QStringLiteral("reorderClip ") + list.clips[0].id.text() + QStringLiteral(" - - text")});
    QCOMPARE(fixture.log.events().size(), 0);
}

// Only A starts with an order, so the rows cover different gaps: D before C falls between two
// clips without orders, C before B between A's order 1 and a clip without one, and D to the top
// has no previous clip at all.
void TestMainViewModelMoving::dragsAmongClipsWithoutOrders_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("order");

    QTest::newRow("D before C") << "D"
                                << "C"
                                << "ABDC";
    QTest::newRow("B to the end") << "B" << QString() << "ACDB";
    QTest::newRow("D to the top") << "D"
                                  << "A"
                                  << "DABC";
    QTest::newRow("C before B") << "C"
                                << "B"
                                << "ACBD";
}

void TestMainViewModelMoving::dragsAmongClipsWithoutOrders()
{
    QFETCH(QString, dragged);
    QFETCH(QString, before);
    QFETCH(QString, order);

    MainViewModelFixture fixture;
    const TextList list(fixture, 1, true);
    // Fixes the starting point: the clips without orders follow A as B, C, D, so the later
    // comparison shows the effect of the drag.
    QCOMPARE(list.namesOf(fixture.model->clips()), QStringLiteral("ABCD"));
    fixture.model->reorderClip(*list.idNamed(dragged), list.idNamed(before));
    // Checked without waiting, so the list must already be in its new order when reorderClip
    // returns.
    QCOMPARE(list.namesOf(fixture.model->clips()), order);
    QCOMPARE(fixture.model->errorMessage(), std::nullopt);
}

// Runs on a QCoreApplication, without a GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestMainViewModelMoving)
#include "TestMainViewModelMoving.moc"
