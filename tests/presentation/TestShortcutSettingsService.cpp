/*
 * Tests how the shortcut service keeps three things in step: the registered shortcut, the saved
 * one and the result it reports. A fake store and a recording registrar stand in for the settings
 * and the system, and the tests switch on refusals and failed saves through their fields. Most of
 * the cases sit in the update table, where each row starts the service with the default shortcut,
 * makes one update and then checks calls, state, log and which action a key press runs. Two press
 * counters tell the action given to start from the one given to the update.
 */
#include "presentation/ShortcutSettingsService.h"
#include "support/ShortcutFakes.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;
using Result = ShortcutSettingsService::Result;

namespace {

KeyboardShortcut shortcut(const QString& key, quint16 keyCode, ShortcutModifiers modifiers)
{
    return KeyboardShortcut{key, keyCode, modifiers};
}

const KeyboardShortcut kDefault = KeyboardShortcut::defaultOpenStudio();
const KeyboardShortcut kCtrlAltB =
    shortcut(QStringLiteral("b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option});
// The texts the recording registrar notes when asked to put a shortcut in place: a verb and the
// shortcut's display string.
const QString kReplaceDefault = QStringLiteral("replace Ctrl+Alt+V");
const QString kReplaceB = QStringLiteral("replace Ctrl+Alt+B");

// Reduces events to their operation names, in logged order, so that a table row can state the
// expected log as a plain string list.
QStringList operations(const QList<AppLogEvent>& events)
{
    QStringList result;
    for (const AppLogEvent& event : events)
        result.append(event.operation());
    return result;
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print both values when they differ; the specialization has to be in
// namespace QTest to be found. The key is printed in quotes as well, because " b" and "b" are hard
// to tell apart in the display string.
template <> char* toString(const Result& result)
{
    const QString text =
        (result.kind == Result::Kind::Applied ? QStringLiteral("applied ") : QStringLiteral("rejected ")) +
        result.shortcut.displayString() + QStringLiteral(" '") + result.shortcut.key + QStringLiteral("' ") +
        result.reason;
    // QTest frees the returned text with delete[], so it must be a copy made by qstrdup and not a
    // pointer into the temporary byte array.
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

Q_DECLARE_METATYPE(tovarine::KeyboardShortcut)
Q_DECLARE_METATYPE(tovarine::ShortcutSettingsService::Result)

class TestShortcutSettingsService final : public QObject {
    Q_OBJECT

    test::RecordingLog m_log;
    test::FakeShortcutStore m_store;
    test::RecordingShortcutRegistrar m_registrar;
    // Declared after the log, store and registrar it is built on, so it is destroyed before them.
    // It sees later changes to the fakes: tests set m_store.saved once the service exists.
    std::unique_ptr<ShortcutSettingsService> m_service;
    int m_startPresses = 0;
    int m_updatePresses = 0;

    GlobalShortcutRegistering::Action startAction()
    {
        return [this] { ++m_startPresses; };
    }
    GlobalShortcutRegistering::Action updateAction()
    {
        return [this] { ++m_updatePresses; };
    }

private Q_SLOTS:
    // Runs before every test function and every table row. The fakes are reset by assignment, so
    // they remain the same objects, and the new service starts with nothing registered, nothing
    // saved and no failure switched on.
    void init()
    {
        m_log.clear();
        m_store = {};
        m_registrar = {};
        m_startPresses = m_updatePresses = 0;
        m_service = std::make_unique<ShortcutSettingsService>(m_store, m_registrar, m_log.logger());
    }

    // The invalid row saves Shift+B, which has none of Ctrl, Alt or Super; such a saved shortcut
    // is passed over and the default is registered.
    void startRegistersTheSavedShortcutWithoutSaving_data()
    {
        QTest::addColumn<std::optional<KeyboardShortcut>>("saved");
        QTest::addColumn<KeyboardShortcut>("registered");
        QTest::newRow("nothing saved") << std::optional<KeyboardShortcut>() << kDefault;
        QTest::newRow("saved shortcut") << std::optional<KeyboardShortcut>(kCtrlAltB) << kCtrlAltB;
        QTest::newRow("invalid saved") << std::optional<KeyboardShortcut>(
                                              shortcut(QStringLiteral("b"), 11, ShortcutModifiers::shift))
                                       << kDefault;
    }

    void startRegistersTheSavedShortcutWithoutSaving()
    {
        QFETCH(std::optional<KeyboardShortcut>, saved);
        QFETCH(KeyboardShortcut, registered);
        m_store.saved = saved;

        // Nothing is registered yet, so this answer comes from the store, or from the default if
        // the store holds nothing usable. It must match what start then registers.
        QCOMPARE(m_service->currentShortcut(), registered);
        QCOMPARE(m_service->start(startAction()), Result::applied(registered));
        QCOMPARE(m_registrar.active, registered);
        // Falling back to the default is neither written to the store nor logged as an error, even
        // when the saved shortcut was invalid.
        QCOMPARE(m_store.saveCalls, 0);
        QCOMPARE(m_log.events().size(), 0);
        m_registrar.press();
        QCOMPARE(m_startPresses, 1);
    }

    void currentShortcutIsTheRegisteredOne()
    {
        m_store.saved = kCtrlAltB;
        QCOMPARE(m_service->currentShortcut(), kCtrlAltB);
        // Sets the registrar's state directly, without the service, to show that a registered
        // shortcut takes precedence over the saved one.
        m_registrar.active = kDefault;
        QCOMPARE(m_service->currentShortcut(), kDefault);
    }

    // After start has registered Ctrl+Alt+V, one update and what it leaves behind.
    void update_data()
    {
        QTest::addColumn<KeyboardShortcut>("proposed");
        // Shortcuts the registrar will turn down during the update.
        QTest::addColumn<QList<KeyboardShortcut>>("refused");
        // Whether the earlier registration survives a refusal; if it does not, the service has to
        // register it again.
        QTest::addColumn<bool>("keepsEarlier");
        QTest::addColumn<bool>("failsSave");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<std::optional<KeyboardShortcut>>("active");
        QTest::addColumn<std::optional<KeyboardShortcut>>("saved");
        QTest::addColumn<QStringList>("logged");
        // Which action one key press runs at the end: "start", "update" or "none".
        QTest::addColumn<QString>("pressRuns");

        // Both rejections carry the default, since that is the shortcut in force before the
        // update. The result stays the same even in rows where restoring it fails and nothing is
        // registered any more.
        const Result invalid =
            Result::rejected(kDefault, QStringLiteral("Choose a shortcut with Ctrl, Alt, or Super."));
        const Result failed = Result::rejected(kDefault, QStringLiteral("That shortcut could not be registered."));
        const KeyboardShortcut spaced =
            shortcut(QStringLiteral(" b "), 11, {ShortcutModifiers::command, ShortcutModifiers::option});
        using Shortcuts = QList<KeyboardShortcut>;
        using Maybe = std::optional<KeyboardShortcut>;

        QTest::newRow("applied and saved")
            << kCtrlAltB << Shortcuts() << false << false << Result::applied(kCtrlAltB) << QStringList{kReplaceB}
            << Maybe(kCtrlAltB) << Maybe(kCtrlAltB) << QStringList() << QStringLiteral("update");
        // The blanks around the key pass through unchanged to the registrar, the store and the
        // result; validation does not tidy the key.
        QTest::newRow("key kept untrimmed") << spaced << Shortcuts() << false << false << Result::applied(spaced)
                                            << QStringList{QStringLiteral("replace Ctrl+Alt+ B ")} << Maybe(spaced)
                                            << Maybe(spaced) << QStringList() << QStringLiteral("update");
        // An invalid proposal is turned down before the registrar is called: the call list stays
        // empty, and start's registration and action remain untouched.
        QTest::newRow("blank key") << shortcut(QStringLiteral(" "), 49, ShortcutModifiers::command) << Shortcuts()
                                   << false << false << invalid << QStringList() << Maybe(kDefault) << Maybe()
                                   << QStringList() << QStringLiteral("start");
        QTest::newRow("shift only") << shortcut(QStringLiteral("b"), 11, ShortcutModifiers::shift) << Shortcuts()
                                    << false << false << invalid << QStringList() << Maybe(kDefault) << Maybe()
                                    << QStringList() << QStringLiteral("start");
        // The registrar still holds the old shortcut, so there is one call and no restore, and a
        // press runs start's action.
        QTest::newRow("refused, old still in force")
            << kCtrlAltB << Shortcuts{kCtrlAltB} << true << false << failed << QStringList{kReplaceB} << Maybe(kDefault)
            << Maybe() << QStringList{"register-shortcut"} << QStringLiteral("start");
        // The refusal costs the old shortcut its registration, so a second call puts it back. It
        // now carries the update's action.
        QTest::newRow("refused, old dropped")
            << kCtrlAltB << Shortcuts{kCtrlAltB} << false << false << failed << QStringList{kReplaceB, kReplaceDefault}
            << Maybe(kDefault) << Maybe() << QStringList{"register-shortcut"} << QStringLiteral("update");
        // Both calls are refused: nothing is active, a press runs nothing, and the failed restore
        // is logged as a second event.
        QTest::newRow("refused, restore refused")
            << kCtrlAltB << Shortcuts{kCtrlAltB, kDefault} << false << false << failed
            << QStringList{kReplaceB, kReplaceDefault} << Maybe() << Maybe()
            << QStringList{"register-shortcut", "restore-previous-shortcut"} << QStringLiteral("none");
        // Registration comes before saving, so a failed save has to undo it: unregister the new
        // shortcut, then put the default back. The log entry and the result are the same as for a
        // refused registration.
        QTest::newRow("save fails") << kCtrlAltB << Shortcuts() << false << true << failed
                                    << QStringList{kReplaceB, "unregister", kReplaceDefault} << Maybe(kDefault)
                                    << Maybe() << QStringList{"register-shortcut"} << QStringLiteral("update");
        // Ctrl+Alt+B is accepted and then withdrawn after the failed save; the default is refused
        // on the way back, which leaves nothing active.
        QTest::newRow("save fails, restore refused")
            << kCtrlAltB << Shortcuts{kDefault} << false << true << failed
            << QStringList{kReplaceB, "unregister", kReplaceDefault} << Maybe() << Maybe()
            << QStringList{"register-shortcut", "restore-previous-shortcut"} << QStringLiteral("none");
    }

    void update()
    {
        QFETCH(KeyboardShortcut, proposed);
        QFETCH(QList<KeyboardShortcut>, refused);
        QFETCH(bool, keepsEarlier);
        QFETCH(bool, failsSave);
        QFETCH(Result, result);
        QFETCH(QStringList, calls);
        QFETCH(std::optional<KeyboardShortcut>, active);
        QFETCH(std::optional<KeyboardShortcut>, saved);
        QFETCH(QStringList, logged);
        QFETCH(QString, pressRuns);

        // Start has to succeed first, so refusals and the save failure are set after it; a row
        // that refuses the default would otherwise already fail here. Clearing the calls leaves
        // just those of the update.
        QCOMPARE(m_service->start(startAction()), Result::applied(kDefault));
        m_registrar.calls.clear();
        m_registrar.refused = refused;
        m_registrar.keepsEarlierOnRefusal = keepsEarlier;
        m_store.failsSave = failsSave;

        QCOMPARE(m_service->updateShortcut(proposed, updateAction()), result);
        QCOMPARE(m_registrar.calls, calls);
        QCOMPARE(m_registrar.active, active);
        QCOMPARE(m_store.saved, saved);
        QCOMPARE(operations(m_log.events()), logged);
        // Holds for each event a row produces, the failed restore included; in rows with an empty
        // log the loop does nothing.
        for (const AppLogEvent& event : m_log.events()) {
            QCOMPARE(event.level(), AppLogLevel::Error);
            QCOMPARE(event.category(), AppLogCategory::Shortcuts);
            QVERIFY(event.errorSummary());
        }
        // With one event, first and last are the same and carry the same message. With two, the
        // restore failure must come last.
        if (!logged.isEmpty()) {
            QCOMPARE(m_log.events().first().message(), QStringLiteral("Registering keyboard shortcut failed"));
            QCOMPARE(m_log.events().last().message(),
                     logged.size() == 2 ? QStringLiteral("Restoring previous keyboard shortcut failed")
                                        : QStringLiteral("Registering keyboard shortcut failed"));
        }
        // A restored shortcut runs the update's action too.
        m_registrar.press();
        // One press gives 1 on one counter and 0 on the other; for "none" both stay at 0.
        QCOMPARE(m_updatePresses, pressRuns == QLatin1String("update") ? 1 : 0);
        QCOMPARE(m_startPresses, pressRuns == QLatin1String("start") ? 1 : 0);
    }

    // Without a start there is no active shortcut to go back to, so the service takes the saved
    // one. The default is refused, Ctrl+Alt+B gets registered in its place and is named in the
    // rejection, and the store keeps it.
    void updateBeforeStartRestoresTheSavedShortcut()
    {
        m_store.saved = kCtrlAltB;
        m_registrar.refused = {kDefault};
        QCOMPARE(m_service->updateShortcut(kDefault, updateAction()),
                 Result::rejected(kCtrlAltB, QStringLiteral("That shortcut could not be registered.")));
        QCOMPARE(m_registrar.active, kCtrlAltB);
        QCOMPARE(m_store.saved, kCtrlAltB);
    }

    // Equality has to look at the kind, the reason and every part of the shortcut, because the
    // update table compares whole results. Each unequal pair differs in one part, such as key code
    // 11 against 12.
    void resultEquality()
    {
        const KeyboardShortcut spaced =
            shortcut(QStringLiteral(" b"), 11, {ShortcutModifiers::command, ShortcutModifiers::option});
        QCOMPARE(Result::applied(kCtrlAltB), Result::applied(kCtrlAltB));
        QVERIFY(Result::applied(kCtrlAltB) != Result::applied(spaced));
        QVERIFY(Result::applied(kCtrlAltB) != Result::applied(shortcut(QStringLiteral("b"), 12, kCtrlAltB.modifiers)));
        QVERIFY(Result::applied(kCtrlAltB) !=
                Result::applied(shortcut(QStringLiteral("b"), 11, ShortcutModifiers::command)));
        QVERIFY(Result::applied(kCtrlAltB) != Result::rejected(kCtrlAltB, QString()));
        QCOMPARE(Result::rejected(kDefault, QStringLiteral("a")), Result::rejected(kDefault, QStringLiteral("a")));
        QVERIFY(Result::rejected(kDefault, QStringLiteral("a")) != Result::rejected(kDefault, QStringLiteral("b")));
        QVERIFY(Result::rejected(kDefault, QStringLiteral("a")) != Result::rejected(kCtrlAltB, QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(TestShortcutSettingsService)
#include "TestShortcutSettingsService.moc"
