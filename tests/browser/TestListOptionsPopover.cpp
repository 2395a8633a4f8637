/*
 * Qt tests that drive the list options popover and the filter chip with real mouse clicks, then
 * read back both the widgets and the stored preferences. Preferences run from a fake store through
 * the view model into the popover, and a click runs the same path back to the store. Every popover
 * test builds a fresh fixture, so no state passes from one test to the next. Tests that click
 * first show the widget and wait until it is exposed. A function ending in `_data` fills the rows
 * for the test of the same name.
 */
#include "browser/FilterChip.h"
#include "browser/ListOptionsPopover.h"
#include "support/SettingsFakes.h"
#include "support/WidgetTesting.h"

#include "presentation/PreferenceSettingsViewModels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

using namespace tovarine;

namespace {

/// The popover over a view model over stores held in memory.
struct PopoverFixture {
    explicit PopoverFixture(ClipListPresentationPreferences stored = {})
    {
        // The preferences go into the store before the view model is built over it, so the first
        // state the popover shows is the stored one.
        stores.list = stored;
        viewModel = std::make_unique<ClipListPresentationViewModel>(stores);
        popover = std::make_unique<ListOptionsPopover>(*viewModel);
    }

    DensityOptionButton* button(ClipListDensity density) const
    {
        // Searches by the option's density, not by position. Callers use the result without a null
        // check, so pass a density that the popover offers.
        for (DensityOptionButton* button : popover->densityButtons()) {
            if (button->option().density == density)
                return button;
        }
        return nullptr;
    }

    QList<bool> switches() const
    {
        // The states come in the order of `detailToggles()`, the same order as `flagsOf` below, so
        // widget and store can be held against the same expected list.
        QList<bool> states;
        for (SwitchToggle* toggle : popover->detailToggles())
            states.append(toggle->isChecked());
        return states;
    }

    // Declaration order matters: members are destroyed in reverse, so the popover goes before the
    // view model it was built over, and the model before the stores.
    test::FakePreferenceStores stores;
    std::unique_ptr<ClipListPresentationViewModel> viewModel;
    std::unique_ptr<ListOptionsPopover> popover;
};

QList<bool> flagsOf(const ClipListMetadataVisibility& shown)
{
    // Source app, content type, preview line, time: {true, true, false, true} means that just the
    // preview line is hidden.
    return {shown.showsSourceApp, shown.showsContentType, shown.showsPreviewLine, shown.showsTime};
}

} // namespace

// Lets the test tables carry the enum in a column. The macro has to stand outside every namespace,
// hence the qualified name.
Q_DECLARE_METATYPE(tovarine::ClipListDensity)

class TestListOptionsPopover final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void optionsInDisplayOrder()
    {
        PopoverFixture fixture;
        QStringList titles;
        // Other tests reach the switches by index, for example `at(3)` for Time, so the order
        // fixed here is one they rely on.
        for (DensityOptionButton* button : fixture.popover->densityButtons())
            titles << button->accessibleName();
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Comfortable"), QStringLiteral("Compact"), QStringLiteral("Condensed")}));
        QStringList details;
        for (SwitchToggle* toggle : fixture.popover->detailToggles())
            details << toggle->accessibleName();
        QCOMPARE(details, (QStringList{QStringLiteral("Source app"), QStringLiteral("Content type"),
                                       QStringLiteral("Preview line"), QStringLiteral("Time")}));
    }

    void storedDensityIsSelected_data()
    {
        QTest::addColumn<ClipListDensity>("stored");
        // Divider opacity under comfortable, compact, condensed; -1 for none.
        QTest::addColumn<QList<qreal>>("dividers");
        // The selected option's divider fades to 0 and the others keep 0.62. The last option has
        // no divider whether it is selected or not, so its entry is -1 in all three rows.
        QTest::newRow("comfortable") << ClipListDensity::Comfortable << QList<qreal>{0, 0.62, -1};
        QTest::newRow("compact") << ClipListDensity::Compact << QList<qreal>{0.62, 0, -1};
        QTest::newRow("condensed") << ClipListDensity::Condensed << QList<qreal>{0.62, 0.62, -1};
    }

    void storedDensityIsSelected()
    {
        QFETCH(ClipListDensity, stored);
        QFETCH(QList<qreal>, dividers);
        PopoverFixture fixture({.density = stored, .metadataVisibility = {}});
        QList<qreal> shown;
        for (DensityOptionButton* button : fixture.popover->densityButtons()) {
            const bool selected = button->option().density == stored;
            QCOMPARE(button->isSelected(), selected);
            QCOMPARE(button->accessibleDescription(),
                     selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
            // An absent divider is mapped to -1 so that it fits the list of numbers; no opacity
            // can be negative.
            shown << button->dividerOpacity().value_or(-1);
        }
        QCOMPARE(shown, dividers);
    }

    void pressingADensityAsksTheModel_data()
    {
        QTest::addColumn<ClipListDensity>("pressed");
        // The fixture starts at Comfortable, so this row presses the option that is already
        // chosen. It still has to reach the store as one save.
        QTest::newRow("the selected one") << ClipListDensity::Comfortable;
        QTest::newRow("another") << ClipListDensity::Condensed;
    }

    void pressingADensityAsksTheModel()
    {
        QFETCH(ClipListDensity, pressed);
        PopoverFixture fixture;
        fixture.popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.popover.get()));
        // The click goes to the middle of the button, so the popover must be laid out and on
        // screen first.
        QTest::mouseClick(fixture.button(pressed), Qt::LeftButton);
        QCOMPARE(fixture.stores.saves, 1);
        QCOMPARE(fixture.stores.list.density, pressed);
        QVERIFY(fixture.button(pressed)->isSelected());
    }

    void eachSwitchWritesItsDetailOnly_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("Source app") << 0;
        QTest::newRow("Content type") << 1;
        QTest::newRow("Preview line") << 2;
        QTest::newRow("Time") << 3;
    }

    void eachSwitchWritesItsDetailOnly()
    {
        QFETCH(int, index);
        PopoverFixture fixture;
        fixture.popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.popover.get()));
        // All details start switched on, so the one switch that is clicked accounts for the whole
        // difference below.
        QCOMPARE(fixture.switches(), (QList<bool>{true, true, true, true}));
        QTest::mouseClick(fixture.popover->detailToggles().at(index), Qt::LeftButton);
        QList<bool> expected{true, true, true, true};
        // For index 2 the expected list becomes {true, true, false, true}.
        expected[index] = false;
        // The store is checked first and the switches after it: one shows that the change was
        // written, the other that the popover shows it.
        QCOMPARE(flagsOf(fixture.stores.list.metadataVisibility), expected);
        QCOMPARE(fixture.switches(), expected);
        // Density and details lie in one stored struct, so writing a detail must carry the density
        // through unchanged.
        QCOMPARE(fixture.stores.list.density, ClipListDensity::Comfortable);
    }

    void failedSaveShowsTheStoredStateAgain()
    {
        PopoverFixture fixture;
        fixture.popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.popover.get()));
        // Set after the popover is up, so that loading is unaffected and just the two clicks below
        // meet the failure.
        fixture.stores.failsSaves = true;
        QTest::mouseClick(fixture.button(ClipListDensity::Compact), Qt::LeftButton);
        QTest::mouseClick(fixture.popover->detailToggles().at(3), Qt::LeftButton);
        // The fake counts attempts, refused ones included: one density click and one switch click
        // make 2.
        QCOMPARE(fixture.stores.saves, 2);
        QVERIFY(fixture.viewModel->message().has_value());
        QVERIFY(fixture.button(ClipListDensity::Comfortable)->isSelected());
        QVERIFY(!fixture.button(ClipListDensity::Compact)->isSelected());
        QCOMPARE(fixture.switches(), (QList<bool>{true, true, true, true}));
    }

    void followsChangesMadeElsewhere()
    {
        PopoverFixture fixture;
        // The model is changed directly and the popover is not even shown, so the new state can
        // reach the buttons and switches through the model alone.
        fixture.viewModel->selectDensity(ClipListDensity::Compact);
        fixture.viewModel->setPreviewLineVisible(false);
        QVERIFY(fixture.button(ClipListDensity::Compact)->isSelected());
        QCOMPARE(fixture.switches(), (QList<bool>{true, true, false, true}));
    }

    void opensUnderItsButton()
    {
        QWidget window;
        window.resize(400, 300);
        auto* anchor = new QLabel(QStringLiteral("Options"), &window);
        anchor->setGeometry(200, 20, 80, 28);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PopoverFixture fixture;
        fixture.popover->showBelow(*anchor);
        QVERIFY(QTest::qWaitForWindowExposed(fixture.popover.get()));
        QVERIFY(fixture.popover->isWindow());
        QCOMPARE(fixture.popover->windowType(), Qt::Popup);
        // The offscreen platform frames every window with a few points of its own.
        const QPoint offset = fixture.popover->geometry().topLeft() - anchor->mapToGlobal(QPoint(0, anchor->height()));
        // The limit is on the sum of both distances: an offset of 2,2 gives 4 and passes, 3,2
        // gives 5 and fails.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QCOMPARE(fixture.popover->width(), 244);
    }

    void rendersWhole_data()
    {
        QTest::addColumn<ClipListDensity>("density");
        QTest::newRow("comfortable") << ClipListDensity::Comfortable;
        QTest::newRow("condensed") << ClipListDensity::Condensed;
    }

    void rendersWhole()
    {
        QFETCH(ClipListDensity, density);
        ClipListPresentationPreferences stored{.density = density, .metadataVisibility = {}};
        // One detail is off so that the picture holds switches in both states.
        stored.metadataVisibility.showsTime = false;
        PopoverFixture fixture(stored);
        // Takes the size the layout asks for before showing, so the checks below judge the popover
        // at its natural size.
        fixture.popover->adjustSize();
        fixture.popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.popover.get()));
        for (QLabel* label : fixture.popover->findChildren<QLabel*>()) {
            QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
            QVERIFY2(test::liesInside(*label, *fixture.popover), qPrintable(label->text()));
        }
        for (DensityOptionButton* button : fixture.popover->densityButtons()) {
            QCOMPARE(button->height(), 44);
            QVERIFY(button->width() >= button->sizeHint().width());
            QVERIFY(test::liesInside(*button, *fixture.popover));
        }
        for (SwitchToggle* toggle : fixture.popover->detailToggles())
            QVERIFY(test::liesInside(*toggle, *fixture.popover));
        // The density is part of the picture's name, so the two rows do not share one. The picture
        // is not compared with another here.
        QVERIFY(!test::saveRendering(*fixture.popover, QStringLiteral("list-options-") + rawValue(density)).isEmpty());
    }

    void chipSelectionFollowsItsOwner_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("not selected") << false;
        QTest::newRow("selected") << true;
    }

    void chipSelectionFollowsItsOwner()
    {
        QFETCH(bool, selected);
        int ran = 0;
        // The action just counts and leaves the chip alone, so a change of selection after a click
        // could come from nothing but the chip itself.
        FilterChip chip(QStringLiteral("Images"), selected, [&ran] { ++ran; });
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QTest::mouseClick(&chip, Qt::LeftButton);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(ran, 2);
        // Two clicks could cancel out in a chip that toggles itself; the rule is that the owner
        // decides, through `setSelected`.
        QCOMPARE(chip.isSelected(), selected);
        chip.setSelected(!selected);
        QCOMPARE(chip.isSelected(), !selected);
        // Setting the selection from code does not run the action: the count stays at the 2
        // clicks.
        QCOMPARE(ran, 2);
    }

    void chipsRenderWhole()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setSpacing(8);
        QList<FilterChip*> chips;
        const QStringList titles{QStringLiteral("All"), QStringLiteral("Prompts"), QStringLiteral("Text"),
                                 QStringLiteral("Images")};
        for (const QString& title : titles) {
            chips << new FilterChip(title, title == titles.first(), {}, &row);
            layout->addWidget(chips.last());
        }
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        for (FilterChip* chip : chips) {
            QCOMPARE(chip->height(), 28);
            QVERIFY(test::showsWholeLabel(*chip));
            // The chip must leave at least 24 beyond its text: a text 40 wide needs a chip of 64
            // or more.
            QVERIFY(chip->width() >= chip->fontMetrics().horizontalAdvance(chip->text()) + 24);
        }
        QVERIFY(!test::saveRendering(row, QStringLiteral("filter-chips")).isEmpty());
    }
};

// The class with `Q_OBJECT` is defined in this .cpp, so its generated moc code has to be included
// after it for the test to link.
QTEST_MAIN(TestListOptionsPopover)
#include "TestListOptionsPopover.moc"
