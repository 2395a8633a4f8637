#include "diagnostics/DurableDiagnosticJournal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tovarine;

namespace {

/// The program over a private home: its own data, settings and runtime folders.
struct Home {
    QTemporaryDir root;

    Home()
    {
        for (const char* name : {"data", "config", "runtime"}) {
            QDir().mkpath(root.filePath(QString::fromLatin1(name)));
            QFile::setPermissions(root.filePath(QString::fromLatin1(name)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QProcessEnvironment environment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TOVARINE_KEY_STORE"), QStringLiteral("file"));
        return environment;
    }

    QString socket() const { return root.filePath(QStringLiteral("runtime/com.hollbeck.tovarine/instance.socket")); }
    QString journal() const
    {
        return root.filePath(QStringLiteral("data/com.hollbeck.tovarine/diagnostic-breadcrumbs.json"));
    }

    void start(QProcess& process) const
    {
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(TOVARINE_PROGRAM), {});
    }
};

bool finishedWith(QProcess& process, int code)
{
    return process.waitForFinished(15'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == code;
}

} // namespace

class TestTovarineProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondStartExitsAtOnce();
    void signalsEndItCleanly_data();
    void signalsEndItCleanly();
};

void TestTovarineProgram::secondStartExitsAtOnce()
{
    Home home;
    QProcess first;
    home.start(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), 15'000);

    QProcess second;
    home.start(second);
    QVERIFY(finishedWith(second, 0));
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(finishedWith(first, 0));
}

void TestTovarineProgram::signalsEndItCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestTovarineProgram::signalsEndItCleanly()
{
    QFETCH(int, signalNumber);

    Home home;
    QProcess program;
    home.start(program);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), 15'000);
    // Running, it counts as not cleanly ended.
    QTRY_VERIFY(QFile::exists(home.journal()));
    QFile running(home.journal());
    QVERIFY(running.open(QIODevice::ReadOnly));
    QVERIFY(!DurableDiagnosticJournalSnapshot::decode(running.readAll()).cleanExit);

    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(finishedWith(program, 0));
    QFile ended(home.journal());
    QVERIFY(ended.open(QIODevice::ReadOnly));
    QVERIFY(DurableDiagnosticJournalSnapshot::decode(ended.readAll()).cleanExit);
}

QTEST_GUILESS_MAIN(TestTovarineProgram)
#include "TestTovarineProgram.moc"
