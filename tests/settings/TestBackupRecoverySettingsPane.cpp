/*
 * Checks the backup pane against the real backup model, with a fake service that lists archives,
 * records calls and can hold a backup midway. Selection, enabling, confirmation dialogs and
 * messages are followed in both directions between pane and model. Work finishes asynchronously,
 * so tests call settleBackups, or retry with QTRY, before reading results. Showing the pane starts
 * a refresh, and PaneFixture::show waits for it, which is why tests call it before using rows or
 * ids. Calls are compared after takeCalls has emptied the record, so that earlier refreshes don't
 * blur the result.
 */
#include "PaneTesting.h"

#include "settings/BackupRecoverySettingsPane.h"
#include "style/Palette.h"
#include "support/FullDisk.h"
#include "support/SettingsViewFixture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>

#include <algorithm>

using namespace tovarine;
using namespace tovarine::test;

namespace {

const QSize kTallPaneSize(604, 760);

// Both texts and sizes of a row depend on these fields, so they are set here instead of being left
// to the base item. The allocated size is not touched; a test that wants the on-disk form sets it
// itself.
BackupListItem archive(int day, BackupKind kind, BackupStorageStrategy strategy,
                       BackupValidationStatus status = BackupValidationStatus::Valid)
{
    BackupListItem item = backupItem(day);
    item.kind = kind;
    item.storageStrategy = strategy;
    item.validationStatus = status;
    item.sizeBytes = 2'400'000;
    return item;
}

/// The pane over the fixture's backup model, showing its three archives.
struct PaneFixture {
    PaneFixture()
        : pane(f.backup, f.reveal.action())
    {
    }

    bool show()
    {
        // The exposure result is kept while the refresh started by showing settles, so a caller
        // that verifies the return value can go on to use the rows.
        const bool shown = showAt(pane, kTallPaneSize);
        f.settleBackups();
        return shown;
    }
    /// Lists `archives` as the service's and waits until the pane shows them.
    void list(const QList<BackupListItem>& archives)
    {
        // Must be set before the refresh, which is what reads it.
        f.backupService->listed = archives;
        f.backup.refresh();
        f.settleBackups();
    }
    QListWidget* list() const { return pane.findChild<QListWidget*>(QStringLiteral("backups")); }
    // The index must be that of an existing row: QListWidget gives a null item for others, and
    // callers use the result unchecked.
    QWidget* row(int index) const { return list()->itemWidget(list()->item(index)); }
    QAbstractButton* button(const QString& name) const { return pane.findChild<QAbstractButton*>(name); }
    QString message() const
    {
        const auto* line = pane.findChild<QLabel*>(QStringLiteral("message"));
        return line->isVisibleTo(&pane) ? line->text() : QString();
    }
    QSet<QUuid> ids(std::initializer_list<int> indexes) const
    {
        QSet<QUuid> result;
        // Indexes follow the model's order and must lie within its list, so the archives have to
        // be loaded before this is called.
        for (int index : indexes)
            result.insert(f.backup.backups()[index].id);
        return result;
    }
    QMessageBox* confirmation() const { return shownConfirmation(pane); }

    // Declared before the pane, which is built from the model in it and must be destroyed before
    // it.
    SettingsViewFixture f;
    BackupRecoverySettingsPane pane;
};

/// The contrast ratio of two opaque colours (WCAG's formula).
qreal contrastRatio(const QColor& first, const QColor& second)
{
    // Each channel is made linear before weighting, since stored colour values aren't proportional
    // to light. Middle grey, 0.5, becomes about 0.214, and as the weights add up to 1 that is also
    // its luminance.
    const auto luminance = [](const QColor& color) {
        const auto channel = [](qreal value) {
            return value <= 0.04045 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const qreal a = luminance(first);
    const qreal b = luminance(second);
    // Larger over smaller makes the order of the arguments irrelevant. White on black gives 1.05 /
    // 0.05 = 21, equal colours give 1, and middle grey on white gives 1.05 / 0.264, about 3.98,
    // which would miss the 4.5 asked for below.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

// The data tables carry these types as columns, which needs them known to the meta-type system.
// The macro has to stand at global scope, hence after the namespace and with qualified names.
Q_DECLARE_METATYPE(tovarine::BackupListItem)
Q_DECLARE_METATYPE(tovarine::PaletteColor)

class TestBackupRecoverySettingsPane final : public QObject {
    Q_OBJECT

    // Reports are named by the second and other programs of the suite write and
    // remove theirs at the same time: this program's go to a folder of its own.
    QTemporaryDir m_runtime;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Set before a test builds a model, so that each report lands in the temporary folder,
        // which goes away with the test object.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void emptyTableAndDisabledActions()
    {
        PaneFixture p;
        // Emptied before showing, so that the pane's first refresh already finds nothing.
        p.f.backupService->listed = {};
        QVERIFY(p.show());

        QCOMPARE(p.pane.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("emptyState"));
        const QStringList texts = visibleTexts(p.pane);
        QVERIFY(texts.contains(QStringLiteral("No backups yet")));
        QVERIFY(texts.contains(QStringLiteral("Use Backup Now to create the first local backup.")));
        QCOMPARE(p.pane.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("(0)"));
        // These three act on a selection, which an empty list can't offer. Diagnostics and Backup
        // Now need none and stay enabled.
        for (const char* name : {"showInFileManager", "restore", "deleteSelected"})
            QVERIFY2(!p.button(QLatin1String(name))->isEnabled(), name);
        QVERIFY(p.button(QStringLiteral("diagnostics"))->isEnabled());
        QVERIFY(p.button(QStringLiteral("backupNow"))->isEnabled());
        QVERIFY(!p.button(QStringLiteral("showReport"))->isVisibleTo(&p.pane));
        QCOMPARE(cutTexts(p.pane), QStringList());
        QVERIFY(!saveRendering(p.pane, QStringLiteral("backup-empty")).isEmpty());
    }

    void rowTexts_data()
    {
        QTest::addColumn<BackupListItem>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<PaletteColor>("colour");
        QTest::addColumn<bool>("onDisk");
        QTest::newRow("automatic clone") << archive(1, BackupKind::Automatic, BackupStorageStrategy::CloneBacked)
                                         << QStringLiteral("Automatic / Copy-on-write optimized")
                                         << PaletteColor::Orange << false;
        QTest::newRow("manual copy") << archive(1, BackupKind::Manual, BackupStorageStrategy::FallbackCopied)
                                     << QStringLiteral("Manual / Copied") << PaletteColor::Orange << false;
        BackupListItem measured = archive(1, BackupKind::PreRestoreSafety, BackupStorageStrategy::Unknown);
        // An allocated size is what makes the size text end in "on disk"; the other table rows
        // expect no such ending.
        measured.allocatedSizeBytes = 1'200'000;
        QTest::newRow("measured on disk")
            << measured << QStringLiteral("Safety / Standard") << PaletteColor::Orange << true;
        // Same kind and strategy as the first table row, so the differing caption and colour come
        // from the validation status alone, which takes precedence over both.
        QTest::newRow("damaged") << archive(1, BackupKind::Automatic, BackupStorageStrategy::CloneBacked,
                                            BackupValidationStatus::Unreadable)
                                 << QStringLiteral("Needs attention") << PaletteColor::Red << false;
    }

    void rowTexts()
    {
        QFETCH(BackupListItem, item);
        QFETCH(QString, caption);
        QFETCH(PaletteColor, colour);
        QFETCH(bool, onDisk);
        PaneFixture p;
        QVERIFY(p.show());
        p.list({item});

        QWidget* row = p.row(0);
        const auto* captionLabel = row->findChild<QLabel*>(QStringLiteral("caption"));
        QCOMPARE(captionLabel->text(), caption);
        QCOMPARE(captionLabel->palette().color(captionLabel->foregroundRole()), paletteColor(colour, p.pane.palette()));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("date"))->text(),
                 BackupRecoverySettingsPane::dateText(item.createdAt.toDateTime()));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("version"))->text(), item.appVersion);
        const QString size = row->findChild<QLabel*>(QStringLiteral("size"))->text();
        QCOMPARE(size, item.formattedSize());
        // The previous line compares the label with the model's own formatting; this one checks
        // the ending on its own, so a wrong formatter can't agree with itself.
        QCOMPARE(size.endsWith(QStringLiteral(" on disk")), onDisk);
        auto* remove = row->findChild<QToolButton*>(QStringLiteral("deleteBackup"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Delete backup"));
        QCOMPARE(remove->accessibleName(), QStringLiteral("Delete backup"));
        QCOMPARE(cutTexts(*row), QStringList());
    }

    void datesInTheMediumForm()
    {
        const QDateTime evening(QDate(2026, 2, 25), QTime(18, 5));
        // The locale is passed in, so the result doesn't depend on the machine's settings.
        QCOMPARE(BackupRecoverySettingsPane::dateText(evening, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("Feb 25, 2026 6:05 PM"));
        const QString german =
            BackupRecoverySettingsPane::dateText(evening, QLocale(QLocale::German, QLocale::Germany));
        QVERIFY2(german.contains(QStringLiteral("2026")) && german.contains(QStringLiteral("18:05")),
                 qPrintable(german));
        // That day is a Wednesday, so the long date form would contain the weekday's German name.
        // Its absence shows that the medium form was used.
        QVERIFY2(!german.contains(QStringLiteral("Mittwoch")), qPrintable(german));
    }

    void enablingFollowsTheSelection_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("any");
        QTest::newRow("none") << QList<int>{} << false << false;
        QTest::newRow("one") << QList<int>{1} << true << true;
        QTest::newRow("several") << QList<int>{0, 2} << false << true;
    }

    void enablingFollowsTheSelection()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, single);
        QFETCH(bool, any);
        PaneFixture p;
        QVERIFY(p.show());

        // Picked in the list, the selection reaches the model.
        for (int index : selected)
            p.list()->item(index)->setSelected(true);
        QSet<QUuid> expected;
        // Looks up ids by list index, so the comparison also requires the list to show the
        // archives in the model's order.
        for (int index : selected)
            expected.insert(p.f.backup.backups()[index].id);
        QCOMPARE(p.f.backup.selectedBackupIDs(), expected);

        // Revealing and restoring take exactly one archive, while deleting takes one or more: with
        // rows 0 and 2 picked, only the delete button of these three is enabled.
        QCOMPARE(p.button(QStringLiteral("showInFileManager"))->isEnabled(), single);
        QCOMPARE(p.button(QStringLiteral("restore"))->isEnabled(), single);
        QCOMPARE(p.button(QStringLiteral("deleteSelected"))->isEnabled(), any);
        QVERIFY(p.button(QStringLiteral("diagnostics"))->isEnabled());
    }

    void modelSelectionShowsInTheList()
    {
        PaneFixture p;
        QVERIFY(p.show());
        // The reverse of enablingFollowsTheSelection: set in the model, the selection has to
        // appear in the list without a click.
        p.f.backup.setSelectedBackupIDs(p.ids({0, 2}));

        QCOMPARE(p.list()->selectedItems().size(), 2);
        QVERIFY(p.list()->item(0)->isSelected());
        QVERIFY(!p.list()->item(1)->isSelected());
        QVERIFY(p.list()->item(2)->isSelected());

        // Selected rows read on the highlight; the others keep their own colours.
        const QColor highlight = p.list()->palette().color(QPalette::Highlight);
        for (int index : {0, 2}) {
            for (const QLabel* label : p.row(index)->findChildren<QLabel*>()) {
                const QColor text = label->palette().color(QPalette::WindowText);
                // 4.5 is the WCAG minimum for text of normal size. The check covers each label in
                // the row, as one that kept its resting colour could vanish into the highlight.
                QVERIFY2(contrastRatio(text, highlight) >= 4.5, qPrintable(label->text()));
            }
        }
        const auto* resting = p.row(1)->findChild<QLabel*>(QStringLiteral("caption"));
        QCOMPARE(resting->palette().color(QPalette::WindowText), paletteColor(PaletteColor::Orange, p.pane.palette()));
        QVERIFY(!saveRendering(p.pane, QStringLiteral("backup-selected-rows")).isEmpty());

        p.f.backup.setSelectedBackupIDs({});
        // Row 0 was recoloured while selected, so this shows that deselecting brings the orange
        // back.
        const auto* caption = p.row(0)->findChild<QLabel*>(QStringLiteral("caption"));
        QCOMPARE(caption->palette().color(QPalette::WindowText), paletteColor(PaletteColor::Orange, p.pane.palette()));
    }

    void busyDisablesOnlyBackupNow()
    {
        PaneFixture p;
        QVERIFY(p.show());
        // One archive is selected because reveal and restore would be disabled otherwise, whether
        // or not a backup is running.
        p.f.backup.setSelectedBackupIDs(p.ids({1}));
        // Keeps the coming backup unfinished until release, which gives the test a stable busy
        // state to look at.
        p.f.backupService->holding = true;
        QVERIFY(!p.pane.findChild<QProgressBar*>(QStringLiteral("busy"))->isVisibleTo(&p.pane));

        p.button(QStringLiteral("backupNow"))->click();

        // Waits until the backup has reached the service, so the checks below see one that is
        // really under way.
        QTRY_VERIFY(p.f.backupService->wasCalled(QStringLiteral("create manual")));
        QVERIFY(p.f.backup.isBusy());
        QVERIFY(!p.button(QStringLiteral("backupNow"))->isEnabled());
        QVERIFY(p.pane.findChild<QProgressBar*>(QStringLiteral("busy"))->isVisibleTo(&p.pane));
        for (const char* name : {"showInFileManager", "restore", "deleteSelected", "diagnostics"})
            QVERIFY2(p.button(QLatin1String(name))->isEnabled(), name);
        QVERIFY(p.pane.findChild<QCheckBox*>()->isEnabled());
        QVERIFY(!saveRendering(p.pane, QStringLiteral("backup-busy")).isEmpty());

        // Asked for while the backup runs, the reveal and the restore follow it.
        p.button(QStringLiteral("showInFileManager"))->click();
        p.button(QStringLiteral("restore"))->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = p.confirmation()));
        buttonWithText(*box, QStringLiteral("Restore Backup"))->click();
        QTRY_VERIFY(!p.confirmation());
        // The confirmation has already been used up, yet neither the reveal nor the restore has
        // happened: both are queued behind the held backup.
        QVERIFY(!p.f.backup.pendingAction());
        QVERIFY(p.f.reveal.paths.isEmpty());
        QVERIFY(!p.f.backupService->wasCalled(QStringLiteral("restore")));

        // Release has to come first, since the queued reveal and restore can run only once the
        // held backup ends. Settling then lets them finish before the results are read.
        p.f.backupService->release();
        p.f.settleBackups();
        QVERIFY(p.button(QStringLiteral("backupNow"))->isEnabled());
        QVERIFY(!p.pane.findChild<QProgressBar*>(QStringLiteral("busy"))->isVisibleTo(&p.pane));
        QCOMPARE(p.f.reveal.paths.size(), 1);
        QVERIFY(p.f.backupService->wasCalled(QStringLiteral("restore")));
        QCOMPARE(p.message(), QStringLiteral("Backup restored."));
    }

    void rowDeleteReplacesTheSelection()
    {
        PaneFixture p;
        QVERIFY(p.show());
        p.f.backup.setSelectedBackupIDs(p.ids({0, 1}));
        // Read before the click, while index 2 is known to name this archive.
        const QUuid third = p.f.backup.backups()[2].id;

        p.row(2)->findChild<QToolButton*>(QStringLiteral("deleteBackup"))->click();

        QCOMPARE(p.f.backup.selectedBackupIDs(), QSet<QUuid>{third});
        QCOMPARE(p.list()->selectedItems().size(), 1);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = p.confirmation()));
        QCOMPARE(box->text(), QStringLiteral("Delete Selected Backups?"));
        buttonWithText(*box, QStringLiteral("Delete Selected"))->click();
        p.f.settleBackups();
        // The number is how many archives were deleted. Had the row's button added to the
        // selection of two instead of replacing it, three would have gone.
        QVERIFY(p.f.backupService->wasCalled(QStringLiteral("delete 1")));
        QCOMPARE(p.message(), QStringLiteral("Deleted selected backups."));
    }

    void confirmations_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("call");
        // The button texts are listed in sorted order, because the test sorts what it finds.
        // "Cancel" comes first in each row, so the last entry is the confirming button where there
        // is one.
        QTest::newRow("restore")
            << QStringLiteral("restore") << QStringLiteral("Restore Backup?")
            << QStringLiteral("This will replace current local Tovarine data with the selected backup after creating "
                              "a safety backup.")
            << QStringList{QStringLiteral("Cancel"), QStringLiteral("Restore Backup")} << QStringLiteral("restore");
        QTest::newRow("delete selected")
            << QStringLiteral("deleteSelected") << QStringLiteral("Delete Selected Backups?")
            << QStringLiteral(
                   "This will delete the selected local backup archives. Clipboard contents are not shown here.")
            << QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete Selected")} << QStringLiteral("delete 1");
        // The dialog can be asked for without an action behind it. It then shows general texts and
        // offers nothing but Cancel.
        QTest::newRow("nothing pending") << QString() << QStringLiteral("Confirm Backup Action")
                                         << QStringLiteral("This action changes local backup files.")
                                         << QStringList{QStringLiteral("Cancel")} << QString();
    }

    void confirmations()
    {
        QFETCH(QString, request);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        QFETCH(QString, call);
        // Confirmed, then the same question cancelled: only the confirmed one acts.
        for (const bool confirm : {false, true}) {
            PaneFixture p;
            QVERIFY(p.show());
            p.f.backup.setSelectedBackupIDs(p.ids({1}));
            // No button leads to this state, so the model is told directly to show the dialog.
            if (request.isEmpty())
                p.f.backup.setShowingConfirmation(true);
            else
                p.button(request)->click();

            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = p.confirmation()));
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->text(), title);
            QCOMPARE(box->informativeText(), message);
            QStringList shown = buttonTexts(*box);
            // The order of dialog buttons differs between platforms and styles, so only the set of
            // texts is compared.
            shown.sort();
            QCOMPARE(shown, buttons);
            // Empties the record, so the calls taken later are those that the dialog's button
            // caused.
            p.f.backupService->takeCalls();
            // False on both passes when Cancel is the only button, so that case is cancelled twice
            // and must never reach the service.
            const bool destructive = confirm && buttons.size() > 1;
            buttonWithText(*box, destructive ? buttons.last() : QStringLiteral("Cancel"))->click();

            QTRY_VERIFY(!p.confirmation());
            p.f.settleBackups();
            QVERIFY(!p.f.backup.isShowingConfirmation());
            const QStringList calls = p.f.backupService->takeCalls();
            // An empty expected call counts as not made. For "nothing pending" both sides are then
            // false; for the others the call must appear exactly when the action was confirmed.
            QCOMPARE(!call.isEmpty() && calls.contains(call), destructive);
            if (!destructive)
                QVERIFY(!p.f.backup.pendingAction());
        }
    }

    void escapeClosesTheConfirmation()
    {
        PaneFixture p;
        QVERIFY(p.show());
        p.f.backup.setSelectedBackupIDs(p.ids({1}));
        p.button(QStringLiteral("restore"))->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = p.confirmation()));

        // QMessageBox treats Escape as a click on its Cancel button, so the model has to end up as
        // after a cancel: no dialog flag and no pending action left to run later.
        QTest::keyClick(box, Qt::Key_Escape);

        QTRY_VERIFY(!p.confirmation());
        QVERIFY(!p.f.backup.isShowingConfirmation());
        QVERIFY(!p.f.backup.pendingAction());
    }

    void revealsExactlyTheFile()
    {
        PaneFixture p;
        QVERIFY(p.show());
        QVERIFY(!p.button(QStringLiteral("showReport"))->isVisibleTo(&p.pane));
        const QUuid second = p.f.backup.backups()[1].id;
        p.f.backup.setSelectedBackupIDs({second});

        p.button(QStringLiteral("showInFileManager"))->click();
        // Comparing the whole list, not just its last entry, shows that one click reveals one path
        // and that it belongs to the selected archive.
        QTRY_COMPARE(p.f.reveal.paths,
                     QStringList{QStringLiteral("/backups/") + second.toString(QUuid::WithoutBraces)});

        // The report button stays hidden until a report exists, so diagnostics must run before it
        // can be checked or clicked.
        p.button(QStringLiteral("diagnostics"))->click();
        QTRY_COMPARE(p.message(), QStringLiteral("Diagnostics report generated."));
        QToolButton* report = p.pane.findChild<QToolButton*>(QStringLiteral("showReport"));
        QVERIFY(report->isVisibleTo(&p.pane));
        QCOMPARE(report->toolTip(), QStringLiteral("Show diagnostics report in file manager"));
        QCOMPARE(report->accessibleName(), QStringLiteral("Show diagnostics report in file manager"));
        report->click();
        QCOMPARE(p.f.reveal.paths.size(), 2);
        QCOMPARE(p.f.reveal.paths.last(), p.f.backup.diagnosticsReportURL()->toLocalFile());
        // Diagnostics wrote a real file, which is removed once its path has been compared.
        QFile::remove(p.f.reveal.paths.last());
    }

    void headingCountsEveryKind()
    {
        // The heading reads "Automatic Backups" yet counts manual and safety archives too.
        PaneFixture p;
        QVERIFY(p.show());
        // One archive has a missing store, so a damaged one must be counted as well. The list
        // replaces the three archives loaded by show, which makes 4 a number the default couldn't
        // give.
        p.list({archive(3, BackupKind::Automatic, BackupStorageStrategy::CloneBacked),
                archive(2, BackupKind::Manual, BackupStorageStrategy::CopyOnly),
                archive(1, BackupKind::PreRestoreSafety, BackupStorageStrategy::Unknown),
                archive(0, BackupKind::Manual, BackupStorageStrategy::CopyOnly, BackupValidationStatus::MissingStore)});

        QCOMPARE(p.pane.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("(4)"));
        QCOMPARE(p.list()->count(), 4);
        QVERIFY(visibleTexts(p.pane).contains(QStringLiteral("Automatic Backups")));
        // Each row is retried until its layout leaves no text cut; on failure the cut texts are
        // printed, joined by a bar.
        for (int index = 0; index < p.list()->count(); ++index)
            QTRY_VERIFY2(cutTexts(*p.row(index)).isEmpty(), qPrintable(cutTexts(*p.row(index)).join(QLatin1Char('|'))));
        QVERIFY(!saveRendering(p.pane, QStringLiteral("backup-archives")).isEmpty());
    }

    void refusedAutoBackupShowsUnticked()
    {
        PaneFixture p;
        QVERIFY(p.show());
        p.f.backupService->destination = BackupDestinationValidationStatus::NotWritable;
        auto* box = p.pane.findChild<QCheckBox*>(QStringLiteral("autoBackup"));
        QVERIFY(!box->isChecked());

        // The click ticks the box by itself at once. The refusal comes only after the destination
        // has been checked, so the box must be read after settling.
        box->click();
        p.f.settleBackups();

        QVERIFY(!p.f.backup.isAutoBackupEnabled());
        QVERIFY(!box->isChecked());
        QCOMPARE(p.message(),
                 QStringLiteral("Backup storage needs attention before automatic backups can be enabled."));
        const auto* failure = p.pane.findChild<QWidget*>(QStringLiteral("failure"));
        QVERIFY(failure->isVisibleTo(&p.pane));
        QCOMPARE(failure->accessibleName(), *p.f.backup.backupFailureMessage());
        QCOMPARE(cutTexts(p.pane), QStringList());
        QVERIFY(!saveRendering(p.pane, QStringLiteral("backup-needs-attention")).isEmpty());

        // The same click now succeeds, which shows that the earlier refusal leaves nothing behind
        // that blocks a later try.
        p.f.backupService->destination = BackupDestinationValidationStatus::Success;
        box->click();
        p.f.settleBackups();
        QVERIFY(box->isChecked());
    }

    void refusedSwitchShowsTheStoredState_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("saveFails");
        // The name gives the attempted switch and the first column the state before it, so "on"
        // starts from false and "off" from true.
        QTest::newRow("on, while a backup runs") << false << false;
        QTest::newRow("off, while a backup runs") << true << false;
        QTest::newRow("on, the save fails") << false << true;
        QTest::newRow("off, the save fails") << true << true;
    }

    void refusedSwitchShowsTheStoredState()
    {
        // Neither refusal changes the preferences, so the model publishes none: only the
        // pane's own read after the click puts the switch back.
        QFETCH(bool, stored);
        QFETCH(bool, saveFails);
        PaneFixture p;
        QVERIFY(p.show());
        // Switching on checks the folder on the worker first.
        p.f.backup.setAutoBackupEnabled(stored);
        p.f.settleBackups();
        auto* box = p.pane.findChild<QCheckBox*>(QStringLiteral("autoBackup"));
        QCOMPARE(box->isChecked(), stored);

        // Recorded right after each click, without settling. If the pane didn't put the box back,
        // starting from false would give true, then false: the end state would look right and only
        // this list, expected to be false twice, would tell.
        QList<bool> shown;
        const auto clickTwice = [&] {
            for (int click = 0; click < 2; ++click) {
                box->click();
                shown.append(box->isChecked());
            }
        };
        if (saveFails) {
            // The disk counts as full for as long as this object lives, so the settling below has
            // to stay inside the block.
            const FullDisk full;
            clickTwice();
            // A switch-on saves after its folder check, which must meet the full disk too.
            p.f.settleBackups();
            QVERIFY(p.f.backup.message().has_value());
        } else {
            // Holding must be switched on before the click. The backup then stays busy through
            // both clicks on the switch, and is released only afterwards.
            p.f.backupService->holding = true;
            p.button(QStringLiteral("backupNow"))->click();
            QVERIFY(p.f.backup.isBusy());
            clickTwice();
            p.f.backupService->release();
        }
        p.f.settleBackups();

        QCOMPARE(shown, QList<bool>({stored, stored}));
        QCOMPARE(box->isChecked(), stored);
        QCOMPARE(p.f.backup.isAutoBackupEnabled(), stored);
        // Read again from the stored preferences, since box and model could agree with each other
        // while a wrong value had been saved.
        QCOMPARE(p.f.backupPreferences->loadBackupPreferences().isAutoBackupEnabled, stored);
    }

    void eachShowRefreshesOnce()
    {
        PaneFixture p;
        // Taking the calls also clears them, so each count covers only what happened since the one
        // before: nothing on building the pane, then one listing per show.
        QCOMPARE(p.f.backupService->takeCalls().count(QStringLiteral("list")), 0);
        QVERIFY(p.show());
        QCOMPARE(p.f.backupService->takeCalls().count(QStringLiteral("list")), 1);
        p.pane.hide();
        p.pane.show();
        // The pane is shown directly here, not through the fixture's show, so the refresh has to
        // be waited for explicitly.
        p.f.settleBackups();
        QCOMPARE(p.f.backupService->takeCalls().count(QStringLiteral("list")), 1);
    }
};

QTEST_MAIN(TestBackupRecoverySettingsPane)
#include "TestBackupRecoverySettingsPane.moc"
