/*
 * Makes diagnostic reports from hand-built bundles, events and journals and compares them line by
 * line, then checks the file that writeReport leaves on disk. The builder helper passes the
 * process id, events, journal and clock from outside, which makes the text repeatable. A report is
 * fourteen header lines, a section of recent events and a section of breadcrumbs from the journal.
 * Runs of the application are imitated by opening one journal file with one object after another.
 * initTestCase redirects the home, temporary and runtime folders first, because location classes
 * and the default report folder depend on them.
 */
#include "HostKit/AppFolders.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "foundation/Error.h"
#include "diagnostics/LocalDiagnosticReportBuilder.h"
#include "support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

using Builder = LocalDiagnosticReportBuilder;

// 2024-05-06T07:08:09.75Z
const Date kNow = Date::fromSecondsSince1970(1714979289.75);

// The level is fixed at Info, which is why the event lines expected below say level=info.
AppLogEvent logEvent(double secondsSince1970, AppLogCategory category, const QString& operation, const QString& message,
                     const LogMetadata& metadata = {})
{
    return AppLogEvent(Date::fromSecondsSince1970(secondsSince1970), AppLogLevel::Info, category, operation, message,
                       metadata, std::nullopt);
}

// The lambdas hold copies of the events, the journal pointer and the time, so the returned builder
// does not depend on the caller's variables. A null journal is allowed and gives a report without
// breadcrumbs. The id 4242 reappears in the processIdentifier line.
Builder builder(const AppBundle& bundle, QList<AppLogEvent> events, std::shared_ptr<DurableDiagnosticJournal> journal,
                Date now = kNow)
{
    return Builder(
        bundle, {4242}, [events] { return events; }, [journal] { return journal; }, [now] { return now; });
}

QStringList lines(const QString& report)
{
    // Empty parts are kept, so a stray blank line or a line break at the end would change the
    // count of lines.
    return report.split(QLatin1Char('\n'));
}

// Takes the first line that begins with the name and an equals sign, and returns what follows that
// first sign. For "build=token=<redacted>" and the name "build" the result is "token=<redacted>".
// A missing line gives a marker text, so it cannot be confused with an empty value.
QString valueOf(const QString& report, const QString& name)
{
    for (const QString& line : lines(report)) {
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    }
    return QStringLiteral("<no line>");
}

} // namespace

class TestDiagnosticReport final : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // A test with data rows gets one file per row, so rows do not see each other's journals. Tests
    // without rows have an empty tag and share one file; fullReport uses it first, and
    // everyFieldStaysOnItsLine overwrites it before reading.
    QString journalPath() const
    {
        return m_root.filePath(QStringLiteral("journal/%1.json").arg(QTest::currentDataTag()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Home, the temporary folder and the runtime folder as siblings, so that each
        // location class can be told apart (the test script's home lies under /tmp).
        for (const char* name : {"home", "tmp", "runtime"})
            QVERIFY(QDir(m_root.path()).mkdir(QString::fromLatin1(name)));
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Qt reads the home and temporary folders from the environment on request. Setting them
        // here works for the data functions too, since initTestCase runs before them.
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("home/.local/share")).toUtf8());
        qputenv("TMPDIR", m_root.filePath(QStringLiteral("tmp")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_root.filePath(QStringLiteral("runtime")).toUtf8());
    }

    void fullReport()
    {
        // A previous run that logged two kept events and never ended cleanly.
        const QString path = journalPath();
        {
            // The inner block destroys the first journal before the file is opened again, and no
            // clean exit is marked in between.
            DurableDiagnosticJournal previous(path);
            // The expected breadcrumb keeps the result entry, with its quotes and line break
            // escaped, but has neither the message nor the path entry.
            previous.log(logEvent(1714978800, AppLogCategory::Startup, QStringLiteral("launch"),
                                  QStringLiteral("Started"), {{"result", "ok \"quoted\"\n"}, {"path", "/secret"}}));
            previous.log(logEvent(1714979130.5, AppLogCategory::Ui, QStringLiteral("open panel"), QStringLiteral("x")));
        }
        auto journal = std::make_shared<DurableDiagnosticJournal>(path);
        // Starting a session marks this run in the same journal, yet the report must still tell
        // how the previous one ended.
        journal->beginSession();

        AppBundle bundle;
        bundle.identifier = QStringLiteral("com.hollbeck.tovarine");
        bundle.shortVersion = QStringLiteral("1.2");
        bundle.buildVersion = QStringLiteral("34");
        // The two paths belong to different classes, so a mix-up of bundle and executable location
        // would show in the report.
        bundle.bundlePath = QStringLiteral("/Applications/Tovarine.app");
        bundle.executablePath = AppBundle::buildTreePath() + QStringLiteral("/Tovarine/Tovarine");

        BackupPreferences preferences = BackupPreferences::defaults(QStringLiteral("/b"));
        // The failure becomes one value in the order operation, status and hint, with the path
        // inside the hint replaced and the words around it kept.
        preferences.lastFailure = BackupFailureSummary(BackupFailureOperation::AutomaticBackup,
                                                       BackupDestinationValidationStatus::NotWritable, kNow,
                                                       QStringLiteral("Check /home/alice/Backups now"));

        // Fractions of a second are cut, not rounded: 1714979289.99 prints as 07:08:09. That event
        // is also 0.24 seconds later than the report's clock and is still listed.
        const QList<AppLogEvent> events{
            logEvent(1714979000, AppLogCategory::Backup, QStringLiteral("backup"), QStringLiteral("Backup done"),
                     {{"count", "3"}}),
            logEvent(1714979289.99, AppLogCategory::Sqlite, QStringLiteral("read"), QStringLiteral("Read failed")),
        };

        // The whole report is compared at once, so a new, missing or moved line fails even if each
        // value is right.
        const QStringList expected{
            "Tovarine Diagnostic Report",
            "generatedAt=2024-05-06T07:08:09Z",
            "reportFormatVersion=2",
            "priorUncleanExit=true",
            "bundleIdentifier=com.hollbeck.tovarine",
            "version=1.2",
            "build=34",
            "processIdentifier=4242",
            "bundleLocation=applications",
            "executableLocation=build-products",
            "networkTransport=disabled",
            "backupFailure=automaticBackup:notWritable:Check <redacted-path> now",
            "backupCount=3",
            "databaseBytes=1048576",
            "recentEvents:",
            "- 2024-05-06T07:03:20Z level=info category=backup operation=backup message=\"Backup done\" count=3",
            "- 2024-05-06T07:08:09Z level=info category=sqlite operation=read message=\"Read failed\"",
            "durableBreadcrumbs:",
            "- 2024-05-06T07:00:00Z category=startup operation=launch metadata=[\"result\": \"ok \\\"quoted\\\"\\n\"]",
            "- 2024-05-06T07:05:30Z category=ui operation=open-panel metadata=[:]",
        };
        QCOMPARE(lines(builder(bundle, events, journal).makeReport(preferences, {3, 1048576})), expected);
    }

    void emptyInputs()
    {
        const QString report = builder(AppBundle{}, {}, nullptr).makeReport(std::nullopt, {0, std::nullopt});
        QVERIFY(!report.endsWith(QLatin1Char('\n')));
        const QStringList all = lines(report);
        // Fourteen header lines, the events heading, its "- none" entry and the breadcrumbs
        // heading make 17. The breadcrumbs section has no such entry when it is empty.
        QCOMPARE(all.size(), 17);
        QCOMPARE(all.mid(14), (QStringList{"recentEvents:", "- none", "durableBreadcrumbs:"}));
        QCOMPARE(valueOf(report, QStringLiteral("priorUncleanExit")), QStringLiteral("false"));
        QCOMPARE(valueOf(report, QStringLiteral("bundleIdentifier")), QStringLiteral("unknown"));
        QCOMPARE(valueOf(report, QStringLiteral("version")), QStringLiteral("unknown"));
        QCOMPARE(valueOf(report, QStringLiteral("build")), QStringLiteral("unknown"));
        QCOMPARE(valueOf(report, QStringLiteral("bundleLocation")), QStringLiteral("unknown"));
        QCOMPARE(valueOf(report, QStringLiteral("executableLocation")), QStringLiteral("unknown"));
        QCOMPARE(valueOf(report, QStringLiteral("backupFailure")), QStringLiteral("none"));
        QCOMPARE(valueOf(report, QStringLiteral("backupCount")), QStringLiteral("0"));
        QCOMPARE(valueOf(report, QStringLiteral("databaseBytes")), QStringLiteral("unknown"));

        // Preferences that hold no failure must read the same as no preferences at all.
        const QString noFailure =
            builder(AppBundle{}, {}, nullptr).makeReport(BackupPreferences::defaults(QStringLiteral("/b")), {});
        QCOMPARE(valueOf(noFailure, QStringLiteral("backupFailure")), QStringLiteral("none"));
    }

    void cleanedBundleValues()
    {
        AppBundle bundle;
        // Each field has its own cleaning: in the identifier the slash and the space become
        // hyphens, while a path in the version and a value after "token=" in the build are
        // replaced by markers.
        bundle.identifier = QStringLiteral("com.hollbeck/tovarine dev");
        bundle.shortVersion = QStringLiteral("/home/bob/version");
        bundle.buildVersion = QStringLiteral("token=abc");
        const QString report = builder(bundle, {}, nullptr).makeReport(std::nullopt, {});
        QCOMPARE(valueOf(report, QStringLiteral("bundleIdentifier")), QStringLiteral("com.hollbeck-tovarine-dev"));
        QCOMPARE(valueOf(report, QStringLiteral("version")), QStringLiteral("<redacted-path>"));
        QCOMPARE(valueOf(report, QStringLiteral("build")), QStringLiteral("token=<redacted>"));
    }

    void priorUncleanExit_data()
    {
        QTest::addColumn<bool>("loggedBefore");
        QTest::addColumn<bool>("endedCleanly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("previous run ended cleanly") << true << true << "false";
        QTest::newRow("previous run crashed") << true << false << "true";
        // The earlier session was begun and not ended, but it logged nothing, and such a run is
        // not reported as an unclean exit.
        QTest::newRow("nothing recorded") << false << false << "false";
    }

    void priorUncleanExit()
    {
        QFETCH(bool, loggedBefore);
        QFETCH(bool, endedCleanly);
        QFETCH(QString, expected);
        const QString path = journalPath();
        {
            DurableDiagnosticJournal previous(path);
            previous.beginSession();
            if (loggedBefore)
                previous.log(logEvent(1714978800, AppLogCategory::Capture, QStringLiteral("capture"), QString()));
            // The clean mark comes last, after any logging, just before the block ends and the
            // journal object goes away.
            if (endedCleanly)
                previous.markCleanExit();
        }
        // This run marks itself unclean at start-up, as the default sinks do, and logs.
        auto journal = std::make_shared<DurableDiagnosticJournal>(path);
        journal->beginSession();
        // This run is now unclean itself and has an event of its own, so the first row's "false"
        // shows that neither is mistaken for the previous run.
        journal->log(logEvent(1714979000, AppLogCategory::Startup, QStringLiteral("launch"), QString()));
        const QString report = builder(AppBundle{}, {}, journal).makeReport(std::nullopt, {});
        QCOMPARE(valueOf(report, QStringLiteral("priorUncleanExit")), expected);
    }

    void onlyTheNewestEightyEvents()
    {
        QList<AppLogEvent> events;
        // The events are numbered 0 to 119, so the newest eighty are op-40 to op-119.
        for (int i = 0; i < 120; ++i)
            events << logEvent(1714978800 + i, AppLogCategory::General, QStringLiteral("op-%1").arg(i), QString());
        const QStringList all = lines(builder(AppBundle{}, events, nullptr).makeReport(std::nullopt, {}));
        // The events lie between the two headings: the first index is one past the upper heading,
        // and the end index is the lower heading itself, so their difference is the number of
        // events.
        const qsizetype first = all.indexOf(QStringLiteral("recentEvents:")) + 1;
        const qsizetype end = all.indexOf(QStringLiteral("durableBreadcrumbs:"));
        QCOMPARE(end - first, 80);
        // The space after the name makes the match exact; without it, op-11 would also be found in
        // the line for op-119.
        QVERIFY(all.at(first).contains(QStringLiteral(" operation=op-40 ")));
        QVERIFY(all.at(end - 1).contains(QStringLiteral(" operation=op-119 ")));
    }

    void eventLinesAreRedactedAgain()
    {
        // The key cleans to "my-file", whose value the event keeps; only the whole line reads as a file pair.
        const AppLogEvent kept = logEvent(1714979000, AppLogCategory::General, QStringLiteral("export"),
                                          QStringLiteral("Saved"), {{"my file", "notes.txt"}});
        // Shows first that the event's own text still has the file name, so its absence from the
        // report can be due only to the report's own redaction.
        QVERIFY(kept.formattedMessage().contains(QStringLiteral("my-file=notes.txt")));
        const QString report = builder(AppBundle{}, {kept}, nullptr).makeReport(std::nullopt, {});
        QVERIFY(report.contains(QStringLiteral(" my-file=<redacted>")));
        QVERIFY(!report.contains(QStringLiteral("notes.txt")));
    }

    void everyFieldStaysOnItsLine()
    {
        // A journal file written by anyone, with texts that try to start lines of their own.
        const QString path = journalPath();
        // The file is written here without the journal class, so its folder has to be created by
        // hand.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The line breaks sit in the category and operation texts, one made to look like a new
        // entry and one like a header line.
        DurableDiagnosticBreadcrumb forged{Date::fromSecondsSince1970(1714978800),
                                           QStringLiteral("info"),
                                           QStringLiteral("ui\r\n- forged"),
                                           QStringLiteral("open\nbackupCount=9"),
                                           {}};
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DurableDiagnosticJournalSnapshot{true, {forged}}.encode());
        // Closing flushes the bytes to disk before the journal opens the same path.
        file.close();

        AppBundle bundle;
        bundle.shortVersion = QStringLiteral("1.2\nbuild=99");
        // U+2028 is the Unicode line separator, which some viewers show as a line break although
        // it is not a newline character.
        bundle.buildVersion = QStringLiteral("34\u2028x");
        BackupPreferences preferences = BackupPreferences::defaults(QStringLiteral("/b"));
        preferences.lastFailure =
            BackupFailureSummary(BackupFailureOperation::ManualBackup, BackupDestinationValidationStatus::Unknown, kNow,
                                 QStringLiteral("Try again\n- forged"));
        // The message has a newline and a terminal escape sequence, the detail a carriage return;
        // the report must print all three as visible escapes.
        const AppLogEvent event = logEvent(1714979000, AppLogCategory::General, QStringLiteral("op"),
                                           QStringLiteral("two\nlines\x1B[2J"), {{"detail", "a\rb"}});

        const QStringList all = lines(
            builder(bundle, {event}, std::make_shared<DurableDiagnosticJournal>(path)).makeReport(preferences, {}));
        // Fourteen header lines, two headings, one event and one breadcrumb make 18, so no text
        // managed to start a line. It also fixes the event at index 15 and the breadcrumb at index
        // 17.
        QCOMPARE(all.size(), 18);
        // With an unescaped break the value would end at "1.2", and a second build line would
        // appear before the real one.
        QCOMPARE(valueOf(all.join('\n'), QStringLiteral("version")), QStringLiteral("1.2\\nbuild=99"));
        QCOMPARE(valueOf(all.join('\n'), QStringLiteral("build")), QStringLiteral("34\\u{2028}x"));
        QCOMPARE(valueOf(all.join('\n'), QStringLiteral("backupFailure")),
                 QStringLiteral("manualBackup:unknown:Try again\\n- forged"));
        QCOMPARE(all.at(15), QStringLiteral("- 2024-05-06T07:03:20Z level=info category=general operation=op "
                                            "message=\"two\\nlines\\u{1b}[2J\" detail=a\\rb"));
        QCOMPARE(all.at(17), QStringLiteral("- 2024-05-06T07:00:00Z category=ui\\r\\n- forged "
                                            "operation=open\\nbackupCount=9 metadata=[:]"));
    }

    void locationClasses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // This is the redirected home. Two build rows below lie under it and still expect
        // build-products, so the narrower class has to win over user-home.
        const QString home = QDir::homePath();
        QTest::newRow("applications") << "/Applications/Tovarine.app"
                                      << "applications";
        QTest::newRow("build folder under home") << home + "/src/t/.build/debug/Tovarine"
                                                 << "build-products";
        QTest::newRow("derived data under home") << home + "/Library/DerivedData/T/Tovarine"
                                                 << "build-products";
        QTest::newRow("this build tree") << AppBundle::buildTreePath() + "/Tovarine/Tovarine"
                                         << "build-products";
        QTest::newRow("app data folder") << *hostkit::appDataFolder() + "/bin/Tovarine"
                                         << "application-support";
        QTest::newRow("private temporary folder") << *hostkit::privateTemporaryFolder() + "/Tovarine"
                                                  << "temporary";
        QTest::newRow("system temporary folder") << QDir::tempPath() + "/x/Tovarine"
                                                 << "temporary";
        QTest::newRow("home") << home + "/bin/Tovarine"
                              << "user-home";
        // The path begins with the same characters as the home folder but names its sibling
        // "home2", so a plain prefix test without a separator would misplace it.
        QTest::newRow("beside home, not in it") << home + "2/bin/Tovarine"
                                                << "other";
        QTest::newRow("installed") << "/usr/bin/tovarine"
                                   << "other";
        // An empty path must be classed like the unset one in emptyInputs.
        QTest::newRow("empty") << ""
                               << "unknown";
    }

    void locationClasses()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        AppBundle bundle;
        // One path goes into both fields, so the two report lines must classify it alike.
        bundle.bundlePath = path;
        bundle.executablePath = path;
        const QString report = builder(bundle, {}, nullptr).makeReport(std::nullopt, {});
        QCOMPARE(valueOf(report, QStringLiteral("bundleLocation")), expected);
        QCOMPARE(valueOf(report, QStringLiteral("executableLocation")), expected);
    }

    void writesPrivatelyAndAtomically()
    {
        const auto folder = hostkit::privateTemporaryFolder();
        QVERIFY(folder);
        const QString expectedPath = *folder + QStringLiteral("/Tovarine-Diagnostics-1714979289.txt");
        // A stale, readable file of the same name must not pass its mode on.
        {
            QFile stale(expectedPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale");
        }
        // This gives the stale file mode 0644, so the 0600 expected later cannot come from the old
        // file by chance.
        QVERIFY(QFile::setPermissions(expectedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));

        const Builder first = builder(AppBundle{}, {}, nullptr);
        QCOMPARE(first.writeReport(std::nullopt, {1, std::nullopt}), expectedPath);
        // Within the same second the second report replaces the first.
        const Builder second = builder(AppBundle{}, {}, nullptr, kNow.addingSeconds(0.2));
        // The clock reads 1714979289.95 here, the same whole second as before, so the name is
        // equal. The count of 2 instead of 1 shows whose content stayed.
        QCOMPARE(second.writeReport(std::nullopt, {2, std::nullopt}), expectedPath);

        QFile written(expectedPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The builder's clock is fixed, so making the text again gives the same timestamp and an
        // exact comparison is possible.
        QCOMPARE(QString::fromUtf8(written.readAll()), second.makeReport(std::nullopt, {2, std::nullopt}));
        QCOMPARE(test::fileMode(expectedPath), 0600);
        // Hidden files are listed too, so a leftover working file from either write would be
        // noticed.
        QCOMPARE(QDir(*folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tovarine-Diagnostics-1714979289.txt")});
    }

    void failedWriteLeavesNothing()
    {
        // A folder already holding a folder of the report's name: the write fails for any user.
        const QString folder = m_root.filePath(QStringLiteral("blocked"));
        // A folder in the report's place blocks the write even for root, whom file permissions
        // would not stop.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Tovarine-Diagnostics-1714979289.txt")));
        const Builder report = builder(AppBundle{}, {}, nullptr);
        QVERIFY_THROWS_EXCEPTION(PlatformError, report.writeReport(std::nullopt, {}, folder));
        // The blocking folder is still there and nothing was left beside it, so a failed write
        // cleans up its own files.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Tovarine-Diagnostics-1714979289.txt")});
        // A missing target folder is an error and is not created on the way, as the check after it
        // confirms.
        QVERIFY_THROWS_EXCEPTION(PlatformError,
                                 report.writeReport(std::nullopt, {}, m_root.filePath(QStringLiteral("missing"))));
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("missing"))));
    }

    void fileNameUsesWholeUnixSeconds()
    {
        // The fraction is cut: rounding 1714979289.999 would give a name ending in 290.
        QCOMPARE(Builder::reportFileName(Date::fromSecondsSince1970(1714979289.999)),
                 QStringLiteral("Tovarine-Diagnostics-1714979289.txt"));
        QCOMPARE(Builder::reportFileName(Date::fromSecondsSince1970(0)), QStringLiteral("Tovarine-Diagnostics-0.txt"));
    }
};

// Reports are plain text and files, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestDiagnosticReport)
#include "TestDiagnosticReport.moc"
