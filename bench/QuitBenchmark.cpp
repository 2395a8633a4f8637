// How long the application takes to be gone once told to quit, with text expansion on
// over a history of 300 clips: the real program, started with a private home (XDG
// folders there, the file key store), is timed from its quit request to its exit. The
// request is SIGTERM, whose handler ends the event loop with the same exit(0) that Ctrl+Q
// and the tray's Quit call, so the same teardown follows. It is sent once the studio is
// shown and the key recorder of text expansion runs (its thread is seen in /proc).
// Beside it, the plain way: this program run again as a bare Qt window that ends its
// loop on the same signal. Then a second start of the application while one runs, from
// its start to its exit once it has handed over, beside the plain way: this program
// started with nothing to do. All run under the X display in DISPLAY with its window
// manager; repetitions run interleaved and the report gives the medians (targets: the
// application gone within 300 ms, a second start within 200 ms).

#include "BenchmarkContainerFill.h"
#include "BenchmarkProcess.h"
#include "MedianReporter.h"

#include "HostKit/TerminationSignals.h"
#include "model/TextExpansionPreferences.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <cstdio>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int historySize = 300;
constexpr int repetitions = 11;
constexpr double targetMilliseconds = 300;
constexpr int startTimeoutMilliseconds = 120'000;
constexpr double handOverTargetMilliseconds = 200;
constexpr char bareChild[] = "--child=bare";
constexpr char noneChild[] = "--child=none";

/// The threads of `pid` by name.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

/// A bare window that ends its loop on SIGTERM, and says "ready" once shown.
int runBare(int argc, char** argv)
{
    hostkit::catchTerminationSignals();
    QApplication application(argc, argv);
    if (!hostkit::quitOnTerminationSignals())
        return 2;
    QWidget window;
    window.resize(400, 300);
    window.show();
    QMetaObject::invokeMethod(
        &window,
        [] {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    return QApplication::exec();
}

/// Starts `child` and waits until `ready` says so; false when it never did.
bool startAndWait(QProcess& child, const std::function<bool()>& ready)
{
    const QDeadlineTimer deadline(startTimeoutMilliseconds);
    if (!child.waitForStarted(startTimeoutMilliseconds))
        return false;
    while (!deadline.hasExpired() && child.state() == QProcess::Running) {
        if (ready())
            return true;
        child.waitForReadyRead(50);
    }
    return false;
}

/// Sends SIGTERM and times until the process is gone; none when it did not end cleanly.
std::optional<double> timeQuit(QProcess& child)
{
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(startTimeoutMilliseconds);
    const double elapsed = double(sinceQuit.nsecsElapsed()) / 1e6;
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    return elapsed;
}

/// Starts the application and waits until its studio is shown and text expansion follows
/// the keys; false when it never was so.
bool startApplication(QProcess& child)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVARINE_STDERR_LOGS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TOVARINE_FOCUS_AUDIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TOVARINE_PROGRAM), {});
    QByteArray log;
    const bool up = startAndWait(child, [&] {
        log += child.readAll();
        return log.contains("event=panel-show-next-runloop") &&
               threadNames(child.processId()).contains(QStringLiteral("key-recorder"));
    });
    if (!up) {
        child.kill();
        child.waitForFinished();
    }
    return up;
}

/// Runs `program` with `arguments` to its end and times it; none when it did not exit 0.
std::optional<double> timeRun(const QString& program, const QStringList& arguments)
{
    QProcess run;
    QElapsedTimer sinceStart;
    sinceStart.start();
    run.start(program, arguments);
    const bool ended = run.waitForFinished(startTimeoutMilliseconds);
    const double elapsed = double(sinceStart.nsecsElapsed()) / 1e6;
    if (!ended || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return std::nullopt;
    return elapsed;
}

/// Starts the bare window and waits until it says it is shown; false when it never did.
bool startBareWindow(QProcess& child)
{
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(bareChild)});
    if (startAndWait(child, [&] { return child.canReadLine() && child.readLine().trimmed() == "ready"; }))
        return true;
    child.kill();
    child.waitForFinished();
    return false;
}

/// Each run: `start` brings `what` up, then its quit is timed.
void measureQuit(benchmark::State& state, bool (*start)(QProcess&), const char* what)
{
    for (auto _ : state) {
        QProcess child;
        if (!start(child)) {
            state.SkipWithError((std::string(what) + " did not come up").c_str());
            return;
        }
        const std::optional<double> quit = timeQuit(child);
        if (!quit) {
            state.SkipWithError((std::string(what) + " did not end cleanly").c_str());
            return;
        }
        state.SetIterationTime(*quit / 1e3);
    }
}

void applicationQuit(benchmark::State& state)
{
    measureQuit(state, startApplication, "the application, text expansion on,");
}

void bareWindowQuit(benchmark::State& state)
{
    measureQuit(state, startBareWindow, "the bare window");
}

/// A second start, which hands over to the running application and ends.
void applicationSecondStart(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess running;
        if (!startApplication(running)) {
            state.SkipWithError("the application did not come up with text expansion on");
            return;
        }
        const std::optional<double> second = timeRun(QStringLiteral(TOVARINE_PROGRAM), {});
        const bool ended = timeQuit(running).has_value();
        if (!second || !ended) {
            state.SkipWithError("the second start or the first's quit failed");
            return;
        }
        state.SetIterationTime(*second / 1e3);
    }
}

/// The plain way: a process linked as this one is, which ends as soon as it runs.
void bareStart(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<double> run =
            timeRun(QCoreApplication::applicationFilePath(), {QString::fromLatin1(noneChild)});
        if (!run) {
            state.SkipWithError("the bare process failed");
            return;
        }
        state.SetIterationTime(*run / 1e3);
    }
}

void printSummary(const MedianReporter::Medians& medians)
{
    const auto app = medians.find("quit/application");
    const auto bare = medians.find("quit/bareWindow");
    const auto second = medians.find("start/applicationSecond");
    const auto none = medians.find("start/bareProcess");
    if (app == medians.end() || bare == medians.end() || second == medians.end() || none == medians.end()) {
        std::printf("\nno figures: a side did not run\n");
        return;
    }
    std::printf("\nmedians of %d interleaved runs:\n"
                "SIGTERM to exit (target %.0f ms):\n"
                "  application (text expansion on, %d clips): %.1f ms (%s)\n"
                "  bare Qt window: %.1f ms\n"
                "a second start's hand-over, start to exit (target %.0f ms):\n"
                "  application: %.1f ms (%s)\n"
                "  a process linked as this benchmark, ending at once: %.1f ms\n",
                repetitions, targetMilliseconds, historySize, app->second,
                app->second <= targetMilliseconds ? "within" : "OVER", bare->second, handOverTargetMilliseconds,
                second->second, second->second <= handOverTargetMilliseconds ? "within" : "OVER", none->second);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], bareChild) == 0)
        return runBare(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], noneChild) == 0)
        return 0;

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "QuitBenchmark runs on an X display with a window manager: set DISPLAY\n");
        return 2;
    }
    const QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no private home\n");
        return 1;
    }
    usePrivateHome(home.path());
    QCoreApplication application(argc, argv);
    fillPrivateStore(historySize);
    {
        AppContainer container(std::nullopt, PrivacyLogger::noop());
        TextExpansionPreferences preferences = container.textExpansionPreferenceStore().loadTextExpansionPreferences();
        preferences.isEnabled = true;
        container.textExpansionPreferenceStore().saveTextExpansionPreferences(preferences);
    }
    registerSingleRuns("quit/application", applicationQuit, repetitions);
    registerSingleRuns("quit/bareWindow", bareWindowQuit, repetitions);
    registerSingleRuns("start/applicationSecond", applicationSecondStart, repetitions);
    registerSingleRuns("start/bareProcess", bareStart, repetitions);
    return runInterleaved(argc, argv, printSummary);
}
