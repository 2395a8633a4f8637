/*
 * Tests the shortcut recorder by playing short scripts of clicks and keys to it inside a real
 * dialog. Host builds the dialog and turns each callback of the recorder into a line in one log,
 * so a test can compare both what was reported and in which order. The dialog also has a text
 * field, a default button and an action with its own shortcuts, which show whether a key stayed
 * with the recorder or reached the window. Since focus decides where keys go, tests that send
 * input wait for the window to become active first.
 */
#include "presentation/ShortcutSettingsService.h"
#include "settings/ShortcutRecorderControl.h"
#include "support/WidgetTesting.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tovarine;
using Kind = ShortcutRecorderControl::RecorderState::Kind;

// Lets the recorder's state be a column type in the test data.
Q_DECLARE_METATYPE(tovarine::ShortcutRecorderControl::RecorderState::Kind)

namespace {

// The shortcut that the owner sets in Host. The command modifier is displayed as Ctrl and option
// as Alt; in the same way, control is displayed as Super in the test of the longest shortcut.
const KeyboardShortcut kCtrlAltB{QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option}};

/// A dialog holding a field (focused first), the recorder and a default button,
/// with a window action that closes it on Escape, Ctrl+Q or Ctrl+W. Everything the
/// recorder reports lands in one log.
struct Host {
    // Declared before the window so that it is destroyed after it. The recorder is a child of the
    // window and reports the end of a recording even while it is being deleted, which appends to
    // this log.
    QStringList log;
    int actionRuns = 0;
    int defaultButtonClicks = 0;
    // The modifiers that "hold" steps have pressed and "let go" steps have not yet released.
    Qt::KeyboardModifiers held;
    QDialog window;
    // The window owns this and the widgets and action below through Qt's parent relation, so Host
    // does not delete them.
    QLineEdit* field = new QLineEdit(&window);
    ShortcutRecorderControl* recorder = new ShortcutRecorderControl(&window);
    QPushButton* okButton = new QPushButton(QStringLiteral("OK"), &window);
    QAction* closeAction = new QAction(QStringLiteral("Close"), &window);

    Host()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(recorder);
        layout->addWidget(okButton);
        // A fixed size makes it predictable which texts fit, which the tests of elision and
        // rendering depend on.
        recorder->setFixedSize(176, 30);
        // The dialog clicks this button when Return is not used by the focused widget.
        okButton->setDefault(true);
        QObject::connect(okButton, &QPushButton::clicked, &window, [this] { ++defaultButtonClicks; });
        // Keys that a user may also want to record or cancel with, so the recorder and the window
        // compete for them.
        closeAction->setShortcuts(
            {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)});
        window.addAction(closeAction);
        // Counts before closing, so a test can tell a close through this action from one the
        // dialog does by itself.
        QObject::connect(closeAction, &QAction::triggered, &window, [this] {
            ++actionRuns;
            window.close();
        });
        ownerUpdate();
        recorder->setBeep([this] { log << QStringLiteral("beep"); });
        // The field starts with the focus and the recorder follows it in the tab order, so a
        // single "tab" step reaches the recorder.
        field->setFocus();
        window.show();
        // Activation is only requested here. Tests wait for it with qWaitForWindowActive before
        // they send keys.
        window.activateWindow();
    }

    // Hands over the same shortcut with a new set of callbacks, as an owner does when it refreshes
    // its controls. It serves both for the first setup and for the "owner update" step, which may
    // come in the middle of a recording.
    void ownerUpdate()
    {
        ShortcutRecorderControl::Callbacks callbacks;
        callbacks.onRecord = [this](const KeyboardShortcut& s) {
            // The + binds tighter than <<, so this appends one entry such as "record Ctrl+Alt+V".
            log << QStringLiteral("record ") + s.displayString();
        };
        callbacks.onInvalid = [this](const QString& message) { log << QStringLiteral("invalid ") + message; };
        callbacks.onReset = [this] { log << QStringLiteral("reset"); };
        callbacks.onRecordingBegan = [this] { log << QStringLiteral("began"); };
        callbacks.onRecordingEnded = [this] { log << QStringLiteral("ended"); };
        recorder->updateRecorder(kCtrlAltB, std::move(callbacks));
    }

    // Keys go to the widget with the focus, as they would from a real keyboard, and to the window
    // when nothing has it. The cast is needed because the window is const inside this const
    // method.
    QWidget* keyTarget() const
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : const_cast<QDialog*>(&window);
    }

    /// "click", "tab", "focus field", "owner update", "hold Ctrl", "let go Ctrl",
    /// or "type <key sequence>" (pressed and released with its modifiers).
    void run(const QString& step)
    {
        if (step == QLatin1String("click")) {
            QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
        } else if (step == QLatin1String("tab")) {
            QTest::keyClick(keyTarget(), Qt::Key_Tab);
        } else if (step == QLatin1String("focus field")) {
            field->setFocus(Qt::OtherFocusReason);
        } else if (step == QLatin1String("owner update")) {
            ownerUpdate();
        } else if (step.startsWith(QLatin1String("hold ")) || step.startsWith(QLatin1String("let go "))) {
            // The name is the second word of "hold Ctrl" but the third of "let go Ctrl", hence
            // section 1 or 2.
            const bool press = step.startsWith(QLatin1String("hold "));
            const QString name = step.section(QLatin1Char(' '), press ? 1 : 2);
            // Names other than "Ctrl" are taken as Alt, so the scripts can use just these two.
            const int key = name == QLatin1String("Ctrl") ? Qt::Key_Control : Qt::Key_Alt;
            const Qt::KeyboardModifier modifier = key == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier;
            // Updated before the event is built, so a press already includes its own modifier and
            // a release no longer does. After "hold Ctrl" and "hold Alt" the event carries both;
            // "let go Alt" carries Ctrl alone.
            held.setFlag(modifier, press);
            // Press and release are sent as separate events because keyClick would release the key
            // at once.
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, held);
            QApplication::sendEvent(keyTarget(), &event);
        } else if (step.startsWith(QLatin1String("type "))) {
            // Cuts off "type " and takes the first key of the sequence: "type Ctrl+Alt+V" becomes
            // the V key with Ctrl and Alt.
            const QKeyCombination combination = QKeySequence::fromString(step.mid(5))[0];
            QTest::keyClick(keyTarget(), combination.key(), combination.keyboardModifiers());
        } else {
            // A misspelt step fails the test instead of being passed over.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
};

} // namespace

class TestShortcutRecorderControl final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the steps to play and what must hold after the last one: the displayed text,
    // the state, whether the recorder has the focus, and the complete log.
    void keySequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("display");
        QTest::addColumn<Kind>("state");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QStringList>("log");

        const QString invalid = QStringLiteral("invalid ") + ShortcutSettingsService::invalidShortcutReason();
        const QString ctrlAltB = kCtrlAltB.displayString();
        const QStringList began{QStringLiteral("began")};
        // A refusal reports the reason before it beeps. There is no "ended", because the recorder
        // stays focused and waits for another key.
        const QStringList refused{QStringLiteral("began"), invalid, QStringLiteral("beep")};
        const QStringList cancelled{QStringLiteral("began"), QStringLiteral("ended")};
        const QStringList reset{QStringLiteral("began"), QStringLiteral("reset"), QStringLiteral("ended")};
        const auto recorded = [](const QString& display) {
            return QStringList{QStringLiteral("began"), QStringLiteral("record ") + display, QStringLiteral("ended")};
        };
        // Decodes the names as UTF-8, which the step with the accented letter needs.
        const auto steps = [](std::initializer_list<const char*> names) {
            QStringList list;
            for (const char* name : names)
                list << QString::fromUtf8(name);
            return list;
        };

        QTest::newRow("a click starts recording")
            << steps({"click"}) << QStringLiteral("Press shortcut") << Kind::Recording << true << began;
        // Modifiers alone are displayed but not recorded, so the log has nothing after "began".
        QTest::newRow("held modifiers are named") << steps({"click", "hold Ctrl", "hold Alt"})
                                                  << QStringLiteral("Ctrl+Alt") << Kind::Recording << true << began;
        QTest::newRow("releasing them asks again")
            << steps({"click", "hold Ctrl", "hold Alt", "let go Alt", "let go Ctrl"})
            << QStringLiteral("Press shortcut") << Kind::Recording << true << began;
        QTest::newRow("ctrl alt v records") << steps({"click", "type Ctrl+Alt+V"}) << QStringLiteral("Ctrl+Alt+V")
                                            << Kind::Idle << false << recorded(QStringLiteral("Ctrl+Alt+V"));
        QTest::newRow("shift a is refused")
            << steps({"click", "type Shift+A"}) << QStringLiteral("Not accepted") << Kind::Rejected << true << refused;
        QTest::newRow("a lone f5 is refused")
            << steps({"click", "type F5"}) << QStringLiteral("Not accepted") << Kind::Rejected << true << refused;
        QTest::newRow("a key without a stored code is refused")
            << steps({"click", "type Ctrl+Alt+\u00c9"}) << QStringLiteral("Not accepted") << Kind::Rejected << true
            << refused;
        // The text stays at "Not accepted" although Ctrl is held, unlike in the plain recording
        // state, where held modifiers are named.
        QTest::newRow("a refused box ignores modifiers")
            << steps({"click", "type Shift+A", "hold Ctrl"}) << QStringLiteral("Not accepted") << Kind::Rejected << true
            << refused;
        // The recording goes on after a refusal, so it does not begin twice. mid(1) drops the
        // second "began", which leaves began, invalid, beep, record Ctrl+Alt+K, ended.
        QTest::newRow("after a refusal the next key records")
            << steps({"click", "type Shift+A", "type Ctrl+Alt+K"}) << QStringLiteral("Ctrl+Alt+K") << Kind::Idle
            << false << (refused + recorded(QStringLiteral("Ctrl+Alt+K")).mid(1));
        // Its grab would take the app's own paste key from the window pasted into.
        for (const char* pasteKey : {"Ctrl+V", "Ctrl+Shift+V", "Shift+Ins"}) {
            // The step uses the short key name that key sequences are written with, while the
            // message spells it out: "Shift+Ins" becomes "Shift+Insert". The other two names stay
            // as they are.
            const QString keys = QString::fromUtf8(pasteKey).replace(QLatin1String("Ins"), QLatin1String("Insert"));
            QTest::addRow("%s, a paste key, is refused", pasteKey)
                << QStringList{QStringLiteral("click"), QStringLiteral("type ") + QString::fromUtf8(pasteKey)}
                << QStringLiteral("Not accepted") << Kind::Rejected << true
                << QStringList{QStringLiteral("began"),
                               QStringLiteral("invalid Tovarine types ") + keys +
                                   QStringLiteral(" itself to paste, so it cannot open the studio. Choose another "
                                                  "shortcut."),
                               QStringLiteral("beep")};
        }
        // One modifier more than the refused Ctrl+Shift+V is enough, so only the exact paste keys
        // are turned down.
        QTest::newRow("ctrl alt shift v records")
            << steps({"click", "type Ctrl+Alt+Shift+V"}) << QStringLiteral("Ctrl+Alt+Shift+V") << Kind::Idle << false
            << recorded(QStringLiteral("Ctrl+Alt+Shift+V"));
        QTest::newRow("escape cancels") << steps({"click", "type Esc"}) << ctrlAltB << Kind::Idle << false << cancelled;
        // Ctrl does not turn Escape into a shortcut to record: it still cancels.
        QTest::newRow("ctrl escape cancels")
            << steps({"click", "type Ctrl+Esc"}) << ctrlAltB << Kind::Idle << false << cancelled;
        QTest::newRow("escape after a refusal cancels")
            << steps({"click", "type F5", "type Esc"}) << ctrlAltB << Kind::Idle << false
            << (refused + QStringList{QStringLiteral("ended")});
        // A reset is reported before the recording ends. The host only logs it and sets no other
        // shortcut, so the text returns to the owner's Ctrl+Alt+B.
        QTest::newRow("backspace resets")
            << steps({"click", "type Backspace"}) << ctrlAltB << Kind::Idle << false << reset;
        QTest::newRow("delete resets") << steps({"click", "type Del"}) << ctrlAltB << Kind::Idle << false << reset;
        QTest::newRow("shift backspace resets")
            << steps({"click", "type Shift+Backspace"}) << ctrlAltB << Kind::Idle << false << reset;
        // Built from a shortcut value so that the expected text follows displayString(). Backspace
        // alone or with Shift resets, but with Ctrl it is recorded like other keys.
        const QString ctrlBackspace =
            KeyboardShortcut{QStringLiteral("delete"), 51, {ShortcutModifiers::command}}.displayString();
        QTest::newRow("ctrl backspace records") << steps({"click", "type Ctrl+Backspace"}) << ctrlBackspace
                                                << Kind::Idle << false << recorded(ctrlBackspace);
        // Tab does not move the focus during a recording; it is judged as a key and refused.
        QTest::newRow("tab while recording is a refused key")
            << steps({"click", "type Tab"}) << QStringLiteral("Not accepted") << Kind::Rejected << true << refused;
        QTest::newRow("focus by tab leaves it idle")
            << steps({"tab"}) << ctrlAltB << Kind::Idle << true << QStringList();
        // Focus alone does not start a recording, so the keys typed leave no trace in the log. A
        // click or Space is needed first.
        QTest::newRow("an idle box takes no shortcut")
            << steps({"tab", "type Ctrl+Alt+V"}) << ctrlAltB << Kind::Idle << true << QStringList();
        QTest::newRow("space starts recording")
            << steps({"tab", "type Space"}) << QStringLiteral("Press shortcut") << Kind::Recording << true << began;
        // Counts as cancelling: the held Ctrl is forgotten and the owner's shortcut is displayed
        // again.
        QTest::newRow("losing focus ends recording")
            << steps({"click", "hold Ctrl", "focus field"}) << ctrlAltB << Kind::Idle << false << cancelled;
        // New callbacks and a new value must not disturb a recording under way. The held Ctrl is
        // still displayed, and the log shows neither an end nor a second beginning.
        QTest::newRow("an owner update keeps recording") << steps({"click", "hold Ctrl", "owner update"})
                                                         << QStringLiteral("Ctrl") << Kind::Recording << true << began;
    }

    void keySequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, display);
        QFETCH(Kind, state);
        QFETCH(bool, focused);
        QFETCH(QStringList, log);

        Host host;
        // Before the window is active, focus and key steps would not reach the recorder reliably.
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        for (const QString& step : steps)
            host.run(step);

        QCOMPARE(host.recorder->displayText(), display);
        QCOMPARE(host.recorder->recorderState().kind, state);
        QCOMPARE(host.recorder->hasFocus(), focused);
        // Compares the whole log, so an extra, missing or misplaced report fails as well.
        QCOMPARE(host.log, log);
        // The scripts with Escape would trigger the close action if the recorder let the key
        // through, so the window has to be open and the count 0.
        QCOMPARE(host.actionRuns, 0);
        QVERIFY(host.window.isVisible());
    }

    // The keys are the close action's own shortcuts. While recording, Ctrl+Q and Ctrl+W are
    // recorded like others, and Escape cancels.
    void recordingTakesTheWindowsShortcutKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("ctrl q") << QStringLiteral("Ctrl+Q")
                                << QStringList{QStringLiteral("began"), QStringLiteral("record Ctrl+Q"),
                                               QStringLiteral("ended")};
        QTest::newRow("ctrl w") << QStringLiteral("Ctrl+W")
                                << QStringList{QStringLiteral("began"), QStringLiteral("record Ctrl+W"),
                                               QStringLiteral("ended")};
        QTest::newRow("escape") << QStringLiteral("Esc")
                                << QStringList{QStringLiteral("began"), QStringLiteral("ended")};
    }

    // Plays the same keys to two dialogs. The first proves that they do close the window when the
    // recorder is idle, without which the second would prove little.
    void recordingTakesTheWindowsShortcutKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, log);

        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // The same keys close the window while the recorder is idle.
        host.run(QStringLiteral("tab"));
        // The recorder has the focus but is not recording, so the key goes on to the window's
        // action and closes the dialog.
        host.run(QStringLiteral("type ") + keys);
        QCOMPARE(host.actionRuns, 1);
        QVERIFY(!host.window.isVisible());

        // A fresh host, because the first window is closed by now and its counter has run.
        Host recording;
        QVERIFY(QTest::qWaitForWindowActive(&recording.window));
        recording.run(QStringLiteral("click"));
        recording.run(QStringLiteral("type ") + keys);
        QCOMPARE(recording.log, log);
        QCOMPARE(recording.actionRuns, 0);
        QVERIFY(recording.window.isVisible());
    }

    // QDialog closes on Escape without any action. This checks that a recording keeps the key from
    // that path too.
    void escapeHandledByTheDialogItselfStaysWithTheRecorder()
    {
        Host host;
        // With the action gone, only the dialog's own key handling can close the window.
        host.window.removeAction(host.closeAction);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.run(QStringLiteral("click"));
        host.run(QStringLiteral("type Esc"));
        QVERIFY(host.window.isVisible());
        // The first Escape ended the recording, so the next one is no longer held back and closes
        // the dialog.
        host.run(QStringLiteral("tab"));
        host.run(QStringLiteral("type Esc"));
        QVERIFY(!host.window.isVisible());
    }

    // An owner that heard "began" must also hear "ended", even when the recorder is deleted in
    // between.
    void goingAwayWhileRecordingEndsTheRecording()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.run(QStringLiteral("click"));
        // Deleting a child takes it off its parent's list, so the window does not delete it again.
        // The pointer must not be used after this.
        delete host.recorder;
        QCOMPARE(host.log, (QStringList{QStringLiteral("began"), QStringLiteral("ended")}));
    }

    void returnReachesTheDefaultButtonWhileIdle_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("focus by tab") << QStringList{QStringLiteral("tab")};
        // No steps: the test itself gives the recorder the focus before the window becomes active.
        QTest::newRow("focus on first show") << QStringList{};
    }

    void returnReachesTheDefaultButtonWhileIdle()
    {
        QFETCH(QStringList, steps);
        Host host;
        // Replaces the focus that Host gave to the field, and does so before the wait, so the
        // recorder has the focus from the first activation on.
        if (steps.isEmpty())
            host.recorder->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        for (const QString& step : steps)
            host.run(step);
        QVERIFY(host.recorder->hasFocus());
        QCOMPARE(host.recorder->recorderState().kind, Kind::Idle);
        // An idle recorder starts on Space but lets Return pass to the dialog, which clicks its
        // default button once. The empty log shows that no recording began.
        host.run(QStringLiteral("type Return"));
        QCOMPARE(host.defaultButtonClicks, 1);
        QVERIFY(host.log.isEmpty());
    }

    // The accessible value is the text displayed in each state. The help changes only while
    // recording; a refused box offers the idle help again.
    void accessibilityFollowsTheState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("help");

        QTest::newRow("idle") << QStringList{} << kCtrlAltB.displayString() << ShortcutRecorderControl::idleHelp();
        QTest::newRow("recording") << QStringList{QStringLiteral("click")} << QStringLiteral("Press shortcut")
                                   << ShortcutRecorderControl::recordingHelp();
        QTest::newRow("refused") << QStringList{QStringLiteral("click"), QStringLiteral("type F5")}
                                 << QStringLiteral("Not accepted") << ShortcutRecorderControl::idleHelp();
    }

    void accessibilityFollowsTheState()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, value);
        QFETCH(QString, help);

        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        for (const QString& step : steps)
            host.run(step);
        // Asks Qt for the interface that assistive tools would get, so this tests what is exposed
        // and not the recorder's own fields.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(host.recorder);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Keyboard shortcut recorder"));
        QCOMPARE(accessible->text(QAccessible::Value), value);
        QCOMPARE(accessible->text(QAccessible::Help), help);
    }

    // The tooltip is there only when the text does not fit: it holds the whole shortcut when
    // elided and is empty otherwise.
    void longShortcutsAreElidedWithTheWholeTextAsTooltip()
    {
        Host host;
        const KeyboardShortcut longest{QStringLiteral("page-down"),
                                       121,
                                       {ShortcutModifiers::command, ShortcutModifiers::option, ShortcutModifiers::shift,
                                        ShortcutModifiers::control}};
        // Fixes the order of the modifiers in the text, whatever the order they are listed in
        // above.
        QCOMPARE(longest.displayString(), QStringLiteral("Ctrl+Alt+Shift+Super+Page Down"));
        // The empty callbacks replace those of the host, so nothing more is logged; only the
        // displayed shortcut matters here.
        host.recorder->updateRecorder(longest, {});
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(host.recorder->toolTip(), longest.displayString());
        QVERIFY(!test::saveRendering(*host.recorder, QStringLiteral("recorder-elided")).isEmpty());

        // A shorter shortcut fits again, and the earlier tooltip must not stay behind.
        host.recorder->updateRecorder(kCtrlAltB, {});
        QVERIFY(host.recorder->toolTip().isEmpty());
    }

    void rendersEachState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << QStringList{} << QStringLiteral("recorder-idle");
        QTest::newRow("recording") << QStringList{QStringLiteral("click")} << QStringLiteral("recorder-recording");
        QTest::newRow("refused") << QStringList{QStringLiteral("click"), QStringLiteral("type Shift+A")}
                                 << QStringLiteral("recorder-refused");
    }

    // Saves one picture for each state after making sure that its text fits without being elided.
    void rendersEachState()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, name);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        for (const QString& step : steps)
            host.run(step);
        const QFontMetrics metrics(host.recorder->font());
        // Asks for some slack: at the fixed width of 176 the text, widened by a tenth, must stay
        // below 156, so it may measure about 141 pixels at most.
        QVERIFY(metrics.horizontalAdvance(host.recorder->displayText()) * 1.1 < host.recorder->width() - 20);
        QVERIFY(host.recorder->toolTip().isEmpty());
        QVERIFY(!test::saveRendering(*host.recorder, name).isEmpty());
    }
};

QTEST_MAIN(TestShortcutRecorderControl)
#include "TestShortcutRecorderControl.moc"
