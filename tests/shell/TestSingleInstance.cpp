/*
 * Starts a helper program as separate processes that share one temporary folder, and reads what
 * each prints to learn which role it took. The first start in a folder prints primary; a later one
 * prints secondary, makes the first print reopen and exits with 0. The other cases put that under
 * strain: a killed primary, four starts at once, a socket nobody answers, and termination signals.
 * The processes run in their own time, so the cases wait for their output or exit up to a long
 * deadline.
 */
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// A start under the sanitizers on a busy machine can take many seconds: these are limits
// on waiting for the helper's own lines, not expectations of speed.
constexpr int helperDeadlineMs = 60'000;

/// A started helper; killed at the end of the case if still running.
struct Start {
    // Held by pointer because a QProcess cannot be moved, while a Start must be movable to live in
    // a vector.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    explicit Start(const QString& folder) { process->start(QStringLiteral(TOVARINE_SINGLE_INSTANCE_HELPER), {folder}); }
    ~Start()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    Start(Start&&) = default;

    /// The lines printed so far.
    QStringList lines()
    {
        // Reading drains the pipe, so the output is gathered here and the whole of it is split on
        // each call; that lets callers poll and count lines.
        m_output += process->readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool finishedWith(int code)
    {
        // waitForFinished() answers false for a process already seen to end.
        const bool ended = process->state() == QProcess::NotRunning || process->waitForFinished(helperDeadlineMs);
        // A process ended by a signal has no normal exit, so it fails here whatever its code.
        return ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == code;
    }

private:
    QByteArray m_output;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondStartReopensTheFirstAndExits();
    void killedInstanceBlocksNothing();
    void simultaneousStartsMakeOnePrimary();
    void aRunningInstanceSlowToAnswerKeepsItsPlace();
    void terminationSignalsEndTheEventLoop_data();
    void terminationSignalsEndTheEventLoop();
};

void TestSingleInstance::secondStartReopensTheFirstAndExits()
{
    QTemporaryDir folder;
    Start first(folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(first.lines(), QStringList{QStringLiteral("primary")}, helperDeadlineMs);

    // Each later start must add one reopen line, so the count is 1 after the first and 2 after the
    // second.
    for (int i = 1; i <= 2; ++i) {
        Start later(folder.path());
        QVERIFY(later.finishedWith(0));
        QCOMPARE(later.lines(), QStringList{QStringLiteral("secondary")});
        QTRY_COMPARE_WITH_TIMEOUT(first.lines().count(QStringLiteral("reopen")), i, helperDeadlineMs);
    }
    // Only the owner may connect.
    QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("instance.socket"))).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
             QFileDevice::Permissions());
}

void TestSingleInstance::killedInstanceBlocksNothing()
{
    QTemporaryDir folder;
    {
        Start killed(folder.path());
        QTRY_COMPARE_WITH_TIMEOUT(killed.lines(), QStringList{QStringLiteral("primary")}, helperDeadlineMs);
        ::kill(pid_t(killed.process->processId()), SIGKILL);
        QVERIFY(killed.process->waitForFinished(helperDeadlineMs));
    }
    // SIGKILL leaves no chance to clean up, so the socket file stays behind; without it the next
    // start would have nothing stale to get past.
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("instance.socket"))));

    Start next(folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(next.lines(), QStringList{QStringLiteral("primary")}, helperDeadlineMs);
    Start later(folder.path());
    QVERIFY(later.finishedWith(0));
    QTRY_COMPARE_WITH_TIMEOUT(next.lines().count(QStringLiteral("reopen")), 1, helperDeadlineMs);
}

void TestSingleInstance::simultaneousStartsMakeOnePrimary()
{
    QTemporaryDir folder;
    std::vector<Start> starts;
    starts.reserve(4);
    // All four are started before the first is waited for, so they compete for the place.
    for (int i = 0; i < 4; ++i)
        starts.emplace_back(folder.path());

    int primaries = 0;
    int secondaries = 0;
    for (Start& start : starts) {
        QTRY_VERIFY_WITH_TIMEOUT(!start.lines().isEmpty(), helperDeadlineMs);
        // The role is the first line; a primary may print reopen lines after it.
        const QString role = start.lines().first();
        if (role == QStringLiteral("primary"))
            ++primaries;
        else if (role == QStringLiteral("secondary") && start.finishedWith(0))
            ++secondaries;
    }
    QCOMPARE(primaries, 1);
    QCOMPARE(secondaries, 3);
}

void TestSingleInstance::aRunningInstanceSlowToAnswerKeepsItsPlace()
{
    QTemporaryDir folder;
    // Listens but never answers, as an instance busy on its main thread.
    QLocalServer busy;
    // This process accepts nothing while finishedWith() blocks below, but the system still lets a
    // client connect to a listening socket, so the helper finds someone there and gets no reply.
    QVERIFY(busy.listen(folder.filePath(QStringLiteral("instance.socket"))));

    Start later(folder.path());
    QVERIFY(later.finishedWith(0));
    QCOMPARE(later.lines(), QStringList{QStringLiteral("secondary")});
    QVERIFY(QFileInfo::exists(busy.fullServerName()));
}

void TestSingleInstance::terminationSignalsEndTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestSingleInstance::terminationSignalsEndTheEventLoop()
{
    QFETCH(int, signalNumber);

    QTemporaryDir folder;
    Start instance(folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(instance.lines(), QStringList{QStringLiteral("primary")}, helperDeadlineMs);
    ::kill(pid_t(instance.process->processId()), signalNumber);
    // By default these signals kill a process outright; exit code 0 and the aboutToQuit line show
    // that the event loop ended instead.
    QVERIFY(instance.finishedWith(0));
    QCOMPARE(instance.lines(), (QStringList{QStringLiteral("primary"), QStringLiteral("aboutToQuit")}));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
