/*
 * Operates the storage settings pane through its widgets and checks the effect in fake preference
 * stores and a recording deletion service. A click on a segment goes from the pane through the
 * view model to the store, and the pane then shows what the store holds, so a refused save springs
 * back. A click on a clear button leaves a pending action in the model and raises a message box,
 * whose answer starts the deletion or drops the request. Deletion ends some time after the click,
 * so the tests wait for the model before they read the recorded calls.
 */
#include "PaneTesting.h"

#include "presentation/StorageSettingsViewModel.h"
#include "settings/StorageSettingsPane.h"
#include "support/SettingsFakes.h"

#include <QButtonGroup>
#include <QProgressBar>
#include <QPushButton>

using namespace tovarine;
using namespace tovarine::test;

namespace {

const QSize kPaneSize(604, 520);
// The wording of each confirmation is shared by its confirmed and its cancelled data row.
const QString kByScopeTitle = QStringLiteral("Clear by Scope?");
const QString kByScopeMessage =
    QStringLiteral("This will remove every clip that is not pinned. Pinned clips are kept.");
const QString kAllTitle = QStringLiteral("Clear All Content?");
const QString kAllMessage =
    QStringLiteral("This will remove all local clipboard history content. This cannot be undone.");

/// The pane over a storage model whose stores the test controls.
struct PaneFixture {
    explicit PaneFixture(StorageSyncPresentation sync = StorageSyncPresentation::Hidden)
        : model(preferences, deletion, {})
        , pane(model, sync)
    {
    }

    bool show() { return showAt(pane, kPaneSize); }
    // Gives the text of the message line, or an empty string while the line is hidden, so that
    // text left in a hidden label does not count as shown.
    QString message() const
    {
        const auto* line = pane.findChild<QLabel*>(QStringLiteral("message"));
        return line->isVisibleTo(&pane) ? line->text() : QString();
    }
    /// The checked segment's text of the picker named `name`.
    QString checkedSegment(const QString& name) const
    {
        for (const QButtonGroup* group : pane.findChildren<QButtonGroup*>()) {
            // Relies on the button group being a child of the widget that carries the accessible
            // name.
            if (qobject_cast<QWidget*>(group->parent())->accessibleName() == name)
                return group->checkedButton() ? group->checkedButton()->text() : QString();
        }
        // Differs from the empty string given for a picker with nothing checked, so a wrong picker
        // name can be told apart in the failure output.
        return QStringLiteral("<no picker>");
    }
    // Looks for the strip by its accessible name and then for the button by its label; without
    // such a strip the result is null. The tests click the result directly, so both strings must
    // match the pane's wording exactly.
    QAbstractButton* segment(const QString& name, const QString& text) const
    {
        for (QWidget* strip : pane.findChildren<QWidget*>()) {
            if (strip->accessibleName() == name)
                return buttonWithText(*strip, text);
        }
        return nullptr;
    }
    bool busyShows() const { return pane.findChild<QProgressBar*>(QStringLiteral("busy"))->isVisibleTo(&pane); }
    void click(const QString& objectName) const { pane.findChild<QPushButton*>(objectName)->click(); }

    // The order matters: the model is built from the stores and the deletion service, and the pane
    // from the model. Destruction runs in reverse, so the pane goes before the model it shows.
    FakePreferenceStores preferences;
    RecordingDeletionService deletion;
    StorageSettingsViewModel model;
    StorageSettingsPane pane;
};

} // namespace

// Lets the enum travel through a test data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(tovarine::StorageSyncPresentation)

class TestStorageSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each picker gets one accepted and one refused save. In a refused row the expected segment is
    // the starting one: choosing Week with a failing store must leave Never checked and put the
    // failure text in the message line.
    void choicesFollowTheSavedValue_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString time = QStringLiteral("Auto clear by time");
        const QString quantity = QStringLiteral("Auto clean by quantity");
        QTest::newRow("time saved") << time << QStringLiteral("Week") << false << QStringLiteral("Week") << QString();
        QTest::newRow("time refused") << time << QStringLiteral("Week") << true << QStringLiteral("Never")
                                      << kRedactedWriteFailure;
        QTest::newRow("quantity saved") << quantity << QStringLiteral("100") << false << QStringLiteral("100")
                                        << QString();
        QTest::newRow("quantity refused")
            << quantity << QStringLiteral("100") << true << QStringLiteral("Unlimited") << kRedactedWriteFailure;
    }

    void choicesFollowTheSavedValue()
    {
        QFETCH(QString, picker);
        QFETCH(QString, chosen);
        QFETCH(bool, fails);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        PaneFixture f;
        QVERIFY(f.show());
        // Confirms the starting choice first, so that a new value found after the click must come
        // from the click.
        QCOMPARE(f.checkedSegment(picker),
                 picker.contains(QStringLiteral("time")) ? QStringLiteral("Never") : QStringLiteral("Unlimited"));
        // Set only after the pane is up, so that the save made by the click is the one refused.
        f.preferences.failsSaves = fails;

        f.segment(picker, chosen)->click();

        QCOMPARE(f.checkedSegment(picker), shown);
        // The value beside the picker's title follows the stored value too.
        QVERIFY(visibleTexts(f.pane).contains(shown));
        QCOMPARE(f.message(), message);
        if (fails) {
            // The refused state adds the message line to the pane, so this is where the layout is
            // rendered and checked for cut texts.
            QVERIFY(!saveRendering(f.pane, QStringLiteral("storage-refused")).isEmpty());
            QCOMPARE(cutTexts(f.pane), QStringList());
        }
    }

    // The stored clear scope has no controls in the pane, yet saving another field must carry it
    // along. Both flags start as true; after Day is chosen the stored time has changed and the
    // scope must still be {true, true}.
    void clearScopeIsNeitherShownNorTouched()
    {
        PaneFixture f;
        f.preferences.storage.clearScope = {true, true};
        // The fixture's own model and pane were built before the scope was changed, so a second
        // pair is made that starts from the changed preferences.
        StorageSettingsViewModel model(f.preferences, f.deletion, {});
        StorageSettingsPane pane(model, StorageSyncPresentation::Hidden);
        QVERIFY(showAt(pane, kPaneSize));

        const QStringList texts = visibleTexts(pane);
        for (const char* hidden : {"Clear scope", "Include collection list items", "Include aliased items"})
            QVERIFY2(!texts.contains(QLatin1String(hidden)), hidden);
        buttonWithText(pane, QStringLiteral("Day"))->click();
        QCOMPARE(f.preferences.storage.autoClearTime, StorageAutoClearTime::Day);
        QCOMPARE(f.preferences.storage.clearScope, (StorageClearScope{true, true}));
    }

    void confirmationPerPendingAction_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("destructive");
        QTest::addColumn<bool>("confirm");
        // What the deletion service must have recorded, in order. Clearing by scope is one call
        // that keeps pinned clips, clearing everything is two calls with the history before the
        // trash, and a cancelled row expects none.
        QTest::addColumn<QStringList>("calls");
        const QString byScope = QStringLiteral("clearByScope");
        const QString all = QStringLiteral("clearAllContent");
        const QString scopeButton = QStringLiteral("Clear by Scope");
        const QString allButton = QStringLiteral("Clear All Content");
        QTest::newRow("by scope, confirmed") << byScope << kByScopeTitle << kByScopeMessage << scopeButton << true
                                             << QStringList{QStringLiteral("clearHistory(keepPinned)")};
        QTest::newRow("by scope, cancelled")
            << byScope << kByScopeTitle << kByScopeMessage << scopeButton << false << QStringList();
        QTest::newRow("all content, confirmed")
            << all << kAllTitle << kAllMessage << allButton << true
            << QStringList{QStringLiteral("clearHistory"), QStringLiteral("emptyTrash")};
        QTest::newRow("all content, cancelled")
            << all << kAllTitle << kAllMessage << allButton << false << QStringList();
        // No button leads to this state: the confirmation is raised without a pending action. The
        // box then falls back to general wording, and its destructive button, still labelled Clear
        // by Scope, deletes nothing.
        QTest::newRow("nothing pending, confirmed")
            << QString() << QStringLiteral("Clear Storage?")
            << QStringLiteral("This action changes local clipboard history.") << scopeButton << true << QStringList();
    }

    void confirmationPerPendingAction()
    {
        QFETCH(QString, request);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, destructive);
        QFETCH(bool, confirm);
        QFETCH(QStringList, calls);
        PaneFixture f;
        QVERIFY(f.show());

        // An empty request raises the flag directly on the model, past the buttons that would also
        // set a pending action.
        if (request.isEmpty())
            f.model.setShowingClearConfirmation(true);
        else
            f.click(request);

        QMessageBox* box = nullptr;
        // The box may come up only once the event loop runs, so the lookup is repeated, and the
        // pointer assigned anew, until it is not null.
        QTRY_VERIFY((box = shownConfirmation(f.pane)));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), title);
        QCOMPARE(box->informativeText(), message);
        QStringList buttons = buttonTexts(*box);
        // Button order differs between platform styles, so the texts are compared sorted. Cancel
        // comes first in either case, since "Ca" sorts before the "Cl" of both destructive labels.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), destructive}));
        if (request == QLatin1String("clearAllContent"))
            QVERIFY(!saveRendering(*box, QStringLiteral("storage-confirmation")).isEmpty());

        buttonWithText(*box, confirm ? destructive : QStringLiteral("Cancel"))->click();

        // A confirmed deletion goes on after the click returns, so the end of the busy state and
        // the recorded calls are both awaited. In a cancelled row the first wait ends at once.
        QTRY_VERIFY(!f.model.isBusy());
        QTRY_COMPARE(f.deletion.calls(), calls);
        QVERIFY(!shownConfirmation(f.pane));
        QVERIFY(!f.model.isShowingClearConfirmation());
        // Cancelling has to drop the pending action as well as lower the flag, so that no earlier
        // request is left for a later confirmation to act on.
        if (!confirm)
            QVERIFY(!f.model.pendingClearAction());
    }

    // Escape must count as Cancel: the box closes, the flag in the model is lowered and no
    // deletion is recorded.
    void escapeClosesTheConfirmation()
    {
        PaneFixture f;
        QVERIFY(f.show());
        f.click(QStringLiteral("clearAllContent"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = shownConfirmation(f.pane)));

        QTest::keyClick(box, Qt::Key_Escape);

        QTRY_VERIFY(!shownConfirmation(f.pane));
        QVERIFY(!f.model.isShowingClearConfirmation());
        QCOMPARE(f.deletion.calls(), QStringList());
    }

    void busyWhileTheClearRuns()
    {
        PaneFixture f;
        QVERIFY(f.show());
        // Holds the deletion until the gate is released, so that the busy state lasts long enough
        // to be examined. It has to be set before the confirmation is accepted.
        f.deletion.blocks = true;
        QVERIFY(!f.busyShows());
        f.click(QStringLiteral("clearByScope"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = shownConfirmation(f.pane)));
        buttonWithText(*box, QStringLiteral("Clear by Scope"))->click();

        // Checked without waiting, since the model turns busy and the bar appears within the click
        // itself.
        QVERIFY(f.model.isBusy());
        QVERIFY(f.busyShows());
        // The buttons stay usable; the model refuses a second clear.
        QVERIFY(f.pane.findChild<QPushButton*>(QStringLiteral("clearByScope"))->isEnabled());
        QVERIFY(f.pane.findChild<QPushButton*>(QStringLiteral("clearAllContent"))->isEnabled());
        f.click(QStringLiteral("clearAllContent"));
        QVERIFY(!shownConfirmation(f.pane));
        QVERIFY(!saveRendering(f.pane, QStringLiteral("storage-busy")).isEmpty());

        // Lets the held deletion finish. The recorded calls then hold just the one entry of the
        // first clear, which shows that the click made in the meantime was refused and not queued.
        f.deletion.gate.release();
        QTRY_VERIFY(!f.busyShows());
        QCOMPARE(f.message(), QStringLiteral("Cleared eligible storage items."));
        QCOMPARE(f.deletion.calls(), QStringList{QStringLiteral("clearHistory(keepPinned)")});
    }

    void syncRow_data()
    {
        QTest::addColumn<StorageSyncPresentation>("sync");
        QTest::newRow("hidden") << StorageSyncPresentation::Hidden;
        QTest::newRow("coming soon") << StorageSyncPresentation::ComingSoon;
    }

    void syncRow()
    {
        QFETCH(StorageSyncPresentation, sync);
        PaneFixture f(sync);
        QVERIFY(f.show());

        const auto* row = f.pane.findChild<QWidget*>(QStringLiteral("syncRow"));
        const bool comingSoon = sync == StorageSyncPresentation::ComingSoon;
        // A hidden row is absent from the widget tree, not merely invisible, so the lookup gives
        // null. The row may therefore be used only in the coming soon branch.
        QCOMPARE(row != nullptr, comingSoon);
        const QStringList texts = visibleTexts(f.pane);
        if (comingSoon) {
            QCOMPARE(row->accessibleName(), QStringLiteral("Sync coming soon"));
            QVERIFY(texts.indexOf(QStringLiteral("Sync")) < texts.indexOf(QStringLiteral("Auto clear")));
            QVERIFY(texts.contains(QStringLiteral("Coming soon")));
            const QLabel* autoClear = nullptr;
            for (const QLabel* label : f.pane.findChildren<QLabel*>()) {
                if (label->text() == QLatin1String("Auto clear"))
                    autoClear = label;
            }
            // Both positions are mapped into the pane, because widgets with different parents have
            // no common coordinates otherwise. The smaller y is the one higher up.
            QVERIFY(row->mapTo(&f.pane, QPoint()).y() < autoClear->mapTo(&f.pane, QPoint()).y());
        } else {
            QVERIFY(!texts.contains(QStringLiteral("Sync")));
        }
        QCOMPARE(cutTexts(f.pane), QStringList());
        QVERIFY(
            !saveRendering(f.pane, comingSoon ? QStringLiteral("storage-sync") : QStringLiteral("storage")).isEmpty());
    }
};

QTEST_MAIN(TestStorageSettingsPane)
#include "TestStorageSettingsPane.moc"
