/*
 * Records, refuses and restores shortcuts in the keyboard shortcut pane and checks that the
 * recorder, the message line, the model and the fake registrar agree afterwards. The outcome table
 * describes user actions as short text steps, which a helper turns into mouse clicks, key presses
 * or failures set on the fakes. A recording suspends the shortcut in force, so the registrar has
 * none active until the recorder is idle again. Tests that click or type first wait for the window
 * to become active.
 */
#include "PaneRendering.h"
#include "settings/KeyboardShortcutSettingsPane.h"
#include "settings/ShortcutRecorderControl.h"
#include "style/Palette.h"
#include "support/SettingsViewModelFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tovarine;

Q_DECLARE_METATYPE(tovarine::PaletteColor)

namespace {

const KeyboardShortcut kCtrlAltK{QStringLiteral("k"), 40, {ShortcutModifiers::command, ShortcutModifiers::option}};

// The fixture comes first because the pane is built from its model, and it is destroyed last for
// the same reason.
struct Pane {
    test::SettingsViewModelFixture fixture;
    KeyboardShortcutSettingsPane pane{*fixture.model};

    Pane()
    {
        fixture.model->startShortcutMonitoring();
        pane.show();
        // Only asks for activation, which the window system may grant later. Tests that need the
        // focus wait for it themselves.
        pane.activateWindow();
    }

    QColor messageColor() const { return pane.messageLine()->palette().color(QPalette::WindowText); }

    /// "record <keys>" clicks the recorder and types the keys; "use default";
    /// "refuse <keys>" makes the registrar refuse that shortcut; "fail saves".
    void run(const QString& step)
    {
        ShortcutRecorderControl* recorder = pane.recorder();
        // Both "record " and "refuse " are seven characters long, so mid(7) leaves just the keys:
        // "record Ctrl+Alt+K" gives "Ctrl+Alt+K". Only the first combination of the parsed
        // sequence is used, so a step names exactly one.
        if (step.startsWith(QLatin1String("record "))) {
            // The click is what starts recording; the key is then sent to the recorder itself.
            QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
            const QKeyCombination keys = QKeySequence::fromString(step.mid(7))[0];
            QTest::keyClick(recorder, keys.key(), keys.keyboardModifiers());
        } else if (step == QLatin1String("use default")) {
            pane.useDefaultButton()->click();
        } else if (step.startsWith(QLatin1String("refuse "))) {
            const QKeyCombination keys = QKeySequence::fromString(step.mid(7))[0];
            QKeyEvent event(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
            // The event is never sent. It only turns the keys into a KeyboardShortcut, and since
            // the optional result is dereferenced, a refuse step must name keys that fromKeyEvent
            // accepts.
            fixture.registrar.refused.append(*KeyboardShortcut::fromKeyEvent(event));
            fixture.registrar.keepsEarlierOnRefusal = true;
        } else if (step == QLatin1String("fail saves")) {
            fixture.store.failsSave = true;
        } else {
            // QFAIL marks the test as failed but leaves only this function, so the caller's loop
            // may still run the steps that follow.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
};

} // namespace

class TestKeyboardShortcutSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The column shown is the shortcut held by the model and the recorder, while the column
    // recorder is the text on the control. They differ in one row, where the control reads "Not
    // accepted" and the shortcut is still the default.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<PaletteColor>("color");

        const QString ctrlAltV = KeyboardShortcut::defaultOpenStudio().displayString();
        const QString saved = QStringLiteral("Shortcut saved.");
        const QString restored = QStringLiteral("Default shortcut restored.");
        const QString notRegistered = ShortcutSettingsService::registrationFailedReason();
        const QString invalid = ShortcutSettingsService::invalidShortcutReason();

        QTest::newRow("recorded and saved")
            << QStringList{QStringLiteral("record Ctrl+Alt+K")} << QStringLiteral("Ctrl+Alt+K")
            << QStringLiteral("Ctrl+Alt+K") << saved << PaletteColor::Secondary;
        QTest::newRow("registration refused")
            << QStringList{QStringLiteral("refuse Ctrl+Alt+K"), QStringLiteral("record Ctrl+Alt+K")} << ctrlAltV
            << ctrlAltV << notRegistered << PaletteColor::Red;
        // The second refusal changes nothing in the model, so no notice redraws it.
        QTest::newRow("refused twice") << QStringList{QStringLiteral("refuse Ctrl+Alt+K"),
                                                      QStringLiteral("record Ctrl+Alt+K"),
                                                      QStringLiteral("record Ctrl+Alt+K")}
                                       << ctrlAltV << ctrlAltV << notRegistered << PaletteColor::Red;
        // A failed save must leave the earlier shortcut in force, and it gives the same message as
        // a refused registration.
        QTest::newRow("saving fails") << QStringList{QStringLiteral("fail saves"), QStringLiteral("record Ctrl+Alt+K")}
                                      << ctrlAltV << ctrlAltV << notRegistered << PaletteColor::Red;
        // Shift alone is not enough of a modifier. This is the one row that ends with the recorder
        // still recording.
        QTest::newRow("a key without ctrl alt or super")
            << QStringList{QStringLiteral("record Shift+K")} << ctrlAltV << QStringLiteral("Not accepted") << invalid
            << PaletteColor::Red;
        QTest::newRow("use default after another")
            << QStringList{QStringLiteral("record Ctrl+Alt+K"), QStringLiteral("use default")} << ctrlAltV << ctrlAltV
            << restored << PaletteColor::Secondary;
        // Backspace typed while recording is not taken as a shortcut but restores the default, as
        // the button does.
        QTest::newRow("backspace after another")
            << QStringList{QStringLiteral("record Ctrl+Alt+K"), QStringLiteral("record Backspace")} << ctrlAltV
            << ctrlAltV << restored << PaletteColor::Secondary;
    }

    void outcomes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, recorder);
        QFETCH(QString, message);
        QFETCH(PaletteColor, color);

        Pane pane;
        // A widget can hold the focus only in an active window, so the steps wait until the
        // recorder is able to take it.
        QVERIFY(QTest::qWaitForWindowActive(&pane.pane));
        for (const QString& step : steps)
            pane.run(step);

        QCOMPARE(pane.pane.recorder()->displayText(), recorder);
        QCOMPARE(pane.pane.recorder()->shortcut().displayString(), shown);
        QCOMPARE(pane.fixture.model->shortcut().displayString(), shown);
        QCOMPARE(pane.pane.messageLine()->text(), message);
        QVERIFY(pane.pane.messageLine()->isVisible());
        QCOMPARE(pane.messageColor(), paletteColor(color, pane.pane.palette()));
        // Once recording is over, the shortcut shown is the one in force; a refused
        // key keeps recording, with the grab still suspended.
        const bool idle =
            pane.pane.recorder()->recorderState().kind == ShortcutRecorderControl::RecorderState::Kind::Idle;
        // After "record Ctrl+Alt+K" the recorder is idle and Ctrl+Alt+K must be active; after
        // "record Shift+K" it is not, and nothing may be active.
        QCOMPARE(pane.fixture.registrar.active,
                 idle ? std::optional(pane.fixture.model->shortcut()) : std::optional<KeyboardShortcut>());
    }

    void restoringTheDefaultAlwaysAsksTheService_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("use default") << QStringLiteral("use default");
        QTest::newRow("backspace in the recorder") << QStringLiteral("record Backspace");
    }

    // The default is already in force here, so a shortcut taken as unchanged would be easy to
    // skip. The test demands a registration and a save all the same.
    void restoringTheDefaultAlwaysAsksTheService()
    {
        QFETCH(QString, step);
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.pane));
        // Drops what building the pane and starting the monitoring may have logged, so that the
        // count below covers the step alone.
        pane.fixture.registrar.calls.clear();
        pane.run(step);
        // Counts only this entry, so other calls made around a recording do not disturb the
        // result.
        QCOMPARE(pane.fixture.registrar.calls.count(QStringLiteral("replace Ctrl+Alt+V")), 1);
        QCOMPARE(pane.fixture.store.saveCalls, 1);
        QCOMPARE(pane.pane.messageLine()->text(), QStringLiteral("Default shortcut restored."));
    }

    // The same words are shown twice, first as a rejection and then after a real save. Red must
    // give way to the secondary colour although the text does not change.
    void colourFollowsTheVerdictNotTheWords()
    {
        Pane pane;
        // The constructor has already shown the pane, so this means the message line itself is
        // hidden while there is nothing to say.
        QVERIFY(!pane.pane.messageLine()->isVisible());
        const QString saved = QStringLiteral("Shortcut saved.");
        pane.fixture.model->rejectShortcut(saved);
        QCOMPARE(pane.pane.messageLine()->text(), saved);
        QCOMPARE(pane.messageColor(), paletteColor(PaletteColor::Red, pane.pane.palette()));

        pane.fixture.model->saveShortcut(KeyboardShortcut::defaultOpenStudio());
        QCOMPARE(pane.pane.messageLine()->text(), saved);
        QCOMPARE(pane.messageColor(), paletteColor(PaletteColor::Secondary, pane.pane.palette()));
    }

    void recordingSuspendsTheShortcutInForce()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.pane));
        // Starts recording without typing a key, so Escape has to bring back the untouched
        // default.
        QTest::mouseClick(pane.pane.recorder(), Qt::LeftButton, {}, pane.pane.recorder()->rect().center());
        QCOMPARE(pane.fixture.registrar.active, std::nullopt);
        QTest::keyClick(pane.pane.recorder(), Qt::Key_Escape);
        QCOMPARE(pane.fixture.registrar.active, std::optional(KeyboardShortcut::defaultOpenStudio()));
    }

    void renders()
    {
        Pane pane;
        // Saving first puts a message on the line, so the rendering includes it.
        pane.fixture.model->saveShortcut(KeyboardShortcut::defaultOpenStudio());
        test::renderPane(pane.pane, QStringLiteral("keyboard-shortcut-pane"));
        QCOMPARE(pane.pane.recorder()->size(), QSize(176, 30));
    }
};

QTEST_MAIN(TestKeyboardShortcutSettingsPane)
#include "TestKeyboardShortcutSettingsPane.moc"
