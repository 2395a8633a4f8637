/*
 * Works the four controls of the text expansion pane and compares the stored preferences, what the
 * controls show and how often the change hook ran. A click goes through the view model to the fake
 * stores; after a successful save the controls keep the new value, after a failed one they return
 * to the stored value and a message line appears. The data rows name a control by a string that
 * the helper turns into a click, so one test body serves all four.
 */
#include "PaneRendering.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "settings/SettingsPaneStyle.h"
#include "settings/TextExpansionSettingsPane.h"
#include "style/Palette.h"
#include "support/SettingsFakes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tovarine;

namespace {

// The members depend on each other from top to bottom: the model is built from the stores and the
// pane from the model. The hook set in the constructor captures this object and counts in
// changeHooks, so the object must stay where it was built.
struct Pane {
    test::FakePreferenceStores stores;
    TextExpansionSettingsViewModel model{stores};
    int changeHooks = 0;
    TextExpansionSettingsPane pane{model};

    Pane()
    {
        model.setOnPreferencesChanged([this] { ++changeHooks; });
    }

    // An unknown object name gives null and callers use the result unchecked, so the names must
    // match those the pane sets.
    QCheckBox* box(const char* name) const { return pane.findChild<QCheckBox*>(QLatin1String(name)); }
    settingsstyle::SegmentedPicker* placement() const
    {
        return pane.findChild<settingsstyle::SegmentedPicker*>(QStringLiteral("triggerPlacement"));
    }
    QLabel* message() const { return pane.findChild<QLabel*>(QStringLiteral("message")); }

    /// Clicks the named control ("enabled", "triggerKey", "spaceDelimiter", or
    /// "placement <index>").
    void click(const QString& control)
    {
        // For "placement 1" the section after the blank is "1", which clicks the second segment.
        if (control.startsWith(QLatin1String("placement ")))
            placement()->segment(control.section(QLatin1Char(' '), 1).toInt())->click();
        else
            box(qPrintable(control))->click();
    }

    /// What the four controls show, in the preferences' terms.
    TextExpansionPreferences shown() const
    {
        // Starts from the stored value, so a field without a control compares equal; the four
        // fields that have one are then overwritten from the widgets.
        TextExpansionPreferences value = stores.expansion;
        value.isEnabled = box("enabled")->isChecked();
        // Relies on the segments standing in the order of allExpansionTriggerPlacements(), so that
        // the selected index is also the index in that list.
        value.triggerPlacement = allExpansionTriggerPlacements().at(placement()->selectedIndex());
        value.isTriggerKeyEnabled = box("triggerKey")->isChecked();
        value.isSpaceDelimiterEnabled = box("spaceDelimiter")->isChecked();
        return value;
    }
};

} // namespace

class TestTextExpansionSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheDefaults()
    {
        Pane pane;
        QVERIFY(!pane.box("enabled")->isChecked());
        // The text is read through the selected index, so this checks the choice and its wording
        // together.
        QCOMPARE(pane.placement()->segment(pane.placement()->selectedIndex())->text(),
                 QStringLiteral("Before shortcut"));
        QCOMPARE(pane.placement()->segment(1)->text(), QStringLiteral("After shortcut"));
        QVERIFY(pane.box("triggerKey")->isChecked());
        QVERIFY(!pane.box("spaceDelimiter")->isChecked());
        QCOMPARE(pane.box("enabled")->text(), QStringLiteral("Enable Text Expansion"));
        QCOMPARE(pane.box("triggerKey")->text(), QStringLiteral("Backtick Trigger"));
        QCOMPARE(pane.box("spaceDelimiter")->text(), QStringLiteral("Space Expansion"));
        QVERIFY(pane.message()->isHidden());
    }

    void eachControlWritesItsField_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<TextExpansionPreferences>("stored");

        const TextExpansionPreferences defaults = TextExpansionPreferences::defaults();
        // Gives a copy of the defaults with one edit applied, so each expected value also says
        // that the other fields keep their defaults.
        const auto with = [&defaults](const std::function<void(TextExpansionPreferences&)>& edit) {
            TextExpansionPreferences value = defaults;
            edit(value);
            return value;
        };
        QTest::newRow("switch on") << QStringLiteral("enabled")
                                   << with([](TextExpansionPreferences& p) { p.isEnabled = true; });
        QTest::newRow("after shortcut") << QStringLiteral("placement 1") << with([](TextExpansionPreferences& p) {
            p.triggerPlacement = ExpansionTriggerPlacement::Suffix;
        });
        QTest::newRow("trigger key off") << QStringLiteral("triggerKey")
                                         << with([](TextExpansionPreferences& p) { p.isTriggerKeyEnabled = false; });
        QTest::newRow("space on") << QStringLiteral("spaceDelimiter")
                                  << with([](TextExpansionPreferences& p) { p.isSpaceDelimiterEnabled = true; });
    }

    void eachControlWritesItsField()
    {
        QFETCH(QString, control);
        QFETCH(TextExpansionPreferences, stored);

        Pane pane;
        pane.click(control);
        // One click must cause exactly one save and one hook call. Comparing the whole value also
        // catches a control that writes another control's field.
        QCOMPARE(pane.stores.saves, 1);
        QCOMPARE(pane.stores.expansion, stored);
        QCOMPARE(pane.shown(), stored);
        QCOMPARE(pane.changeHooks, 1);
    }

    void aFailedSaveSnapsBackUntilTheNextSuccess_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("switch") << QStringLiteral("enabled");
        QTest::newRow("placement") << QStringLiteral("placement 1");
        QTest::newRow("trigger key") << QStringLiteral("triggerKey");
        QTest::newRow("space") << QStringLiteral("spaceDelimiter");
    }

    void aFailedSaveSnapsBackUntilTheNextSuccess()
    {
        QFETCH(QString, control);

        Pane pane;
        pane.stores.failsSaves = true;
        pane.click(control);
        // A check box flips before the save is tried, so after a failure the pane has to set it
        // back itself.
        QCOMPARE(pane.shown(), TextExpansionPreferences::defaults());
        QVERIFY(!pane.message()->isHidden());
        QCOMPARE(pane.message()->text(), test::kRedactedWriteFailure);
        QCOMPARE(pane.message()->palette().color(QPalette::WindowText),
                 paletteColor(PaletteColor::Red, pane.pane.palette()));
        // The same failure again changes nothing in the model and still snaps back.
        pane.click(control);
        QCOMPARE(pane.shown(), TextExpansionPreferences::defaults());

        pane.stores.failsSaves = false;
        pane.click(control);
        // The control had returned to its default, so the third click asks for the same change
        // again. This time it is kept, and the success also hides the message.
        QVERIFY(pane.shown() != TextExpansionPreferences::defaults());
        QVERIFY(pane.message()->isHidden());
    }

    // The trigger settings can be prepared before expansion is turned on. The two clicks flip
    // their defaults, the space delimiter from off to on and the trigger key from on to off, while
    // isEnabled stays false.
    void triggerControlsStayEditableWhileOff()
    {
        Pane pane;
        QVERIFY(!pane.box("enabled")->isChecked());
        QVERIFY(pane.box("triggerKey")->isEnabled());
        QVERIFY(pane.box("spaceDelimiter")->isEnabled());
        QVERIFY(pane.placement()->isEnabled());
        pane.click(QStringLiteral("spaceDelimiter"));
        pane.click(QStringLiteral("triggerKey"));
        QVERIFY(!pane.stores.expansion.isTriggerKeyEnabled);
        QVERIFY(pane.stores.expansion.isSpaceDelimiterEnabled);
        QVERIFY(!pane.stores.expansion.isEnabled);
    }

    void renders()
    {
        Pane pane;
        // The save is refused on purpose, so that the picture includes the message line.
        pane.stores.failsSaves = true;
        pane.click(QStringLiteral("enabled"));
        test::renderPane(pane.pane, QStringLiteral("text-expansion-pane"));
    }
};

QTEST_MAIN(TestTextExpansionSettingsPane)
#include "TestTextExpansionSettingsPane.moc"
