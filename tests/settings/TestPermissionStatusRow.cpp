/*
 * Checks a single permission row outside of any pane: the texts, colour, symbols, accessible name
 * and button it derives from a permission kind, a grant status, an action title and an optional
 * action. The table-driven test shows one real widget for each data row, compares its named
 * children with the expected values, clicks the button where there is one and saves a picture. A
 * separate test pins the wording of the session guidance.
 */
#include "settings/PermissionStatusRow.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "support/WidgetTesting.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tovarine;
using Status = PermissionGrantStatus;

// QTest::addColumn and QFETCH carry column values through Qt's metatype system, so the types used
// as columns below are declared to it here.
Q_DECLARE_METATYPE(tovarine::PermissionGrantStatus)
Q_DECLARE_METATYPE(tovarine::PermissionKind)
Q_DECLARE_METATYPE(tovarine::PaletteColor)

class TestPermissionStatusRow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A button needs both an action and a status other than Enabled. The first row has an action
    // but is Enabled, the last is NotEnabled but has no action, and neither expects a button.
    void showsTheStateOfOnePermission_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("actionTitle");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("statusTitle");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<PaletteColor>("statusColor");
        // An empty value means that no button is expected at all; otherwise it is the symbol the
        // button must carry.
        QTest::addColumn<QString>("buttonSymbol");

        const QString enable = QStringLiteral("Enable");
        const QString openSettings = QStringLiteral("Open Settings");
        QTest::newRow("enabled has no button")
            << PermissionKind::InputMonitoring << Status::Enabled << enable << true
            << QStringLiteral("Input Monitoring") << QStringLiteral("Enabled") << QStringLiteral("checkmark.circle")
            << PaletteColor::Secondary << QString();
        QTest::newRow("not enabled with enable")
            << PermissionKind::Accessibility << Status::NotEnabled << enable << true << QStringLiteral("Accessibility")
            << QStringLiteral("Not Enabled") << QStringLiteral("exclamationmark.circle") << PaletteColor::Orange
            << QStringLiteral("checkmark.shield");
        QTest::newRow("unknown with another title")
            << PermissionKind::InputMonitoring << Status::Unknown << openSettings << true
            << QStringLiteral("Input Monitoring") << QStringLiteral("Unknown") << QStringLiteral("questionmark.circle")
            << PaletteColor::Secondary << QStringLiteral("gearshape");
        QTest::newRow("no action, no button")
            << PermissionKind::Accessibility << Status::NotEnabled << openSettings << false
            << QStringLiteral("Accessibility") << QStringLiteral("Not Enabled")
            << QStringLiteral("exclamationmark.circle") << PaletteColor::Orange << QString();
    }

    void showsTheStateOfOnePermission()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(Status, status);
        QFETCH(QString, actionTitle);
        QFETCH(bool, hasAction);
        QFETCH(QString, title);
        QFETCH(QString, statusTitle);
        QFETCH(QString, symbol);
        QFETCH(PaletteColor, statusColor);
        QFETCH(QString, buttonSymbol);

        // Declared before the row because the row's action holds a reference to it.
        int runs = 0;
        const PermissionState state{kind, status};
        // An empty std::function, made here from nullptr, is how a row is told that it has no
        // action.
        PermissionStatusRow row(state, actionTitle, hasAction ? std::function<void()>([&runs] { ++runs; }) : nullptr);
        // The width is fixed and the height is the row's own hint, so the checks for cut-off text
        // below test whether that hint leaves enough room.
        row.resize(556, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        QCOMPARE(row.findChild<QLabel*>(QStringLiteral("title"))->text(), title);
        auto* statusLabel = row.findChild<QLabel*>(QStringLiteral("status"));
        QCOMPARE(statusLabel->text(), statusTitle);
        // The expected colour is resolved against the row's own palette, so the comparison holds
        // whichever palette the test runs under.
        QCOMPARE(statusLabel->palette().color(QPalette::WindowText), paletteColor(statusColor, row.palette()));
        QCOMPARE(row.findChild<QLabel*>(QStringLiteral("statusSymbol"))->property("symbol").toString(), symbol);
        // The property only proves which name was set. This proves that the name also yields an
        // icon.
        QVERIFY(!symbolIcon(symbol).isNull());
        // For the second data row this reads "Accessibility, Not Enabled. " followed by the usage
        // description of the state.
        QCOMPARE(row.accessibleName(),
                 title + QStringLiteral(", ") + statusTitle + QStringLiteral(". ") + state.usageDescription());

        QCOMPARE(row.actionButton() != nullptr, !buttonSymbol.isEmpty());
        if (QPushButton* button = row.actionButton()) {
            QCOMPARE(button->text(), actionTitle);
            QCOMPARE(button->property("symbol").toString(), buttonSymbol);
            QVERIFY(!button->icon().isNull());
            QVERIFY(test::showsWholeLabel(*button));
            button->click();
            QCOMPARE(runs, 1);
        }
        // Labels without text have nothing that could be cut off, so they are skipped; the message
        // names the label that failed.
        for (const QLabel* label : row.findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
        }
        // The data tag becomes part of the picture's name with spaces turned into hyphens: "not
        // enabled with enable" gives "permission-row-not-enabled-with-enable". An empty result
        // fails the test.
        QVERIFY(!test::saveRendering(
                     row, QStringLiteral("permission-row-") +
                              QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))
                     .isEmpty());
    }

    // The text is compared as a whole, so a change to any sentence of the guidance has to be
    // repeated here.
    void sessionGuidanceNamesWhatEachPermissionNeeds()
    {
        QCOMPARE(permissionSessionGuidance(PermissionRecoveryGuidance::current()),
                 QStringLiteral("Paste into other apps needs an X11 session whose display server offers XTEST. Text "
                                "Expansion needs an X11 session whose display server offers RECORD. Wayland offers "
                                "neither. Log in to such a session, then return here and choose Recheck."));
    }
};

QTEST_MAIN(TestPermissionStatusRow)
#include "TestPermissionStatusRow.moc"
