/*
 * Drives the text expansion monitor with scripted keys and checks what it buffers, expands,
 * ignores and logs. Fakes stand in for the key source, permissions, workspace, dispatcher and
 * clock, while the matcher, preference store and assignment database are the real ones. The
 * monitor installs its handler through the fake source; the tests press keys into that handler and
 * read back the typed buffer and the recorded expansions. Starting, stopping, reloading and
 * resetting are queued, so the event loop has to turn before their effect can be checked, whereas
 * a key press takes effect at once.
 */
#include "support/PayloadFixture.h"

#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LocalDiagnosticReportBuilder.h"
#include "assembly/TextExpansionMonitorWiring.h"
#include "platform/PermissionChecker.h"
#include "platform/TextExpansionMonitor.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/FakeApplicationWorkspace.h"
#include "support/RecordingExpansionDispatcher.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace tovarine;
using Key = TextExpansionKeyEvent;

namespace {

// The identifier the monitor is given as its own; keys typed while it is frontmost must be
// ignored.
const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");

// Answers permission questions from two fields that a test can change between keys, and notes each
// question so that a test can count them.
class ScriptedPermissions final : public PermissionChecking {
public:
    PermissionGrantStatus inputMonitoring = PermissionGrantStatus::Enabled;
    PermissionGrantStatus accessibility = PermissionGrantStatus::Enabled;
    // Mutable because status() is const but still has to note the question.
    mutable QList<PermissionKind> asked;

    // An empty snapshot: the tests script the answers of status() alone.
    PermissionsSnapshot currentPermissions() const override { return {}; }
    PermissionGrantStatus status(PermissionKind kind) const override
    {
        asked.append(kind);
        // Each kind other than InputMonitoring gets the accessibility answer.
        return kind == PermissionKind::InputMonitoring ? inputMonitoring : accessibility;
    }
};

/// The key source the monitor installs: the test presses keys through the handler.
struct FakeKeySource {
    int installs = 0;
    int removals = 0;
    // Makes the factory return a null token, the sign that no key source could be installed.
    bool refuse = false;
    // Set from install to removal and null otherwise, so a key pressed while nothing is installed
    // fails the test in press().
    TextExpansionMonitor::KeyHandler handler;

    TextExpansionMonitor::EventMonitorFactory factory()
    {
        // The lambdas hold the address of this object. It may be given new contents between tests,
        // but must not move while a monitor uses it.
        return [this](TextExpansionMonitor::KeyHandler keyHandler) -> TextExpansionMonitor::EventMonitorToken {
            if (refuse)
                return nullptr;
            // Counted after the refusal check, so installs holds successful installations only.
            ++installs;
            handler = std::move(keyHandler);
            // The token's content does not matter here; what counts is that it is not null.
            return std::make_shared<int>(installs);
        };
    }
    TextExpansionMonitor::EventMonitorRemover remover()
    {
        return [this](const TextExpansionMonitor::EventMonitorToken&) {
            ++removals;
            // Dropping the handler makes a removal visible: startWatching() and press() both check
            // for it.
            handler = nullptr;
        };
    }
};

// Switched on, with a backtick in front of the code, so `sig is what sets off an expansion in
// these tests.
TextExpansionPreferences enabledDefaults()
{
    return TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false);
}

} // namespace

class TestTextExpansionMonitor final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PayloadStoreFixture> m_store;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_assignments;
    std::unique_ptr<SettingsTextExpansionPreferenceStore> m_preferences;
    LocalTextExpansionMatcher m_matcher;
    test::RecordingExpansionDispatcher m_expansion;
    ScriptedPermissions m_permissions;
    FakeKeySource m_keys;
    test::FakeApplicationWorkspace m_workspace;
    test::RecordingLog m_log;
    // The monitor's clock in seconds. It moves only when a script says so, which makes the timing
    // tests exact and free of waiting.
    double m_now = 1000;
    // How often the monitor asked which application is frontmost, as opposed to being told by a
    // notice.
    int m_frontmostAsks = 0;
    // Declared last and so destroyed first, since its callbacks reach into the members above.
    std::unique_ptr<TextExpansionMonitor> m_monitor;

    // Wires a monitor to the fakes but does not start it. The logger is a parameter so that a test
    // can add a sink of its own.
    std::unique_ptr<TextExpansionMonitor> makeMonitor(PrivacyLogger logger)
    {
        return std::make_unique<TextExpansionMonitor>(
            textExpansionMonitorServices(*m_preferences, *m_assignments, m_matcher, m_expansion), m_permissions,
            std::move(logger), kOwnIdentifier,
            [this, ask = TextExpansionMonitor::frontmostIdentifier(m_workspace)] {
                // Counts the question, then passes it on to the lookup built from the fake
                // workspace.
                ++m_frontmostAsks;
                return ask();
            },
            m_keys.factory(), m_keys.remover(), TextExpansionMonitor::defaultMaximumBufferLength,
            TextExpansionMonitor::defaultGeneratedEventSuppressionInterval, &m_workspace,
            [this] { return Date::fromSecondsSince1970(m_now); });
    }

    /// Runs what the monitor queued.
    static void settle() { QCoreApplication::processEvents(); }

    // Starting only queues the installation, so the loop must turn once before the handler exists.
    void startWatching()
    {
        m_monitor->start();
        settle();
        QVERIFY(m_keys.handler);
    }

    void press(quint16 keyCode, quint64 flags, std::optional<QString> characters)
    {
        // A failed QVERIFY returns from this helper only and the test goes on, so the handler is
        // checked at each key before it is called; calling an empty std::function would throw.
        QVERIFY(m_keys.handler);
        m_keys.handler(Key{keyCode, flags, std::move(characters)});
    }

    /// Plain characters, each one key; "{…}" names a key, "{+0.2}" lets time pass.
    void type(const QString& script)
    {
        // Group 1 is the name inside braces, group 2 one character as the user sees it. \X keeps a
        // whole cluster together, so an e with a combining accent arrives as one key press with
        // two code points. "ab{BS}" gives a, b and then the name BS.
        static const QRegularExpression token(QStringLiteral("\\{([^}]*)\\}|(\\X)"));
        for (auto it = token.globalMatch(script); it.hasNext();) {
            const auto part = it.next();
            // The names follow the keyboard, not the flags: CTRL+ sends CommandFlag and SUPER+
            // sends ControlFlag. A name starting with + moves the clock and presses nothing. An
            // unknown name fails the test, so a typing error in a script does not pass unnoticed.
            const QString name = part.captured(1);
            if (!part.captured(2).isEmpty())
                press(0, 0, part.captured(2));
            else if (name.startsWith(QLatin1Char('+')))
                m_now += name.mid(1).toDouble();
            else if (name == QLatin1String("BS"))
                press(Key::deleteKey, 0, QStringLiteral("\x7f"));
            else if (name == QLatin1String("RET"))
                press(Key::returnKey, 0, QStringLiteral("\r"));
            else if (name == QLatin1String("TAB"))
                press(Key::tabKey, 0, QStringLiteral("\t"));
            else if (name == QLatin1String("ESC"))
                press(Key::escapeKey, 0, QStringLiteral("\x1b"));
            else if (name == QLatin1String("LEFT"))
                press(Key::leftArrowKey, 0, std::nullopt);
            else if (name == QLatin1String("F1"))
                press(122, 0, QString());
            else if (name.startsWith(QLatin1String("CTRL+")))
                press(0, Key::CommandFlag, name.mid(5));
            else if (name.startsWith(QLatin1String("ALT+")))
                press(0, Key::OptionFlag, name.mid(4));
            else if (name.startsWith(QLatin1String("SUPER+")))
                press(0, Key::ControlFlag, name.mid(6));
            else if (name.startsWith(QLatin1String("SHIFT+")))
                press(0, Key::ShiftFlag, name.mid(6));
            else if (name.startsWith(QLatin1String("CAPS+")))
                press(0, Key::CapsLockFlag, name.mid(5));
            else
                QFAIL(qPrintable(QStringLiteral("unknown key ") + name));
        }
    }

private Q_SLOTS:
    // Order matters: the database must exist before the repository on it, and both stores before
    // the monitor that is given them. The monitor is left unstarted, so a test can change the
    // preferences or assignments first.
    void init()
    {
        m_store = std::make_unique<test::PayloadStoreFixture>();
        m_assignments = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
        // The one assignment that the tests start with: typing sig after the trigger expands it.
        m_assignments->upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), m_store->addClip(),
                                                          QStringLiteral("sig"), std::nullopt, true, Date::now(),
                                                          Date::now()));
        // The settings live in the fixture's folder, so a test neither reads nor changes the
        // user's own.
        m_preferences = std::make_unique<SettingsTextExpansionPreferenceStore>(
            UserDefaults(m_store->folder.filePath(QStringLiteral("Tovarine.conf"))), preferenceKeys::textExpansion);
        m_preferences->saveTextExpansionPreferences(enabledDefaults());
        // The fakes are assigned new values in place, so their addresses stay the same for the
        // monitor built below.
        m_expansion = test::RecordingExpansionDispatcher();
        m_permissions = ScriptedPermissions();
        m_keys = FakeKeySource();
        // Some application other than the own one has to be in front, or the keys would be
        // ignored.
        m_workspace.frontmost = std::make_shared<test::FakeRunningApplication>(QStringLiteral("editor.desktop"));
        m_log.clear();
        m_now = 1000;
        m_frontmostAsks = 0;
        m_monitor = makeMonitor(m_log.logger());
    }

    void cleanup()
    {
        // Reverse order of init: the monitor goes before the stores it was given, and the
        // repository before the database it works on.
        m_monitor.reset();
        m_preferences.reset();
        m_assignments.reset();
        m_store.reset();
    }

    void keySequences_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QStringList>("expanded");

        QTest::newRow("plain") << "abc"
                               << "abc" << QStringList();
        // A key with Ctrl, Alt or Super held is a command, not text. It adds nothing and also
        // empties what was typed before it.
        QTest::newRow("Ctrl-letter") << "ab{CTRL+a}"
                                     << "" << QStringList();
        QTest::newRow("Alt-letter") << "ab{ALT+x}"
                                    << "" << QStringList();
        QTest::newRow("Super-letter") << "ab{SUPER+x}"
                                      << "" << QStringList();
        // Shift and Caps Lock do belong to typing, so the character is appended as it arrived.
        QTest::newRow("Shift-letter") << "ab{SHIFT+C}"
                                      << "abC" << QStringList();
        QTest::newRow("Caps Lock") << "ab{CAPS+C}"
                                   << "abC" << QStringList();
        QTest::newRow("Delete, empty") << "{BS}"
                                       << "" << QStringList();
        QTest::newRow("Delete after sig") << "sig{BS}"
                                          << "si" << QStringList();
        // Backspace removes one code point where the user types, so from the buffer too.
        QTest::newRow("Delete, one code point") << "ae\u0301{BS}"
                                                << "ae" << QStringList();
        // The emoji takes two UTF-16 units; removing just one would leave half a character behind
        // the a.
        QTest::newRow("Delete, a whole surrogate pair") << "a\U0001F44D{BS}"
                                                        << "a" << QStringList();
        QTest::newRow("Return") << "ab{RET}"
                                << "" << QStringList();
        QTest::newRow("Tab") << "ab{TAB}"
                             << "" << QStringList();
        QTest::newRow("Escape") << "ab{ESC}"
                                << "" << QStringList();
        QTest::newRow("arrow") << "ab{LEFT}"
                               << "" << QStringList();
        // F1 arrives with an empty string, and a key that types nothing empties the buffer as an
        // arrow does.
        QTest::newRow("no characters") << "ab{F1}"
                                       << "" << QStringList();
        // The trigger may follow other letters directly; no space is needed. The match then
        // empties the whole buffer, hello included.
        QTest::newRow("match") << "hello`sig"
                               << "" << QStringList{"sig"};
        // For a short time after a match, keys are taken for the expansion's own. Here ab comes
        // 0.2 s after it and is dropped, while cd comes 0.4 s after it and is kept.
        QTest::newRow("keys after a match") << "`sig{+0.2}ab{+0.2}cd"
                                            << "cd" << QStringList{"sig"};
        // The second code arrives 0.1 s after the match, too early to count, so it is neither
        // expanded nor left in the buffer.
        QTest::newRow("no second match from its own keys") << "`sig{+0.1}`sig"
                                                           << "" << QStringList{"sig"};
        const QString longText = QString(QStringLiteral("0123456789")).repeated(20);
        // Of the 200 characters the last 128 stay; the first 72 fall out at the front.
        QTest::newRow("200 characters") << longText << longText.right(128) << QStringList();
    }

    void keySequences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, buffer);
        QFETCH(QStringList, expanded);
        startWatching();
        type(keys);
        // No settling is needed between the keys and these checks, as the handler does its work
        // during the press.
        QCOMPARE(m_monitor->typedBuffer(), buffer);
        QCOMPARE(m_expansion.expanded, expanded);
    }

    // The deleter counts what the application will remove from the typed code itself
    // and from what it follows; surrogate pairs stay whole on both sides.
    void aMatchCarriesItsTypedSequenceAndWhatWasTypedBefore()
    {
        // Added before the monitor starts, so no reload is needed for it to be found.
        m_assignments->upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), m_store->addClip(),
                                                          QStringLiteral("s\U0001F44D\U0001F3FD"), std::nullopt, true,
                                                          Date::now(), Date::now()));
        startWatching();
        type(QStringLiteral("a\U0001F44D`s\U0001F44D\U0001F3FD"));
        QCOMPARE(m_expansion.matches.size(), 1);
        const TextExpansionMatch& match = m_expansion.matches.constFirst();
        // The backtick, the s, the thumb and its skin tone are 4 code points, though the last two
        // arrive in one key press and the text has 6 UTF-16 units.
        QCOMPARE(match.typedSequenceLength, 4);
        QCOMPARE(match.typedSequence, QStringLiteral("`s\U0001F44D\U0001F3FD"));
        QCOMPARE(match.typedBefore, QStringLiteral("a\U0001F44D"));
    }

    void theFrontmostApplicationIsFollowedAcrossSwitches()
    {
        startWatching();
        type(QStringLiteral("ab"));
        // With the own application in front, even a complete code must leave neither an expansion
        // nor anything in the buffer.
        m_workspace.activate(std::make_shared<test::FakeRunningApplication>(kOwnIdentifier));
        type(QStringLiteral("c`sig"));
        QCOMPARE(m_monitor->typedBuffer(), QString());
        QVERIFY(m_expansion.expanded.isEmpty());

        m_workspace.activate(std::make_shared<test::FakeRunningApplication>(QStringLiteral("terminal.desktop")));
        type(QStringLiteral("`sig"));
        QCOMPARE(m_expansion.expanded, QStringList{"sig"});

        // A window of no application is frontmost: nothing to exclude.
        m_workspace.activate(std::make_shared<test::FakeRunningApplication>(std::nullopt));
        // The second that passes first is needed: without it the keys would fall into the quiet
        // time after the expansion just made.
        type(QStringLiteral("{+1}`sig"));
        QCOMPARE(m_expansion.expanded, (QStringList{"sig", "sig"}));
        // Asked once, at the first key; the notices told the rest.
        QCOMPARE(m_frontmostAsks, 1);
    }

    void permissionsAreAskedAtEveryKey()
    {
        startWatching();
        type(QStringLiteral("ab"));
        // Drops the questions asked so far, by starting and by typing ab, so that those of the
        // next four keys can be counted.
        m_permissions.asked.clear();
        m_permissions.inputMonitoring = PermissionGrantStatus::NotEnabled;
        type(QStringLiteral("`sig"));
        // The refused key also threw away the ab typed while the permission was still there.
        QCOMPARE(m_monitor->typedBuffer(), QString());
        // One question for each of the four keys. Accessibility is missing from the list because a
        // refusal of input monitoring already settles the matter.
        QCOMPARE(m_permissions.asked, QList<PermissionKind>(4, PermissionKind::InputMonitoring));

        m_permissions.inputMonitoring = PermissionGrantStatus::Enabled;
        // Unknown blocks expansion just as a refusal does.
        m_permissions.accessibility = PermissionGrantStatus::Unknown;
        type(QStringLiteral("`sig"));
        QCOMPARE(m_monitor->typedBuffer(), QString());
        QVERIFY(m_expansion.expanded.isEmpty());

        // Back without a reload.
        m_permissions.accessibility = PermissionGrantStatus::Enabled;
        // Nothing from the blocked keys is left over, so the code has to be typed again in full.
        type(QStringLiteral("`sig"));
        QCOMPARE(m_expansion.expanded, QStringList{"sig"});
    }

    void activeWindowChangeEmptiesTheBuffer()
    {
        startWatching();
        type(QStringLiteral("secret"));
        // The notice alone empties the buffer, with no key pressed and no turn of the loop.
        m_workspace.activate(std::make_shared<test::FakeRunningApplication>(QStringLiteral("terminal.desktop")));
        QCOMPARE(m_monitor->typedBuffer(), QString());
    }

    void installingAndRemoving()
    {
        m_monitor->start();
        // A second start before the loop turns must not lead to a second installation.
        m_monitor->start();
        // Nothing happens before the main loop turns.
        QCOMPARE(m_keys.installs, 0);
        settle();
        QCOMPARE(m_keys.installs, 1);
        QVERIFY(m_monitor->isMonitoring());

        type(QStringLiteral("ab"));
        m_monitor->resetTypedBuffer();
        // The reset is queued too: the text is still there until the loop turns.
        QCOMPARE(m_monitor->typedBuffer(), QStringLiteral("ab"));
        settle();
        QCOMPARE(m_monitor->typedBuffer(), QString());

        // Switched off in the settings, then on again.
        TextExpansionPreferences off = enabledDefaults();
        off.isEnabled = false;
        m_preferences->saveTextExpansionPreferences(off);
        // Saving alone is not what this test relies on; the reload makes the monitor read the
        // preferences again and remove its key source.
        m_monitor->reloadConfiguration();
        settle();
        QCOMPARE(m_keys.removals, 1);
        QVERIFY(!m_monitor->isMonitoring());
        m_preferences->saveTextExpansionPreferences(enabledDefaults());
        m_monitor->reloadConfiguration();
        settle();
        QCOMPARE(m_keys.installs, 2);

        type(QStringLiteral("ab"));
        m_monitor->stop();
        // Stopping twice removes the source once. The count goes from 1 to 2, the first removal
        // being the one from switching off.
        m_monitor->stop();
        settle();
        QCOMPARE(m_keys.removals, 2);
        QCOMPARE(m_monitor->typedBuffer(), QString());
    }

    void offByDefaultAndWithoutAToken()
    {
        // The default preferences have expansion off, so a started monitor installs nothing.
        m_preferences->saveTextExpansionPreferences(TextExpansionPreferences::defaults());
        m_monitor->start();
        settle();
        QCOMPARE(m_keys.installs, 0);

        m_preferences->saveTextExpansionPreferences(enabledDefaults());
        m_keys.refuse = true;
        m_monitor->reloadConfiguration();
        settle();
        // A null token means the monitor is not monitoring, even though the preferences are on.
        QVERIFY(!m_monitor->isMonitoring());
        m_keys.refuse = false;
        // A refusal is not final: the next reload tries again. The count is 1 because the refused
        // attempt was not counted.
        m_monitor->reloadConfiguration();
        settle();
        QCOMPARE(m_keys.installs, 1);
    }

    void aFailingExpansionIsLoggedWithoutTypedText()
    {
        const QString journalPath = m_store->folder.filePath(QStringLiteral("journal.json"));
        auto journal = std::make_shared<DurableDiagnosticJournal>(journalPath);
        PrivacyLogger::Sinks sinks = m_log.logger().sinks();
        // The journal joins the recording sinks, so the same event can be checked in memory and in
        // the file on disk.
        sinks.push_back(journal);
        // Takes the place of the monitor from init, which was not started and so has no key source
        // to give back.
        m_monitor = makeMonitor(PrivacyLogger(sinks));
        QStringList notices;
        m_monitor->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        startWatching();

        // A match, then a failing one.
        type(QStringLiteral("Zq7Xw`sig{+1}"));
        const PrivacySafeError failure = PrivacySafeError::invalidState(QStringLiteral("expansion-target-unavailable"));
        // Set after the first match, so only the second expansion fails.
        m_expansion.failure = std::make_exception_ptr(failure);
        type(QStringLiteral("Vk9Jy`sig"));
        // The dispatcher records the attempt even when it fails, hence two entries, and the buffer
        // is emptied all the same.
        QCOMPARE(m_expansion.expanded, (QStringList{"sig", "sig"}));
        QCOMPARE(m_monitor->typedBuffer(), QString());
        // The user is typing elsewhere: the words go to them, not only to the log.
        QCOMPARE(notices, QStringList{PrivacyLogger::userFacingDescription(failure)});

        const QList<AppLogEvent> events = m_log.events();
        // The successful match logged nothing; the single event is the failure.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].level(), AppLogLevel::Error);
        QCOMPARE(events[0].category(), AppLogCategory::Shortcuts);
        QCOMPARE(events[0].operation(), QStringLiteral("text-expansion-monitor"));
        QCOMPARE(events[0].message(), QStringLiteral("Text expansion failed"));
        // The event carries a fixed message and an error code but no metadata, a place where typed
        // text could otherwise slip in.
        QVERIFY(events[0].metadata().empty());
        QVERIFY(events[0].errorSummary().value_or(QString()).contains(QLatin1String("expansion-target-unavailable")));

        const LocalDiagnosticReportBuilder reports(
            AppBundle{}, {}, [&] { return m_log.events(); }, [&] { return journal; }, &Date::now);
        QFile journalFile(journalPath);
        const QString journalText =
            journalFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(journalFile.readAll()) : QString();
        // Gathers the places the failure may be written out: the diagnostic report, the journal
        // file and the formatted log lines.
        QStringList texts{reports.makeReport(std::nullopt, {}), journalText};
        for (const AppLogEvent& event : events)
            texts.append(event.formattedMessage());
        for (const QString& text : std::as_const(texts)) {
            // The odd letter groups were typed in front of each code, so finding one would mean
            // typed text got out. The code is searched with its backtick, as sig alone could turn
            // up inside an ordinary word.
            for (const char* typed : {"Zq7Xw", "Vk9Jy", "`sig"})
                QVERIFY2(!text.contains(QLatin1String(typed)), typed);
        }
    }
};

// A core application is enough: the event loop is needed for the queued work, but no display.
QTEST_GUILESS_MAIN(TestTextExpansionMonitor)
#include "TestTextExpansionMonitor.moc"
