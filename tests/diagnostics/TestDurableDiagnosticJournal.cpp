#include "HostKit/AppFolders.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/PrivacyLogger.h"
#include "support/FileMode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tovarine;

namespace {

AppLogEvent makeEvent(AppLogCategory category, const QString& operation, const LogMetadata& metadata = {})
{
    return AppLogEvent(Date::fromSecondsSinceReferenceDate(700000000.25), AppLogLevel::Notice, category, operation,
                       QStringLiteral("message text"), metadata, QStringLiteral("an error"));
}

} // namespace

class TestDurableDiagnosticJournal final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString journalPath() const { return m_dir->filePath(QStringLiteral("app/nested/diagnostic-breadcrumbs.json")); }

    DurableDiagnosticJournalSnapshot fileSnapshot() const
    {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return DurableDiagnosticJournalSnapshot::decode(file.readAll());
    }

    static QStringList operations(const QList<DurableDiagnosticBreadcrumb>& crumbs)
    {
        QStringList result;
        for (const auto& crumb : crumbs)
            result << crumb.operation;
        return result;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void keepsOnlyItsFiveCategories()
    {
        DurableDiagnosticJournal journal(journalPath());
        journal.log(makeEvent(AppLogCategory::Sqlite, QStringLiteral("dropped")));
        journal.log(makeEvent(AppLogCategory::General, QStringLiteral("dropped")));
        QVERIFY(journal.priorBreadcrumbs().isEmpty());
        QVERIFY(!QFile::exists(journalPath()));
        for (AppLogCategory category : allAppLogCategories())
            journal.log(makeEvent(category, rawValue(category)));
        const QStringList expected{QStringLiteral("startup"), QStringLiteral("capture"), QStringLiteral("ui"),
                                   QStringLiteral("maintenance"), QStringLiteral("focusAudit")};
        QCOMPARE(operations(journal.priorBreadcrumbs()), expected);
        journal.flush();
        QCOMPARE(operations(fileSnapshot().breadcrumbs), expected);
    }

    void breadcrumbKeepsOnlyAllowListedMetadata()
    {
        DurableDiagnosticJournal journal(journalPath());
        journal.log(makeEvent(AppLogCategory::Startup, QStringLiteral("launch"),
                              {{QStringLiteral("result"), QStringLiteral("ok")},
                               {QStringLiteral("clipID"), QStringLiteral("123")},
                               {QStringLiteral("path"), QStringLiteral("/x")},
                               {QStringLiteral("Result"), QStringLiteral("case differs")},
                               {QStringLiteral("autoBackupEnabled"), QStringLiteral("true")}}));
        const DurableDiagnosticBreadcrumb expected{Date::fromSecondsSinceReferenceDate(700000000.25),
                                                   QStringLiteral("notice"),
                                                   QStringLiteral("startup"),
                                                   QStringLiteral("launch"),
                                                   {{QStringLiteral("result"), QStringLiteral("ok")},
                                                    {QStringLiteral("autoBackupEnabled"), QStringLiteral("true")}}};
        QCOMPARE(journal.priorBreadcrumbs(), QList<DurableDiagnosticBreadcrumb>{expected});
        journal.flush();
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains("message text"));
        QVERIFY(!bytes.contains("an error"));
        QVERIFY(!bytes.contains('\n'));
    }

    void keepsNewestEightyAcrossInstances()
    {
        {
            DurableDiagnosticJournal journal(journalPath());
            for (int i = 0; i <= 80; ++i)
                journal.log(makeEvent(AppLogCategory::Capture, QStringLiteral("op-%1").arg(i)));
            QCOMPARE(journal.priorBreadcrumbs().size(), 80);
            QCOMPARE(journal.priorBreadcrumbs().first().operation, QStringLiteral("op-1"));
        }
        DurableDiagnosticJournal reopened(journalPath());
        reopened.log(makeEvent(AppLogCategory::Ui, QStringLiteral("op-81")));
        const auto crumbs = reopened.priorBreadcrumbs();
        QCOMPARE(crumbs.size(), 80);
        QCOMPARE(crumbs.first().operation, QStringLiteral("op-2"));
        QCOMPARE(crumbs.last().operation, QStringLiteral("op-81"));
        reopened.flush();
        QCOMPARE(fileSnapshot(), (DurableDiagnosticJournalSnapshot{false, crumbs}));
    }

    void unreadableFileCountsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"cleanExit\": tr");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("breadcrumb without metadata")
            << QByteArray("{\"cleanExit\":false,\"breadcrumbs\":[{\"date\":1,\"level\":\"info\",\"category\":"
                          "\"ui\",\"operation\":\"x\"}]}");
        QTest::newRow("metadata value not a string")
            << QByteArray("{\"cleanExit\":false,\"breadcrumbs\":[{\"date\":1,\"level\":\"info\",\"category\":"
                          "\"ui\",\"operation\":\"x\",\"metadata\":{\"count\":3}}]}");
        QTest::newRow("flag not a boolean") << QByteArray("{\"cleanExit\":\"yes\",\"breadcrumbs\":[]}");
    }

    void unreadableFileCountsAsEmpty()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(QFileInfo(journalPath()).absolutePath()));
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        DurableDiagnosticJournal journal(journalPath());
        QVERIFY(journal.priorBreadcrumbs().isEmpty());
        QVERIFY(!journal.hadUncleanPriorExit());
        journal.markCleanExit();
        QCOMPARE(fileSnapshot(), (DurableDiagnosticJournalSnapshot{true, {}}));
    }

    void priorExitIsReadFromTheFlagAsLoaded_data()
    {
        QTest::addColumn<bool>("loggedBefore");
        QTest::addColumn<bool>("exitedCleanly");
        QTest::addColumn<bool>("unclean");
        QTest::newRow("crashed after logging") << true << false << true;
        QTest::newRow("exited cleanly") << true << true << false;
        QTest::newRow("crashed with an empty journal") << false << false << false;
    }

    void priorExitIsReadFromTheFlagAsLoaded()
    {
        QFETCH(bool, loggedBefore);
        QFETCH(bool, exitedCleanly);
        QFETCH(bool, unclean);
        {
            DurableDiagnosticJournal previous(journalPath());
            previous.beginSession();
            if (loggedBefore)
                previous.log(makeEvent(AppLogCategory::Startup, QStringLiteral("launch")));
            if (exitedCleanly)
                previous.markCleanExit();
            QVERIFY(!previous.hadUncleanPriorExit());
            QCOMPARE(fileSnapshot().cleanExit, exitedCleanly);
        }
        DurableDiagnosticJournal current(journalPath());
        QCOMPARE(current.hadUncleanPriorExit(), unclean);
        // Marking this run, and ending it cleanly, does not rewrite what the previous run left.
        current.beginSession();
        QCOMPARE(current.hadUncleanPriorExit(), unclean);
        QVERIFY(!fileSnapshot().cleanExit);
        current.markCleanExit();
        QCOMPARE(current.hadUncleanPriorExit(), unclean);
        QVERIFY(fileSnapshot().cleanExit);
    }

    void aSessionIsWrittenOnlyWhenTheFlagChanges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("firstWrites");
        const QByteArray crumb = "[{\"date\":1,\"level\":\"info\",\"category\":\"ui\",\"operation\":\"x\","
                                 "\"metadata\":{}}]";
        QTest::newRow("no file") << QByteArray() << 1;
        QTest::newRow("unreadable file") << QByteArray("{\"cleanExit\": fal") << 1;
        QTest::newRow("after a clean exit") << "{\"cleanExit\":true,\"breadcrumbs\":" + crumb + "}" << 1;
        QTest::newRow("after an unclean exit") << "{\"cleanExit\":false,\"breadcrumbs\":" + crumb + "}" << 0;
    }

    void aSessionIsWrittenOnlyWhenTheFlagChanges()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, firstWrites);
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(journalPath()).absolutePath()));
            QFile existing(journalPath());
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(file);
        }
        std::atomic<int> writes = 0;
        DurableDiagnosticJournal journal(journalPath(), [&](const QString& path, const QByteArray& bytes) {
            ++writes;
            hostkit::writePrivateFileAtomically(path, bytes);
        });
        journal.beginSession();
        QCOMPARE(writes.load(), firstWrites);
        QVERIFY(!fileSnapshot().cleanExit);
        // Each logger over the default sinks begins the session again: the file holds it already.
        journal.beginSession();
        journal.beginSession();
        QCOMPARE(writes.load(), firstWrites);
        // A clean exit marked in between changes the flag, so the next session is written again.
        journal.markCleanExit();
        QVERIFY(fileSnapshot().cleanExit);
        journal.beginSession();
        QCOMPARE(writes.load(), firstWrites + 2);
        QVERIFY(!fileSnapshot().cleanExit);
    }

    void fileIsPrivateAndReplacedWhole()
    {
        QVERIFY(QDir().mkpath(QFileInfo(journalPath()).absolutePath()));
        QFile loose(journalPath());
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.write("{}");
        loose.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        loose.close();
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(journalPath()).absolutePath()).constData(), 0755), 0);

        DurableDiagnosticJournal journal(journalPath());
        journal.beginSession();
        QCOMPARE(test::fileMode(journalPath()), 0600);
        QCOMPARE(test::fileMode(QFileInfo(journalPath()).absolutePath()), 0700);
        QCOMPARE(QDir(QFileInfo(journalPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("diagnostic-breadcrumbs.json")});
    }

    void concurrentLoggingKeepsOneConsistentFile()
    {
        DurableDiagnosticJournal journal(journalPath());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&journal, t] {
                for (int i = 0; i < 30; ++i)
                    journal.log(makeEvent(AppLogCategory::Capture, QStringLiteral("t%1-%2").arg(t).arg(i)));
            });
        }
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(journal.priorBreadcrumbs().size(), 80);
        journal.flush();
        QCOMPARE(fileSnapshot(), (DurableDiagnosticJournalSnapshot{false, journal.priorBreadcrumbs()}));
    }

    void keptEventsAreWrittenTogetherOffTheCallersThread()
    {
        QSemaphore logged;
        std::atomic<int> writes = 0;
        DurableDiagnosticJournal journal(journalPath(), [&](const QString& path, const QByteArray& bytes) {
            // The first write waits until every event is logged: a caller that wrote itself would wait here.
            if (writes++ == 0)
                logged.tryAcquire(1, 10'000);
            hostkit::writePrivateFileAtomically(path, bytes);
        });
        for (int i = 0; i < 200; ++i)
            journal.log(makeEvent(AppLogCategory::Capture, QStringLiteral("op-%1").arg(i)));
        logged.release();
        journal.flush();
        QVERIFY2(writes <= 2, qPrintable(QString::number(writes)));
        QCOMPARE(fileSnapshot(), (DurableDiagnosticJournalSnapshot{false, journal.priorBreadcrumbs()}));
        QCOMPARE(journal.priorBreadcrumbs().last().operation, QStringLiteral("op-199"));
    }

    void everyEventSurvivesAKillSoonAfter()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            DurableDiagnosticJournal journal(journalPath());
            for (int i = 0; i < 50; ++i)
                journal.log(makeEvent(AppLogCategory::Capture, QStringLiteral("op-%1").arg(i)));
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        // The worker writes without being asked; a loaded machine only delays it.
        QDeadlineTimer patience(30000);
        while (fileSnapshot().breadcrumbs.size() < 50 && !patience.hasExpired())
            QThread::msleep(50);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const QList<DurableDiagnosticBreadcrumb> crumbs = fileSnapshot().breadcrumbs;
        QCOMPARE(crumbs.size(), 50);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(crumbs.at(i).operation, QStringLiteral("op-%1").arg(i));
    }
};

QTEST_GUILESS_MAIN(TestDurableDiagnosticJournal)
#include "TestDurableDiagnosticJournal.moc"
