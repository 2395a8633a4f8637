/*
 * Checks which row signals ClipResultsListModel sends when the view model behind it changes. A
 * fixture stores clips and builds the view model, the list model wraps it, and ModelLog records
 * the signals so that a test can compare their exact sequence. Changes come from loaded pages,
 * from events sent through the fixture's publisher, or from refresh and search calls. The log is
 * attached after the first page is in place, so it holds only what follows. Apart from the last
 * test, Qt's model tester watches the same list for broken model rules.
 */
#include "support/MainViewModelFixture.h"

#include "main/ClipResultsListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// What the model announced, in order: "reset", "insert 30 59", "remove 3 4", "update 2 2".
class ModelLog final : public QObject {
public:
    // Row numbers include both ends, so "insert 30 59" stands for 30 rows. The log is the context
    // object of the connections, which therefore end with it.
    explicit ModelLog(QAbstractItemModel& model)
    {
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { entries.append(QStringLiteral("reset")); });
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            entries.append(QStringLiteral("insert %1 %2").arg(first).arg(last));
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            entries.append(QStringLiteral("remove %1 %2").arg(first).arg(last));
        });
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            entries.append(QStringLiteral("update %1 %2").arg(from.row()).arg(to.row()));
        });
    }
    QStringList entries;
};

/// The row state a data() answer carries (the type has no default value for `QVariant::value`).
ClipRowViewState rowStateOf(const QVariant& value)
{
    // The cast below trusts the type blindly, so another type has to stop the program here.
    if (value.metaType() != QMetaType::fromType<ClipRowViewState>())
        qFatal("not a row state");
    return *static_cast<const ClipRowViewState*>(value.constData());
}

// Reads through data(), as a view would, so the ids are those the list model shows and not those
// the view model holds.
QList<ClipID> modelIDs(const QAbstractItemModel& model)
{
    QList<ClipID> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(rowStateOf(model.data(model.index(row, 0), ClipResultsListModel::RowStateRole)).id);
    return ids;
}

ExpansionShortcutAssignment assignmentFor(const ClipMetadata& clip, const QString& shortcut)
{
    return ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip.id, shortcut, std::nullopt, true,
                                       clip.createdAt, clip.createdAt);
}

/// Loads the next page and waits for it to land.
void loadNextPage(MainClipboardViewModel& model)
{
    model.loadMoreClips();
    QTRY_VERIFY(!model.isLoadingMoreClips());
}

void deliver(MainViewModelFixture& fixture, const QList<ClipboardHistoryMutation>& events)
{
    for (const ClipboardHistoryMutation& event : events)
        fixture.publisher.publish(event);
    // Runs once, after all events are published, so that they can be handled as one change: three
    // deletions may then come out as two runs.
    QCoreApplication::processEvents();
}

} // namespace

class TestClipResultsListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesLandOnceEachInOrder();
    void deletionsRemoveTheirRunsOnly();
    void aPlacedClipInsertsOneRowAndCutsTheTail();
    void aClipNoLongerMatchingLeavesItsRowOnly();
    void aBadgeChangeUpdatesItsRowOnly();
    void badgePreferencesUpdateEveryRow();
    void aNewSearchResetsAndTheSamePageDoesNot();
    void rowsMatchTheViewModelsRows();
};

void TestClipResultsListModel::pagesLandOnceEachInOrder()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(100);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);
    // Drops the badge reads made for the first page, so only those of the pages loaded below are
    // compared.
    fixture.assignments.calls.clearCalls();

    // Three loads are enough: of 100 clips, 30 are there already, then come 30, 30 and 10. The
    // limit of 5 keeps the loop finite should hasMoreClips() stay true.
    for (int page = 0; page < 5 && model.hasMoreClips(); ++page)
        loadNextPage(model);

    QCOMPARE(log.entries, (QStringList{"insert 30 59", "insert 60 89", "insert 90 99"}));
    QCOMPARE(modelIDs(list), idsOf(stored));
    // Each landed page reads the badges of its own clips only.
    QCOMPARE(fixture.assignments.calls.calls(), (QStringList{"assignments 30", "assignments 30", "assignments 10"}));
}

void TestClipResultsListModel::deletionsRemoveTheirRunsOnly()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(20);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    deliver(fixture, {ClipboardHistoryMutation::deleted(stored[3].id), ClipboardHistoryMutation::deleted(stored[4].id),
                      ClipboardHistoryMutation::deleted(stored[10].id)});

    // The last run first, so each range holds in the list as it stands.
    QCOMPARE(log.entries, (QStringList{"remove 10 10", "remove 3 4"}));
    QList<ClipID> expected = idsOf(stored);
    // Also from the back: if rows 3 and 4 went first, the clip at 10 would already stand at 8.
    expected.remove(10);
    expected.remove(3, 2);
    QCOMPARE(modelIDs(list), expected);
}

void TestClipResultsListModel::aPlacedClipInsertsOneRowAndCutsTheTail()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(40);
    // Pages of 10 here: the first one and two more give 30 of the 40 clips.
    MainClipboardViewModel& model = fixture.make(0, 10);
    loadNextPage(model);
    loadNextPage(model);
    QCOMPARE(model.clips().size(), 30);
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    // Newer than the stored clips, so it belongs at the top.
    const ClipMetadata fresh = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Fresh"));
    deliver(fixture, {ClipboardHistoryMutation::inserted(fresh)});

    // The list shrinks to one page of 10. Removing rows 9 to 29 leaves nine of the 30, and the new
    // clip makes ten.
    QCOMPARE(log.entries, (QStringList{"remove 9 29", "insert 0 0"}));
    QCOMPARE(modelIDs(list), QList<ClipID>{fresh.id} + idsOf(stored.mid(0, 9)));

    // A listed clip placed again moves: its old row goes, its new one comes.
    log.entries.clear();
    // The fresh clip above has pushed this one from row 4 to row 5, which is why row 5 is removed
    // below. Its new date is later than the fresh clip's, so it comes back at row 0.
    ClipMetadata promoted = stored[4];
    promoted.createdAt = Date::fromSecondsSince1970(1'950'000'000);
    deliver(fixture, {ClipboardHistoryMutation::inserted(promoted)});
    QCOMPARE(log.entries, (QStringList{"remove 5 5", "insert 0 0"}));
    QCOMPARE(modelIDs(list).first(), promoted.id);
    QCOMPARE(list.rowCount(), 10);
}

void TestClipResultsListModel::aClipNoLongerMatchingLeavesItsRowOnly()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(5);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    ClipMetadata trashed = stored[2];
    // The event still says "inserted", but the clip's state no longer fits the list, so the row
    // has to go and not be updated.
    trashed.deletionState = ClipDeletionState::Deleted;
    deliver(fixture, {ClipboardHistoryMutation::inserted(trashed)});

    QCOMPARE(log.entries, QStringList{"remove 2 2"});
    QCOMPARE(list.rowCount(), 4);
}

void TestClipResultsListModel::aBadgeChangeUpdatesItsRowOnly()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(8);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    // Goes straight into the fixture's store, which the refresh call then makes the view model
    // read.
    fixture.assignments.stored.insert(stored[5].id, assignmentFor(stored[5], QStringLiteral("sig")));
    model.refreshTextExpansionPresentation();

    QCOMPARE(log.entries, QStringList{"update 5 5"});
    const ClipRowViewState row = rowStateOf(list.data(list.index(5, 0), ClipResultsListModel::RowStateRole));
    QVERIFY(row.expansionBadge.has_value());

    // Losing a badge must be announced just as gaining one is.
    log.entries.clear();
    fixture.assignments.stored.clear();
    model.refreshTextExpansionPresentation();
    QCOMPARE(log.entries, QStringList{"update 5 5"});
}

void TestClipResultsListModel::badgePreferencesUpdateEveryRow()
{
    MainViewModelFixture fixture;
    fixture.storeClips(4);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    // No clip has an assignment here, yet all four rows are announced, and in one range instead of
    // four signals.
    fixture.preferences.preferences.triggerKey = QStringLiteral(";");
    model.refreshTextExpansionPresentation();

    QCOMPARE(log.entries, QStringList{"update 0 3"});
}

void TestClipResultsListModel::aNewSearchResetsAndTheSamePageDoesNot()
{
    MainViewModelFixture fixture;
    fixture.storeClips(40);
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(list);

    // Brings the same clips again, so nothing is announced. A reset would make attached views drop
    // their selection for no change.
    model.refresh();
    QCOMPARE(log.entries, QStringList{});

    // Compared without waiting, so the search must have its result when the call returns.
    model.updateSearch(QStringLiteral("Clip 3"));
    QCOMPARE(log.entries, QStringList{"reset"});
    QCOMPARE(list.rowCount(), int(model.clips().size()));
}

void TestClipResultsListModel::rowsMatchTheViewModelsRows()
{
    MainViewModelFixture fixture;
    const QList<ClipMetadata> stored = fixture.storeClips(6);
    // Stored before the view model is made, so the first page already carries this badge.
    fixture.assignments.stored.insert(stored[1].id, assignmentFor(stored[1], QStringLiteral("abc")));
    MainClipboardViewModel& model = fixture.make();
    ClipResultsListModel list(model);

    const QList<ClipRowViewState> rows = model.clipRows();
    QCOMPARE(rows.size(), list.rowCount());
    for (int index = 0; index < rows.size(); ++index) {
        // The single-row call, the list model's role and the whole list must agree on each row;
        // the default role gives the title alone.
        QCOMPARE(model.clipRow(index), rows[index]);
        QCOMPARE(rowStateOf(list.data(list.index(index, 0), ClipResultsListModel::RowStateRole)), rows[index]);
        QCOMPARE(list.data(list.index(index, 0)).toString(), rows[index].title);
    }
    // Makes sure that the comparison above included a row with a badge and not only plain ones.
    QVERIFY(rows[1].expansionBadge.has_value());
}

QTEST_GUILESS_MAIN(TestClipResultsListModel)
#include "TestClipResultsListModel.moc"
