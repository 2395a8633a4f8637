#include "diagnostics/DurableDiagnosticJournal.h"
#include "services/PreferenceStores.h"
#include "services/UserDefaults.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"
#include "support/X11PointerDrag.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLockFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovarine;

namespace {

/// The program over a private home: its own data, settings and runtime folders.
struct Home {
    QTemporaryDir root;
    /// Whether the program writes its focus-audit trail (window events) to its log.
    bool focusAudit = false;
    /// Set in the program's environment besides the private folders.
    QList<QPair<QString, QString>> extraEnvironment;

    Home()
    {
        for (const char* name : {"data", "config", "runtime"}) {
            QDir().mkpath(root.filePath(QString::fromLatin1(name)));
            QFile::setPermissions(root.filePath(QString::fromLatin1(name)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QProcessEnvironment environment(const QString& runtime = QStringLiteral("runtime")) const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(runtime));
        environment.insert(QStringLiteral("TOVARINE_KEY_STORE"), QStringLiteral("file"));
        environment.insert(QStringLiteral("TOVARINE_STDERR_LOGS"), QStringLiteral("1"));
        if (focusAudit)
            environment.insert(QStringLiteral("TOVARINE_FOCUS_AUDIT"), QStringLiteral("1"));
        for (const auto& [name, value] : extraEnvironment)
            environment.insert(name, value);
        return environment;
    }

    /// The first-run sheet done, as after a first start: it would take the keyboard.
    void pastFirstRun() const
    {
        const QString folder = root.filePath(QStringLiteral("config/com.hollbeck.tovarine"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        UserDefaults(folder + QStringLiteral("/Tovarine.conf"))
            .set(QString::fromLatin1(preferenceKeys::onboarding), true, QStringLiteral("test-onboarding"));
    }

    QString socket() const { return root.filePath(QStringLiteral("runtime/com.hollbeck.tovarine/instance.socket")); }
    QString journal() const
    {
        return root.filePath(QStringLiteral("data/com.hollbeck.tovarine/diagnostic-breadcrumbs.json"));
    }
    bool endedCleanly() const
    {
        QFile ended(journal());
        return ended.open(QIODevice::ReadOnly) && DurableDiagnosticJournalSnapshot::decode(ended.readAll()).cleanExit;
    }

    /// Each database file of the store with its bytes' hash and modification time.
    QStringList storeState() const
    {
        QStringList state;
        QDirIterator files(root.filePath(QStringLiteral("data/com.hollbeck.tovarine")), {QStringLiteral("*.sqlite*")},
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            state << path + QLatin1Char(' ') +
                         QString::fromLatin1(
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()) +
                         QLatin1Char(' ') + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        state.sort();
        return state;
    }

    /// What the program logged, each start's log in a file of its own.
    QByteArray logs(const QProcess& process) const
    {
        QFile file(logPath(process));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// The end of that log, short enough that a failure message, which the toolkit cuts
    /// near 1 KiB, still shows the last lines.
    QByteArray tail(const QProcess& process) const { return logs(process).right(700); }

    QString logPath(const QProcess& process) const
    {
        return root.filePath(QStringLiteral("log-%1.txt").arg(quintptr(&process)));
    }

    void start(QProcess& process, const QString& runtime = QStringLiteral("runtime")) const
    {
        process.setProcessEnvironment(environment(runtime));
        process.setStandardErrorFile(logPath(process));
        process.start(QStringLiteral(TOVARINE_PROGRAM), {});
    }
};

/// How long a cold start may take to bring the studio to the front: a sanitized start
/// beside a full build and suite has passed 30 s. A limit on waiting, not a speed.
constexpr int kColdStartMs = 90'000;
/// How long a program may take to be gone once told to quit: a quit that never comes
/// is what the tests catch, and a sanitized shutdown on a loaded machine has taken 3 s.
constexpr int kExitMs = 60'000;
/// How long one step of a running program (a log line, a window, an answer) may take on
/// a machine kept busy, where a sanitized start beside two suites and a build took 19 s
/// to open its socket. A limit on waiting that only a failing row reaches.
constexpr int kStepMs = 60'000;

bool finishedWith(QProcess& process, int code)
{
    return process.waitForFinished(kColdStartMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == code;
}

hostkit::ApplicationWorkspace& workspace()
{
    static const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
    return *workspace;
}

/// The program's window that the window manager names active; 0 when none of its windows is.
quintptr activeWindowOf(const QProcess& program)
{
    const hostkit::RunningApplicationPtr front = workspace().frontmostApplication();
    return front && front->processIdentifier() == program.processId() ? front->windowId() : 0;
}

/// Whether one of the program's windows is the display's active one.
bool isFrontmost(const QProcess& program)
{
    return activeWindowOf(program) != 0;
}

/// Why the program is not in front, for a failure message: the active window and the
/// process the workspace reads for it, the program's managed windows, then its log's end.
QByteArray notFrontmost(const Home& home, const QProcess& program)
{
    const hostkit::RunningApplicationPtr front = workspace().frontmostApplication();
    QStringList own;
    for (const quintptr window : test::clientWindowsOf(program.processId()))
        own << QString::number(window, 16);
    return QStringLiteral("active %1, taken for process %2; process %3 manages [%4]; ")
               .arg(QString::number(test::activeWindow(), 16),
                    front ? QString::number(front->processIdentifier()) : QStringLiteral("none"),
                    QString::number(program.processId()), own.join(QLatin1Char(' ')))
               .toUtf8() +
           home.tail(program);
}

/// The signals whose line `field` ("SigCgt:", "SigIgn:") of the process's status in /proc
/// names, as a mask (bit n-1 for signal n); 0 when unreadable.
qulonglong signalMask(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

constexpr qulonglong bit(int signalNumber)
{
    return 1ULL << (signalNumber - 1);
}

/// Whether the process catches SIGTERM, SIGINT and SIGHUP, as its status in /proc says.
bool catchesTerminationSignals(qint64 pid)
{
    const qulonglong wanted = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);
    return (signalMask(pid, "SigCgt:") & wanted) == wanted;
}

/// Tells when another process opens a file (the file's own opens included once watched).
class OpenWatch final {
public:
    explicit OpenWatch(const QString& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_watch >= 0; }
    /// Whether the file was opened since the last call.
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

/// FIFOs no program writes to, each watched for a reader: opened for writing without
/// blocking, which succeeds only while a reader has it open (one stuck in its open
/// included), is tried again and again until this object goes. A reader found is let go
/// at once, reading an empty file, and remembered.
class WatchedFifos final {
public:
    explicit WatchedFifos(const QStringList& paths)
    {
        for (const QString& path : paths) {
            m_paths.append(QFile::encodeName(path));
            m_made = m_made && ::mkfifo(m_paths.constLast().constData(), 0600) == 0;
        }
        m_watch = std::thread([this] {
            while (!m_done.load()) {
                for (const QByteArray& path : m_paths) {
                    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        m_read = true;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~WatchedFifos()
    {
        m_done = true;
        m_watch.join();
    }
    WatchedFifos(const WatchedFifos&) = delete;
    WatchedFifos& operator=(const WatchedFifos&) = delete;

    bool made() const { return m_made; }
    /// Whether a reader had one of them open since the start.
    bool read() const { return m_read.load(); }

private:
    QList<QByteArray> m_paths;
    bool m_made = true;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_read{false};
    std::thread m_watch;
};

/// Where in its start the program is when the signal comes.
enum class StartMoment {
    /// Its handlers are in place, the first thing it does: the application object is yet to come.
    HandlersInPlace,
    /// It waits for its turn while an earlier start holds the start lock.
    WaitingForItsTurn,
    /// It has logged its first line: the runtime is being built.
    FirstLogLine,
};

/// A key typed with Ctrl, as a person would, through XTest.
bool typeWithCtrl(quint16 storedKeyCode)
{
    const auto poster = hostkit::createKeyPoster();
    return poster->postKey(storedKeyCode, true, hostkit::CtrlKey) &&
           poster->postKey(storedKeyCode, false, hostkit::CtrlKey);
}

bool type(quint16 storedKeyCode)
{
    const auto poster = hostkit::createKeyPoster();
    return poster->postKey(storedKeyCode, true, 0) && poster->postKey(storedKeyCode, false, 0);
}

// Stored key codes.
constexpr quint16 kKeyS = 1;
constexpr quint16 kKeyQ = 12;
constexpr quint16 kKeyComma = 43;
constexpr quint16 kKeyReturn = 36;
constexpr quint16 kKeyUp = 126;
constexpr quint16 kKeyDown = 125;

} // namespace

class TestTovarineProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheStudioActiveAndTheIconDocked_data();
    void startsWithTheStudioActiveAndTheIconDocked();
    void secondStartExitsAtOnceAndTogglesTheStudio();
    void theFirstRunSheetKeepsTheStudioUpAtEveryOpening();
    void aSecondStartHandsOverBeforeItSetsUpAUserInterface();
    void aKilledInstanceBlocksNothing();
    void signalsEndItCleanly_data();
    void signalsEndItCleanly();
    void signalsDuringTheStartEndItCleanly_data();
    void signalsDuringTheStartEndItCleanly();
    void aHangUpIgnoredAtTheStartStaysIgnored();
    void quitEndsItCleanly_data();
    void quitEndsItCleanly();
    void aSecondCopyOverTheSameStoreLeavesItAlone();
    void aSignalDuringASlowCopyEndsItAtOnce();
    void aSignalDuringAHeldSaveEndsItAtOnce();
    void theSaveDialogReadsNoIndexOfTheIconTheme();
};

void TestTovarineProgram::startsWithTheStudioActiveAndTheIconDocked_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("SIGTERM at once") << 0;
    QTest::newRow("SIGTERM after 300 ms") << 300;
    QTest::newRow("SIGTERM after 1 s") << 1000;
}

void TestTovarineProgram::startsWithTheStudioActiveAndTheIconDocked()
{
    test::Tray tray;
    // Up before the program asks for it.
    QVERIFY(tray.ready());
    Home home;
    QProcess program;
    home.start(program);
    // Each row is a cold start beside a tray; under the sanitizers on a busy machine that
    // has taken all of 20 s.
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(program); }, kColdStartMs),
             notFrontmost(home, program).constData());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=status-item-setup"), kStepMs);
    const QList<QByteArray> lines = home.logs(program).split('\n');
    const auto setup = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
        return line.contains("operation=status-item-setup");
    });
    QVERIFY(setup != lines.cend());
    QVERIFY2(setup->contains("buttonAvailable=true"), setup->constData());

    // Soon after the start, with the studio up and the icon docked, a SIGTERM still
    // ends it cleanly: the studio declining to close must not swallow the quit.
    QFETCH(int, delayMs);
    QTest::qWait(delayMs);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY2(finishedWith(program, 0), home.tail(program).constData());
    QFile ended(home.journal());
    QVERIFY(ended.open(QIODevice::ReadOnly));
    QVERIFY(DurableDiagnosticJournalSnapshot::decode(ended.readAll()).cleanExit);
}

void TestTovarineProgram::secondStartExitsAtOnceAndTogglesTheStudio()
{
    Home home;
    home.pastFirstRun();
    QProcess first;
    home.start(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(first); }, kColdStartMs), notFrontmost(home, first).constData());

    // Each later start exits and hides or shows the studio, as its log tells.
    for (const bool shownAfter : {false, true}) {
        const QByteArray step = shownAfter ? "operation=panel-show-complete" : "operation=panel-hide-complete";
        const qsizetype before = home.logs(first).count(step);
        QProcess again;
        home.start(again);
        QVERIFY(finishedWith(again, 0));
        QCOMPARE(first.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(home.logs(first).count(step), before + 1, kStepMs);
        if (shownAfter)
            QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(first), kStepMs);
    }

    first.terminate();
    QVERIFY(finishedWith(first, 0));
}

void TestTovarineProgram::theFirstRunSheetKeepsTheStudioUpAtEveryOpening()
{
    test::Tray tray;
    QVERIFY(tray.ready());
    Home home;
    QProcess program;
    home.start(program);
    // The studio, and over it the first-run sheet, modal, which has the keyboard.
    quintptr studio = 0;
    quintptr sheet = 0;
    const auto findWindows = [&] {
        studio = sheet = 0;
        for (const quintptr window : test::clientWindowsOf(program.processId()))
            (test::windowStateNames(window).contains(QStringLiteral("_NET_WM_STATE_MODAL")) ? sheet : studio) = window;
        return studio != 0 && sheet != 0;
    };
    QVERIFY2(QTest::qWaitFor(findWindows, kColdStartMs), home.tail(program).constData());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=panel-show-complete"), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), sheet, kStepMs);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint icon(screen.right() - 12, screen.top() + 12);
    QTRY_COMPARE_WITH_TIMEOUT(test::processAt(icon), program.processId(), kStepMs);

    const auto openings = [&] {
        return home.logs(program).count("operation=panel-show-complete") +
               home.logs(program).count("operation=panel-hide-complete");
    };
    for (const bool fromTray : {true, false}) {
        const qsizetype before = openings();
        if (fromTray) {
            // The icon's menu, and its first entry, "Open Tovarine".
            QVERIFY(test::clickThroughXTest(icon, 3));
            QTRY_VERIFY_WITH_TIMEOUT(test::hasOpenPopup(program.processId()), kStepMs);
            QVERIFY(type(kKeyDown));
            QVERIFY(type(kKeyReturn));
        } else {
            QProcess again;
            home.start(again);
            QVERIFY(finishedWith(again, 0));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(openings() > before, home.tail(program).constData(), kStepMs);
        QVERIFY(test::windowManagerCaughtUp(kStepMs));
        const QByteArray by = fromTray ? "by the tray" : "by a second start";
        QVERIFY2(!home.logs(program).contains("operation=panel-hide-complete"), by + " the studio was hidden");
        const QList<quintptr> shown = test::clientWindowsOf(program.processId());
        QVERIFY2(shown.contains(studio) && shown.contains(sheet), by);
        QTRY_VERIFY_WITH_TIMEOUT(test::isStackedBelow(studio, sheet), kStepMs);
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), sheet, kStepMs);
    }

    program.terminate();
    QVERIFY(finishedWith(program, 0));
}

void TestTovarineProgram::aSecondStartHandsOverBeforeItSetsUpAUserInterface()
{
    Home home;
    home.pastFirstRun();
    QProcess first;
    home.start(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(first).contains("operation=panel-show-complete"), kColdStartMs);

    // Given a display that does not exist, a start that set up its windows, icons and
    // fonts before handing over would end there; the hand-over needs none of them.
    QProcess again;
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65535"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    again.setProcessEnvironment(environment);
    again.setStandardErrorFile(home.logPath(again));
    const qsizetype hidden = home.logs(first).count("operation=panel-hide-complete");
    again.start(QStringLiteral(TOVARINE_PROGRAM), {});
    QVERIFY2(finishedWith(again, 0), home.tail(again).constData());
    QTRY_COMPARE_WITH_TIMEOUT(home.logs(first).count("operation=panel-hide-complete"), hidden + 1, kStepMs);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(finishedWith(first, 0));
}

void TestTovarineProgram::aKilledInstanceBlocksNothing()
{
    Home home;
    QProcess killed;
    home.start(killed);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    killed.kill();
    QVERIFY(killed.waitForFinished(kExitMs));
    QVERIFY(QFile::exists(home.socket()));

    QProcess next;
    home.start(next);
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(next); }, kColdStartMs), notFrontmost(home, next).constData());
    QCOMPARE(next.state(), QProcess::Running);
    next.terminate();
    QVERIFY(finishedWith(next, 0));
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
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    // Running, it counts as not cleanly ended.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.journal()), kStepMs);
    QFile running(home.journal());
    QVERIFY(running.open(QIODevice::ReadOnly));
    QVERIFY(!DurableDiagnosticJournalSnapshot::decode(running.readAll()).cleanExit);

    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(finishedWith(program, 0));
    QFile ended(home.journal());
    QVERIFY(ended.open(QIODevice::ReadOnly));
    QVERIFY(DurableDiagnosticJournalSnapshot::decode(ended.readAll()).cleanExit);
}

void TestTovarineProgram::aHangUpIgnoredAtTheStartStaysIgnored()
{
    // Started as nohup starts a program: the terminal's hang-up is not for it.
    Home home;
    QProcess program;
    program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    home.start(program);
    QVERIFY(program.waitForStarted(kColdStartMs));
    const qint64 pid = program.processId();
    const qulonglong ending = bit(SIGTERM) | bit(SIGINT);
    QVERIFY2(QTest::qWaitFor([&] { return (signalMask(pid, "SigCgt:") & ending) == ending; }, kColdStartMs),
             home.tail(program).constData());
    QVERIFY(signalMask(pid, "SigIgn:") & bit(SIGHUP));
    QVERIFY(!(signalMask(pid, "SigCgt:") & bit(SIGHUP)));
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY2(finishedWith(program, 0), home.tail(program).constData());
}

void TestTovarineProgram::signalsDuringTheStartEndItCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<StartMoment>("moment");
    const QList<QPair<const char*, StartMoment>> moments = {
        {"handlers in place", StartMoment::HandlersInPlace},
        {"waiting for its turn", StartMoment::WaitingForItsTurn},
        {"first log line", StartMoment::FirstLogLine},
    };
    for (const auto& [name, number] :
         QList<QPair<const char*, int>>{{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
        for (const auto& [momentName, moment] : moments)
            QTest::addRow("%s, %s", name, momentName) << number << moment;
    }
}

void TestTovarineProgram::signalsDuringTheStartEndItCleanly()
{
    QFETCH(int, signalNumber);
    QFETCH(StartMoment, moment);

    Home home;
    home.pastFirstRun();
    // An earlier start holds the lock that starts take their turn by.
    const QString folder = home.root.filePath(QStringLiteral("runtime/com.hollbeck.tovarine"));
    QVERIFY(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QLockFile earlierStart(QDir(folder).filePath(QStringLiteral("instance.lock")));
    std::unique_ptr<OpenWatch> lookedAtTheLock;
    if (moment == StartMoment::WaitingForItsTurn) {
        QVERIFY(earlierStart.tryLock(0));
        lookedAtTheLock = std::make_unique<OpenWatch>(earlierStart.fileName());
        QVERIFY(lookedAtTheLock->watching());
    }

    QProcess program;
    home.start(program);
    QVERIFY(program.waitForStarted(kColdStartMs));
    const qint64 pid = program.processId();
    switch (moment) {
    case StartMoment::HandlersInPlace:
        // Polled without pause: the handlers are the start's first step.
        QVERIFY2(QTest::qWaitFor([&] { return catchesTerminationSignals(pid); }, kColdStartMs),
                 home.tail(program).constData());
        break;
    case StartMoment::WaitingForItsTurn:
        // It reads who holds the lock while it waits.
        QVERIFY2(QTest::qWaitFor([&] { return lookedAtTheLock->opened(); }, kColdStartMs),
                 home.tail(program).constData());
        break;
    case StartMoment::FirstLogLine:
        QVERIFY2(QTest::qWaitFor([&] { return !home.logs(program).isEmpty(); }, kColdStartMs),
                 home.tail(program).constData());
        break;
    }
    ::kill(pid_t(pid), signalNumber);
    earlierStart.unlock();

    // Not the signal's sudden death: the start runs on to the event loop, which ends at once.
    QVERIFY2(program.waitForFinished(kColdStartMs), home.tail(program).constData());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, home.tail(program).constData());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(home.endedCleanly(), home.tail(program).constData());
    // Closed in order: a sudden death leaves its hand-over socket behind.
    QVERIFY(!QFile::exists(home.socket()));
}

void TestTovarineProgram::quitEndsItCleanly_data()
{
    QTest::addColumn<bool>("fromTray");
    QTest::addColumn<bool>("settingsOpen");
    for (const bool fromTray : {false, true}) {
        for (const bool settingsOpen : {false, true}) {
            for (int run = 1; run <= 10; ++run) {
                QTest::addRow("%s, settings %s, run %d", fromTray ? "tray" : "studio menu",
                              settingsOpen ? "open" : "closed", run)
                    << fromTray << settingsOpen;
            }
        }
    }
}

void TestTovarineProgram::quitEndsItCleanly()
{
    QFETCH(bool, fromTray);
    QFETCH(bool, settingsOpen);

    test::Tray tray;
    QVERIFY(tray.ready());
    Home home;
    home.focusAudit = true;
    home.pastFirstRun();
    QProcess program;
    home.start(program);
    // Shown: its only window is the studio. Whether a window mapped at a start, with no
    // key pressed for it, gets the keyboard is the window manager's judgement, which the
    // start's own test checks; here the user hands it over, as a click would.
    quintptr studio = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QList<quintptr> windows = test::clientWindowsOf(program.processId());
                     studio = windows.size() == 1 ? windows.constFirst() : 0;
                     return studio != 0;
                 },
                 kColdStartMs),
             home.tail(program).constData());
    // The show is done once its task for the next turn has run: a key typed while the
    // program was still at the show was seen lost, with the studio already active.
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("event=panel-show-next-runloop"), kStepMs);
    // Asked again while it is not so: the window manager may still be letting go of
    // the last row's studio, whose id the server gave to this one.
    for (int attempt = 0; attempt < 10 && activeWindowOf(program) != studio; ++attempt) {
        QVERIFY(test::activateForTheUser(studio));
        if (QTest::qWaitFor([&] { return activeWindowOf(program) == studio; }, 5'000))
            break;
    }
    QCOMPARE(activeWindowOf(program), studio);
    // The icon sits alone at the tray's right end, docked a moment after the program
    // set it up; nothing is typed before the tray is done with it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint icon(screen.right() - 12, screen.top() + 12);
    QTRY_COMPARE_WITH_TIMEOUT(test::processAt(icon), program.processId(), kStepMs);
    if (settingsOpen) {
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), studio, kStepMs);
        QVERIFY(typeWithCtrl(kKeyComma));
        QTRY_VERIFY2_WITH_TIMEOUT(home.logs(program).contains("settings-after-show"), home.tail(program).constData(),
                                  kStepMs);
        if (!fromTray) {
            // The studio is asked to show again, over the settings window.
            const qsizetype shown = home.logs(program).count("event=panel-show-next-runloop");
            QProcess again;
            home.start(again);
            QVERIFY(finishedWith(again, 0));
            QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).count("event=panel-show-next-runloop") > shown, kStepMs);
        }
    }

    if (fromTray) {
        // A right click on the icon opens its menu, whose last entry is Quit.
        QVERIFY(test::clickThroughXTest(icon, 3));
        QTRY_VERIFY_WITH_TIMEOUT(test::hasOpenPopup(program.processId()), kStepMs);
        // Still open a moment later: the studio, which had the keyboard, does not close it.
        QTest::qWait(400);
        QVERIFY(test::hasOpenPopup(program.processId()));
        QVERIFY(type(kKeyUp));
        QVERIFY(type(kKeyReturn));
    } else {
        // The window manager hands the studio the keyboard a moment after the log says it showed.
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), studio, kStepMs);
        QVERIFY(typeWithCtrl(kKeyQ));
    }
    QVERIFY2(program.waitForFinished(kExitMs), home.tail(program).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(home.endedCleanly());
}

void TestTovarineProgram::aSecondCopyOverTheSameStoreLeavesItAlone()
{
    Home home;
    QProcess first;
    home.start(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(first); }, kColdStartMs), notFrontmost(home, first).constData());
    const QStringList before = home.storeState();
    QVERIFY(!before.isEmpty());

    // Started as from su, ssh or cron: another runtime folder, so no socket is shared.
    QDir().mkpath(home.root.filePath(QStringLiteral("elsewhere")));
    QProcess second;
    home.start(second, QStringLiteral("elsewhere"));
    QVERIFY(second.waitForFinished(kColdStartMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    QVERIFY2(home.logs(second).contains("Another copy of Tovarine holds its store"), home.tail(second).constData());
    QCOMPARE(home.storeState(), before);

    // The first still captures.
    QCOMPARE(first.state(), QProcess::Running);
    const QString text = QStringLiteral("copied while a second copy was turned away");
    test::ClipboardOwner owner({{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()}});
    QVERIFY(owner.owns());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(first).contains("operation=capture-complete"), kStepMs);
    QVERIFY(!home.logs(first).contains("operation=capture-worker"));

    first.terminate();
    QVERIFY(finishedWith(first, 0));
}

void TestTovarineProgram::aSignalDuringASlowCopyEndsItAtOnce()
{
    Home home;
    QProcess program;
    home.start(program);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.socket()), kColdStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.journal()), kStepMs);

    test::HelperApplication::Options options;
    options.window = false;
    test::HelperApplication owner(options);
    QVERIFY(owner.started());
    // An image announced at the capture limit and sent a byte a second: its read may
    // last four seconds before the transfer's deadline ends it.
    test::HelperApplication::Offer slow;
    slow.target = QStringLiteral("image/png");
    slow.size = 64;
    slow.announcedBytes = 16 * 1024 * 1024;
    slow.intervalMs = 1000;
    // The clipboard monitor starts last: slow copies are offered until one is given up.
    const auto givenUp = [&] { return home.logs(program).contains("reason=copy-too-slow"); };
    for (int attempt = 0; attempt < 10 && !givenUp(); ++attempt) {
        QVERIFY(owner.offer(slow));
        if (QTest::qWaitFor(givenUp, 6000))
            break;
    }
    QVERIFY(givenUp());

    QVERIFY(owner.offer(slow));
    // Under way: a byte has gone, the next is a second off.
    QVERIFY(owner.awaitRead(kStepMs));
    QElapsedTimer sinceRead;
    sinceRead.start();

    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(kExitMs), home.tail(program).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The owner paces the read, so a quit that waited for it could not end before the
    // transfer's deadline, four seconds after its start, however fast the machine.
    QVERIFY2(sinceRead.elapsed() < 4000, qPrintable(QString::number(sinceRead.elapsed())));
    QFile ended(home.journal());
    QVERIFY(ended.open(QIODevice::ReadOnly));
    QVERIFY(DurableDiagnosticJournalSnapshot::decode(ended.readAll()).cleanExit);
}

void TestTovarineProgram::aSignalDuringAHeldSaveEndsItAtOnce()
{
    Home home;
    home.pastFirstRun();
    // A file clip whose file opens as on a mount whose server is gone: never.
    const QString source = home.root.filePath(QStringLiteral("far-away.pdf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("far") == 3);
    file.close();
    const QString folder = home.root.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    home.extraEnvironment = {
        {QStringLiteral("LD_PRELOAD"), QStringLiteral(TOVARINE_HELD_OPEN_SHIM)},
        {QStringLiteral("TOVARINE_TEST_HELD_OPEN"), source},
        // The shim loads before the sanitizer's runtime: its order check is turned off.
        {QStringLiteral("ASAN_OPTIONS"),
         qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0")},
    };
    QProcess program;
    // The folder chooser opens in the working folder, and Return chooses it.
    program.setWorkingDirectory(folder);
    home.start(program);
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(program); }, kColdStartMs),
             notFrontmost(home, program).constData());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=panel-show-complete"), kStepMs);

    test::ClipboardOwner owner({{QStringLiteral("text/uri-list"), QUrl::fromLocalFile(source).toEncoded() + "\r\n"}});
    QVERIFY(owner.owns());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=capture-complete"), kStepMs);

    // Save the selected clip (its save options load a moment after it is captured,
    // and a key may reach the studio before the window manager hands it over: Ctrl+S
    // is typed again until the folder chooser is up), then choose the folder.
    const auto chooserUp = [] {
        return test::windowTitle(test::activeWindow()) == QLatin1String("Choose Save Folder");
    };
    for (int attempt = 0; attempt < 10 && !chooserUp(); ++attempt) {
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(program), kStepMs);
        QVERIFY(typeWithCtrl(kKeyS));
        if (QTest::qWaitFor(chooserUp, 2000))
            break;
    }
    QVERIFY2(chooserUp(), home.tail(program).constData());
    const auto held = [&] { return QFile::exists(source + QStringLiteral(".held")); };
    for (int attempt = 0; attempt < 3 && chooserUp() && !held(); ++attempt) {
        QVERIFY(type(kKeyReturn));
        if (QTest::qWaitFor(held, 5000))
            break;
    }
    QVERIFY2(held(), home.tail(program).constData());

    // The open never returns, so a quit that waited for it would never end.
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(kExitMs), home.tail(program).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(home.endedCleanly());
}

void TestTovarineProgram::theSaveDialogReadsNoIndexOfTheIconTheme()
{
    Home home;
    home.pastFirstRun();
    // The user's icon theme, and the one every theme falls back on, with index files no
    // program writes: the toolkit's own reader of a theme would wait on them for good.
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    themes.removeAll(QString());
    themes.removeDuplicates();
    QStringList indexes;
    for (const QString& theme : themes) {
        const QString folder = home.root.filePath(QStringLiteral("data/icons/") + theme);
        QVERIFY(QDir().mkpath(folder));
        indexes.append(folder + QStringLiteral("/index.theme"));
    }
    const WatchedFifos fifos(indexes);
    QVERIFY(fifos.made());
    QProcess program;
    home.start(program);
    QVERIFY2(QTest::qWaitFor([&] { return isFrontmost(program); }, kColdStartMs),
             notFrontmost(home, program).constData());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=panel-show-complete"), kStepMs);

    test::ClipboardOwner owner({{QStringLiteral("text/plain;charset=utf-8"), QByteArray("a clip to save")}});
    QVERIFY(owner.owns());
    QTRY_VERIFY_WITH_TIMEOUT(home.logs(program).contains("operation=capture-complete"), kStepMs);

    // Ctrl+S on the selected clip (its save options load a moment after it is captured,
    // and a key may reach the studio before the window manager hands it over: typed
    // again until the dialog is up).
    const auto dialogUp = [] { return test::windowTitle(test::activeWindow()) == QLatin1String("Save Clip As..."); };
    for (int attempt = 0; attempt < 10 && !dialogUp(); ++attempt) {
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(program), kStepMs);
        QVERIFY(typeWithCtrl(kKeyS));
        if (QTest::qWaitFor(dialogUp, 2000))
            break;
    }
    QVERIFY2(dialogUp(), home.tail(program).constData());
    // Up with its icons: the window manager has taken it on and handed it the keyboard,
    // and the dialog made them before its map.
    QVERIFY(test::windowManagerCaughtUp());
    QVERIFY2(!fifos.read(), "the toolkit read an icon theme's index itself");

    program.terminate();
    QVERIFY2(finishedWith(program, 0), home.tail(program).constData());
    QVERIFY(!fifos.read());
}

QTEST_MAIN(TestTovarineProgram)
#include "TestTovarineProgram.moc"
