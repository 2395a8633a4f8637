// What the running application costs while nobody uses it: a child runs the real
// application (runtime, delegate, studio, monitors, maintenance) over a history of
// 100,000 clips (filled as the container benchmark fills its store) on the current X
// display, lets the studio show its first page, hides it, and waits for what the start
// left running to end (40 s). Then, so that it takes no focus from the studio, a child
// shows a bare tool window holding an empty QListView, hides it and waits as long: what
// any Qt Widgets program costs at rest. Over the same idle span (an argument, 60 s by
// default) the parent reads each child's voluntary context switches and CPU time from
// /proc, summed over its threads. Both children are this program run again with a role
// and the private home it made: XDG folders there, the file key store. Each repetition
// is one pair side by side; the report gives the median of the per-pair ratios (target
// 1.1x; a bare side of 0 counts as 1).

#include "BareListWindow.h"
#include "BenchmarkContainerFill.h"
#include "BenchmarkProcess.h"
#include "FirstPaintProbe.h"
#include "MedianReporter.h"

#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "shell/AppDelegate.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/TovarineApp.h"

#include "HostKit/TerminationSignals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int repetitions = 3;
constexpr double target = 1.1;
/// What the start leaves running after the first page is not rest: a pool's worker thread
/// leaves 30 s after its last job, and the start's update check gives up after 30 s
/// where the feed cannot be reached.
constexpr int settleMilliseconds = 40'000;
constexpr int startTimeoutMilliseconds = 180'000;
constexpr char appChild[] = "--child=app";
constexpr char plainChild[] = "--child=plain";
constexpr char idleArgument[] = "--idle_seconds=";
/// The parent's private home, handed to each child.
QString homeFolder;
int idleSeconds = 60;

/// A child's one line on stdout once it is at rest.
void reportReady()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

/// Runs the event loop for `milliseconds`.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

int runApp(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    hostkit::quitOnTerminationSignals();
    TovarineApp app;
    if (app.runtime().startupErrorMessage()) {
        std::fprintf(stderr, "the runtime did not start: %s\n", qPrintable(*app.runtime().startupErrorMessage()));
        return 2;
    }
    // The delegate configures and shows the studio on later turns; it is up once its first page is in.
    const MainClipboardViewModel& model = app.runtime().viewModel();
    const auto studioUp = [&] {
        const ClipboardStudioPanelController* studio = app.delegate().overlayController();
        return studio && studio->panel().isVisible() && !model.isLoadingFirstPage() && !model.clips().isEmpty();
    };
    const QDeadlineTimer deadline(startTimeoutMilliseconds);
    // Wakes the waiting loop now and then to look again.
    QTimer look;
    look.start(50);
    while (!studioUp()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the studio did not show its first page\n");
            return 2;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    look.stop();
    if (!model.hasMoreClips()) {
        std::fprintf(stderr, "the studio did not show the first page of the history\n");
        return 2;
    }
    // Its page painted before it goes.
    settle(1'000);
    ClipboardStudioPanelController* studio = app.delegate().overlayController();
    app.runtime().commandController()->hideClipboardStudio(false);
    settle(settleMilliseconds);
    if (studio->panel().isVisible()) {
        std::fprintf(stderr, "the studio did not hide\n");
        return 2;
    }
    reportReady();
    return QApplication::exec();
}

int runPlain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    hostkit::quitOnTerminationSignals();
    BareListWindow bare(ClipboardStudioPanel::initialSize);
    FirstPaintProbe probe(*bare.list().viewport());
    probe.arm();
    bare.window().show();
    probe.waitForPaint([] { return true; }, startTimeoutMilliseconds);
    bare.window().hide();
    settle(settleMilliseconds);
    reportReady();
    return QApplication::exec();
}

/// A process's rest so far: context switches it gave up the processor for, and its run time.
struct Usage {
    qint64 switches = 0;
    qint64 runNanoseconds = 0;
};

/// Each living thread of `pid` by its id. The scheduler's run time (schedstat) in
/// nanoseconds, not the clock ticks of /proc/<pid>/stat, which round an idle span to 0.
std::map<QString, Usage> threadUsage(qint64 pid)
{
    std::map<QString, Usage> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Usage usage;
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                usage.switches = line.mid(int(std::strlen("voluntary_ctxt_switches:"))).trimmed().toLongLong();
        }
        QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            usage.runNanoseconds = schedstat.readAll().split(' ').value(0).toLongLong();
        threads[tid] = usage;
    }
    return threads;
}

/// What the threads alive at `after` did since `before` (a thread born since counts whole;
/// one that ended in between is lost, which only flatters a side that starts threads).
Usage usedBetween(const std::map<QString, Usage>& before, const std::map<QString, Usage>& after)
{
    Usage used;
    for (const auto& [tid, usage] : after) {
        const auto earlier = before.find(tid);
        used.switches += usage.switches - (earlier == before.end() ? 0 : earlier->second.switches);
        used.runNanoseconds += usage.runNanoseconds - (earlier == before.end() ? 0 : earlier->second.runNanoseconds);
    }
    return used;
}

/// This program again as `role`, on the display, once it reports itself at rest.
class Child {
public:
    explicit Child(const char* role)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role), homeFolder});
    }

    ~Child()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool waitUntilReady()
    {
        const QDeadlineTimer deadline(startTimeoutMilliseconds);
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired() ||
                !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return m_process.canReadLine() && m_process.readLine().trimmed() == "ready";
        }
        return m_process.readLine().trimmed() == "ready";
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

double ratio(double application, double plain)
{
    return application / std::max(plain, 1.0);
}

/// One pair idling side by side over the same span.
void idlePair(benchmark::State& state)
{
    for (auto _ : state) {
        // One after the other: a window shown beside the studio would take its focus, and
        // the studio hides when it loses it.
        Child application(appChild);
        if (!application.waitUntilReady()) {
            state.SkipWithError("the application did not come to rest");
            return;
        }
        Child plain(plainChild);
        if (!plain.waitUntilReady()) {
            state.SkipWithError("the bare window did not come to rest");
            return;
        }
        const auto applicationBefore = threadUsage(application.pid());
        const auto plainBefore = threadUsage(plain.pid());
        QThread::sleep(static_cast<unsigned long>(idleSeconds));
        if (!application.isRunning() || !plain.isRunning()) {
            state.SkipWithError("a child ended while idle");
            return;
        }
        const Usage applicationUsed = usedBetween(applicationBefore, threadUsage(application.pid()));
        const Usage plainUsed = usedBetween(plainBefore, threadUsage(plain.pid()));
        state.SetIterationTime(idleSeconds);
        state.counters["appSwitches"] = double(applicationUsed.switches);
        state.counters["plainSwitches"] = double(plainUsed.switches);
        state.counters["appCpuMs"] = double(applicationUsed.runNanoseconds) / 1e6;
        state.counters["plainCpuMs"] = double(plainUsed.runNanoseconds) / 1e6;
        state.counters["switchRatio"] = ratio(double(applicationUsed.switches), double(plainUsed.switches));
        state.counters["cpuRatio"] =
            ratio(double(applicationUsed.runNanoseconds) / 1e6, double(plainUsed.runNanoseconds) / 1e6);
    }
}

void printRatios(const MedianReporter::Medians& medians)
{
    const auto median = [&](const char* counter) -> std::optional<double> {
        const auto found = medians.find(std::string("idle/pair:") + counter);
        return found == medians.end() ? std::nullopt : std::optional(found->second);
    };
    const auto switches = median("switchRatio");
    const auto cpu = median("cpuRatio");
    if (!switches || !cpu) {
        std::printf("\nno ratio: no pair came to rest\n");
        return;
    }
    std::printf("\nat rest for %d s, studio hidden, medians of %d pairs side by side (target %.1fx):\n"
                "  voluntary context switches, application over %d clips / bare window: %.0f / %.0f, per-pair "
                "ratio %.2fx (%s)\n"
                "  CPU time: %.1f ms / %.1f ms, per-pair ratio %.2fx (%s)\n",
                idleSeconds, repetitions, target, storeSize, *median("appSwitches"), *median("plainSwitches"),
                *switches, *switches <= target ? "within" : "OVER", *median("appCpuMs"), *median("plainCpuMs"), *cpu,
                *cpu <= target ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = runAsChild(argc, argv, {{appChild, &runApp}, {plainChild, &runPlain}},
                                                     [](const char* home) { usePrivateHome(QFile::decodeName(home)); }))
        return *status;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], idleArgument, std::strlen(idleArgument)) == 0)
            idleSeconds = std::max(1, std::atoi(argv[i] + std::strlen(idleArgument)));
        else
            arguments.push_back(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "IdleBenchmark needs an X display (Xvfb will do)\n");
        return 2;
    }

    QTemporaryDir home;
    homeFolder = home.path();
    usePrivateHome(homeFolder);
    int parentArgc = 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(parentArgc, argv);
    fillPrivateStore(storeSize);
    benchmark::RegisterBenchmark("idle/pair", idlePair)
        ->Repetitions(repetitions)
        ->Iterations(1)
        ->UseManualTime()
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kSecond);
    return runInterleaved(int(arguments.size()), arguments.data(), printRatios);
}
