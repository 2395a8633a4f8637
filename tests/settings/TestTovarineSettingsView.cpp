/*
 * Tests the settings window as a whole: a sidebar of sections beside a scrolling detail area with
 * the pane of the selected section. The selection lives in the settings model; row clicks and
 * arrow keys change it there, and the view follows by moving the highlight and building a new
 * pane. Feedback is the exception, a row that asks for a mail and leaves selection and pane alone.
 * The fixture settles the backup work after showing or switching, before results are read. Further
 * tests measure whether texts and buttons fit into the window.
 */
#include "PaneTesting.h"

#include "settings/SettingsSidebar.h"
#include "settings/TovarineSettingsView.h"
#include "style/SymbolIcons.h"
#include "support/SettingsViewFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// The size the view is expected to take on its own. The tests compare against it and do not set
// it, apart from the width in aTallPaneScrolls.
const QSize kViewSize(820, 520);

/// The view over the fixture's models, in a plain window.
struct ViewFixture {
    // The selection is set before the view is made, so the view starts on that section without a
    // switch. An empty optional starts it with nothing selected.
    explicit ViewFixture(std::optional<SettingsSection> selected = SettingsSection::General)
    {
        f.settings.setSelectedSection(selected);
        view = std::make_unique<TovarineSettingsView>(f.settings, f.environment());
    }

    // Settles the backups even if the window was not exposed in time; the result of the wait is
    // left to the caller to verify.
    bool show()
    {
        view->show();
        const bool shown = QTest::qWaitForWindowExposed(view.get());
        f.settleBackups();
        return shown;
    }
    // Collects every highlighted row instead of stopping at the first, so comparing with a list of
    // one also catches two rows lit at once.
    QList<SettingsSection> highlighted() const
    {
        QList<SettingsSection> sections;
        for (const SettingsSidebarRow* row : view->sidebar()->rows()) {
            if (row->isSelected())
                sections.append(row->section());
        }
        return sections;
    }
    SettingsSidebarRow* row(SettingsSection section) const
    {
        for (SettingsSidebarRow* row : view->sidebar()->rows()) {
            if (row->section() == section)
                return row;
        }
        return nullptr;
    }
    // Switches through the model without touching the sidebar, then settles the backup work so
    // that the new pane can be read.
    void select(SettingsSection section)
    {
        f.settings.selectSection(section);
        f.settleBackups();
    }

    // Declared before the view and so destroyed after it, because the view is built on the models
    // in here.
    SettingsViewFixture f;
    std::unique_ptr<TovarineSettingsView> view;
};

/// Where `widget` can be seen without scrolling the window's detail area: the viewport
/// of the innermost scrolling area around it inside `pane`, else `outer`.
QWidget* visibleAreaOf(QWidget& widget, QWidget& pane, QWidget& outer)
{
    // Walks upwards and stops at the pane, so the detail area around the pane is not taken by
    // mistake. The content of a scrolling area sits in its viewport, and the viewport's parent is
    // the area itself; that pairing is what the condition looks for. The first match is the
    // innermost.
    for (QWidget* parent = widget.parentWidget(); parent && parent != &pane; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
            scroll && scroll->viewport() == parent)
            return parent;
    }
    return &outer;
}

/// The visible buttons of the window's pane that do not show whole without scrolling
/// the window's detail area; only those in a list or card that scrolls on its own may
/// lie past its edge, and then wholly.
QStringList buttonsOutOfView(TovarineSettingsView& view)
{
    QStringList out;
    auto* detail = view.findChild<QScrollArea*>(QStringLiteral("detail"));
    QWidget& pane = *view.pane();
    for (QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
        // Buttons the pane itself hides are skipped, while those merely scrolled away still count
        // as visible here and are measured.
        if (!button->isVisibleTo(&pane))
            continue;
        QWidget* area = visibleAreaOf(*button, pane, *detail->viewport());
        // The button's rectangle in the area's own coordinates. mapTo needs the area to be an
        // ancestor of the button: an inner viewport was found by walking up from it, and the
        // detail viewport holds the pane.
        const QRect shown(button->mapTo(area, QPoint(0, 0)), button->size());
        // In the detail viewport a button must lie fully inside; in an inner list it may also be
        // scrolled away completely. With a list 100 high and a button 20 high that fits its width,
        // y 70 and y 110 pass, while y 90 crosses the edge and is reported.
        const bool whole = area == detail->viewport() ? area->rect().contains(shown)
                                                      : area->rect().contains(shown) || !area->rect().intersects(shown);
        if (!whole)
            out.append(button->text() + button->accessibleName());
    }
    return out;
}

/// The pane class each section shows.
const char* paneClass(SettingsSection section)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a section is added.
    switch (section) {
    case SettingsSection::General:
        return "tovarine::GeneralSettingsPane";
    case SettingsSection::KeyboardShortcut:
        return "tovarine::KeyboardShortcutSettingsPane";
    case SettingsSection::TextExpansion:
        return "tovarine::TextExpansionSettingsPane";
    case SettingsSection::Permissions:
        return "tovarine::PermissionsSettingsPane";
    case SettingsSection::AppExclusions:
        return "tovarine::AppExclusionsSettingsPane";
    case SettingsSection::Storage:
        return "tovarine::StorageSettingsPane";
    case SettingsSection::BackupRecovery:
        return "tovarine::BackupRecoverySettingsPane";
    case SettingsSection::About:
        return "tovarine::AboutSettingsPane";
    // Feedback has no pane of its own. The tests that compare class names skip it, so the plain
    // widget name below is only a fallback.
    case SettingsSection::Feedback:
        break;
    }
    return "QWidget";
}

} // namespace

// Both types are used as test data columns; the optional one can also express that nothing is
// selected.
Q_DECLARE_METATYPE(tovarine::SettingsSection)
Q_DECLARE_METATYPE(std::optional<tovarine::SettingsSection>)

class TestTovarineSettingsView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nineRowsInSidebarOrder()
    {
        ViewFixture v;
        QVERIFY(v.show());
        QCOMPARE(v.view->size(), kViewSize);
        QCOMPARE(v.view->sidebar()->width(), 215);

        const QList<SettingsSidebarRow*> rows = v.view->sidebar()->rows();
        QCOMPARE(rows.size(), 9);
        // The count was checked just before. Row and section are then compared at the same index,
        // which fixes the order as well as the content.
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const SettingsSection section = allSettingsSections()[index];
            SettingsSidebarRow* row = rows[index];
            QCOMPARE(row->section(), section);
            QCOMPARE(row->text(), title(section));
            QCOMPARE(row->accessibleName(), title(section));
            QVERIFY2(!symbolIcon(systemImage(section)).isNull(), qPrintable(systemImage(section)));
            // A row narrower than its size hint would not have room for its whole title.
            QVERIFY2(row->sizeHint().width() <= row->width(), qPrintable(row->text()));
            QCOMPARE(row->height(), 32);
            // QRect's bottom() is the last line inside the rectangle, one less than y plus height,
            // hence the extra 1. A row at y 0 with height 32 has bottom 31, and the next one at y
            // 35 gives 35 - 31 - 1 = 3.
            if (index > 0)
                QCOMPARE(row->y() - rows[index - 1]->geometry().bottom() - 1, 3);
        }
    }

    void highlightAndPaneFollowTheSelection_data()
    {
        QTest::addColumn<std::optional<SettingsSection>>("selected");
        QTest::addColumn<SettingsSection>("shown");
        // With nothing selected the window must fall back to General, in the pane as well as in
        // the highlight.
        QTest::newRow("none") << std::optional<SettingsSection>() << SettingsSection::General;
        for (SettingsSection section : allSettingsSections()) {
            if (section != SettingsSection::Feedback)
                QTest::newRow(qPrintable(rawValue(section))) << std::optional(section) << section;
        }
    }

    void highlightAndPaneFollowTheSelection()
    {
        QFETCH(std::optional<SettingsSection>, selected);
        QFETCH(SettingsSection, shown);
        ViewFixture v(selected);
        QVERIFY(v.show());

        QCOMPARE(v.highlighted(), QList<SettingsSection>{shown});
        QCOMPARE(v.view->shownSection(), shown);
        // The class name is read from the meta-object and includes the namespace, so the pane
        // types themselves need not be known here.
        QCOMPARE(v.view->pane()->metaObject()->className(), paneClass(shown));
        QVERIFY(v.view->pane()->isVisible());
        // Coming on screen, the sidebar writes the selection back, General for none.
        QCOMPARE(v.f.settings.selectedSection(), std::optional(shown));
    }

    void clickingARowShowsItsPane()
    {
        ViewFixture v;
        QVERIFY(v.show());
        // One window goes through all sections with a pane, so each click starts from whatever the
        // one before it left behind.
        for (SettingsSection section : allSettingsSections()) {
            if (section == SettingsSection::Feedback)
                continue;
            QTest::mouseClick(v.row(section), Qt::LeftButton);
            v.f.settleBackups();
            QCOMPARE(v.f.settings.selectedSection(), std::optional(section));
            QCOMPARE(v.highlighted(), QList<SettingsSection>{section});
            QCOMPARE(v.view->pane()->metaObject()->className(), paneClass(section));
        }
    }

    void feedbackRowOpensTheMailAndKeepsThePane()
    {
        ViewFixture v(SettingsSection::Storage);
        QVERIFY(v.show());
        // Kept for a pointer comparison at the end. A switch builds a new pane, so the same
        // pointer means that no switch took place.
        QWidget* pane = v.view->pane();

        QTest::mouseClick(v.row(SettingsSection::Feedback), Qt::LeftButton);

        QCOMPARE(v.f.feedback.requests, 1);
        QCOMPARE(v.f.settings.selectedSection(), std::optional(SettingsSection::Storage));
        QCOMPARE(v.highlighted(), QList<SettingsSection>{SettingsSection::Storage});
        QCOMPARE(v.view->pane(), pane);
    }

    // The start and end sections are equal where a key must not move the selection: up on General
    // does not wrap round to the end, and left and right do nothing. The last column counts the
    // feedback requests the key causes.
    void arrowKeysMoveBetweenSections_data()
    {
        QTest::addColumn<SettingsSection>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<SettingsSection>("end");
        QTest::addColumn<int>("mails");
        using S = SettingsSection;
        QTest::newRow("up on General") << S::General << int(Qt::Key_Up) << S::General << 0;
        QTest::newRow("down from General") << S::General << int(Qt::Key_Down) << S::KeyboardShortcut << 0;
        QTest::newRow("up from Storage") << S::Storage << int(Qt::Key_Up) << S::AppExclusions << 0;
        // Down from About asks for Feedback, which opens the mail and keeps About.
        QTest::newRow("down from About") << S::About << int(Qt::Key_Down) << S::About << 1;
        QTest::newRow("left") << S::Storage << int(Qt::Key_Left) << S::Storage << 0;
        QTest::newRow("right") << S::Storage << int(Qt::Key_Right) << S::Storage << 0;
    }

    void arrowKeysMoveBetweenSections()
    {
        QFETCH(SettingsSection, start);
        QFETCH(int, key);
        QFETCH(SettingsSection, end);
        QFETCH(int, mails);
        ViewFixture v(start);
        QVERIFY(v.show());
        QWidget* pane = v.view->pane();
        v.row(start)->setFocus();
        // A widget has focus only once its window is active, which takes a while after showing, so
        // this is awaited before the key is sent.
        QTRY_VERIFY(v.row(start)->hasFocus());

        QTest::keyClick(v.row(start), Qt::Key(key));
        v.f.settleBackups();

        QCOMPARE(v.f.settings.selectedSection(), std::optional(end));
        QCOMPARE(v.highlighted(), QList<SettingsSection>{end});
        QCOMPARE(v.view->shownSection(), end);
        QCOMPARE(v.f.feedback.requests, mails);
        // Without a change of section the pane must be the very same object, not a fresh one of
        // the same class. Left on Storage, for instance, keeps the Storage pane as it was.
        if (end == start)
            QCOMPARE(v.view->pane(), pane);
    }

    void arrowsStayInAFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("picker") << QStringLiteral("frequency");
        QTest::newRow("list") << QStringLiteral("backups");
    }

    // Arrow keys sent to a picker or list inside the pane belong to that control. The selected
    // section must stay the same, and no feedback mail may be requested.
    void arrowsStayInAFocusedControl()
    {
        QFETCH(QString, control);
        ViewFixture v(SettingsSection::BackupRecovery);
        QVERIFY(v.show());
        auto* focused = v.view->pane()->findChild<QWidget*>(control);
        // Stops here if the pane has no widget of that name, before the pointer is used.
        QVERIFY(focused);
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());

        QTest::keyClick(focused, Qt::Key_Down);
        QTest::keyClick(focused, Qt::Key_Up);
        v.f.settleBackups();

        QCOMPARE(v.f.settings.selectedSection(), std::optional(SettingsSection::BackupRecovery));
        QCOMPARE(v.view->shownSection(), SettingsSection::BackupRecovery);
        QCOMPARE(v.f.feedback.requests, 0);
    }

    // State held only in a pane's widgets does not outlive a switch: the acknowledgements opened
    // here are closed again after going to Storage and back.
    void aPaneIsBuiltAnewOnEverySwitch()
    {
        ViewFixture v(SettingsSection::About);
        QVERIFY(v.show());
        auto* acknowledgements = v.view->pane()->findChild<QPushButton*>(QStringLiteral("acknowledgements"));
        acknowledgements->click();
        QCOMPARE(acknowledgements->text(), QStringLiteral("Hide Acknowledgements"));

        v.select(SettingsSection::Storage);
        v.select(SettingsSection::About);

        // Looked up again, because the earlier pointer belongs to the pane that was replaced.
        acknowledgements = v.view->pane()->findChild<QPushButton*>(QStringLiteral("acknowledgements"));
        QCOMPARE(acknowledgements->text(), QStringLiteral("Show Acknowledgements"));
        QVERIFY(!v.view->pane()->findChild<QLabel*>(QStringLiteral("acknowledgementsMessage"))->isVisible());
    }

    void aboutReachesTheOpenerTheMailAndTheOnboarding_data()
    {
        QTest::addColumn<bool>("presenter");
        QTest::newRow("replay installed") << true;
        QTest::newRow("no replay yet") << false;
    }

    void aboutReachesTheOpenerTheMailAndTheOnboarding()
    {
        QFETCH(bool, presenter);
        ViewFixture v(SettingsSection::About);
        int replays = 0;
        // Without a presenter the button can still be clicked, and the click simply has no effect,
        // so the count stays 0.
        if (presenter)
            v.f.settings.setOnboardingReplayPresenter([&replays] { ++replays; });
        QVERIFY(v.show());
        // One pointer serves all three buttons, as none of them changes the section and so none
        // replaces the pane.
        QWidget* pane = v.view->pane();

        buttonWithText(*pane, QStringLiteral("Show Welcome Again"))->click();
        QCOMPARE(replays, presenter ? 1 : 0);
        buttonWithText(*pane, QStringLiteral("Feedback"))->click();
        QCOMPARE(v.f.feedback.requests, 1);
        buttonWithText(*pane, QStringLiteral("Website"))->click();
        QCOMPARE(v.f.urls.opened.size(), 1);
        QCOMPARE(v.f.urls.opened.first().scheme(), QStringLiteral("https"));
    }

    void appExclusionsAndBackupsUseTheInjectedActions()
    {
        ViewFixture v(SettingsSection::AppExclusions);
        QVERIFY(v.show());
        buttonWithText(*v.view->pane(), QStringLiteral("Add Application"))->click();
        QCOMPARE(v.f.chooser.questions, 1);

        v.select(SettingsSection::BackupRecovery);
        const QUuid first = v.f.backup.backups().first().id;
        // The button acts on the selected backups, so one is selected first. The expected path is
        // built from its id, written without braces.
        v.f.backup.setSelectedBackupIDs({first});
        buttonWithText(*v.view->pane(), QStringLiteral("Show in File Manager"))->click();
        // Looked up on the backup worker, so it arrives a little later.
        QTRY_COMPARE(v.f.reveal.paths, QStringList{QStringLiteral("/backups/") + first.toString(QUuid::WithoutBraces)});
    }

    void aTallPaneScrolls()
    {
        ViewFixture v(SettingsSection::BackupRecovery);
        // Shorter than its default, as at a larger font: the pane scrolls rather than squeezes.
        v.view->setFixedSize(kViewSize.width(), 400);
        QVERIFY(v.show());
        auto* detail = v.view->findChild<QScrollArea*>(QStringLiteral("detail"));
        // The pane keeps its height although the viewport is smaller, and the scroll bar gets a
        // range to cover the difference.
        QVERIFY(v.view->pane()->height() > detail->viewport()->height());
        QVERIFY(detail->verticalScrollBar()->maximum() > 0);
        // The pane is rendered instead of the view, so the picture also holds the part below the
        // viewport's edge.
        QVERIFY(!saveRendering(*v.view->pane(), QStringLiteral("settings-backupRecovery-whole")).isEmpty());
        QCOMPARE(cutTexts(*v.view->pane()), QStringList());
    }

    void rendering_data()
    {
        QTest::addColumn<SettingsSection>("section");
        for (SettingsSection section : allSettingsSections()) {
            if (section != SettingsSection::Feedback)
                QTest::newRow(qPrintable(rawValue(section))) << section;
        }
    }

    void rendering()
    {
        QFETCH(SettingsSection, section);
        ViewFixture v(section);
        QVERIFY(v.show());
        QCOMPARE(v.view->size(), kViewSize);
        // The layout may need a few turns of the event loop before every text has its room, so
        // this is retried instead of checked once.
        QTRY_COMPARE(cutTexts(*v.view->pane()), QStringList());
        QVERIFY(!saveRendering(*v.view, QStringLiteral("settings-") + rawValue(section)).isEmpty());

        // Every button shows whole without scrolling the window.
        QCOMPARE(buttonsOutOfView(*v.view), QStringList());
    }

    // Each action adds a status line to a pane that already fills the window. The action is the
    // button's object name and later also part of the picture's name.
    void backupStatusLinesLeaveTheActionsInView_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("backup created") << QStringLiteral("backupNow") << QStringLiteral("Backup created.");
        QTest::newRow("diagnostics report")
            << QStringLiteral("diagnostics") << QStringLiteral("Diagnostics report generated.");
    }

    void backupStatusLinesLeaveTheActionsInView()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        ViewFixture v(SettingsSection::BackupRecovery);
        QVERIFY(v.show());
        QCOMPARE(v.view->size(), kViewSize);

        v.view->pane()->findChild<QAbstractButton*>(action)->click();
        v.f.settleBackups();

        // The model has its message once the backup work is settled. The pane may show it a little
        // later, so only the visible text is awaited.
        QCOMPARE(v.f.backup.message(), std::optional(message));
        QTRY_VERIFY(visibleTexts(*v.view->pane()).contains(message));
        // The whole pane fits: the line takes its room from the table.
        QCOMPARE(v.view->findChild<QScrollArea*>(QStringLiteral("detail"))->verticalScrollBar()->maximum(), 0);
        QCOMPARE(buttonsOutOfView(*v.view), QStringList());
        QCOMPARE(cutTexts(*v.view->pane()), QStringList());
        QVERIFY(!saveRendering(*v.view, QStringLiteral("settings-backupRecovery-") + action).isEmpty());
    }
};

QTEST_MAIN(TestTovarineSettingsView)
#include "TestTovarineSettingsView.moc"
