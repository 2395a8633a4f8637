// The running application's resident memory over a history of 100,000 clips (1 % images
// in payload files, filled as the container benchmark fills its store): a child process
// runs the real runtime on the store in its data folder and the studio built over it,
// shows the studio and, once the first page of the list is painted, reads its VmRSS.
// Beside it, a child that shows a bare tool window holding an empty QListView and reads
// its VmRSS after that list's first paint: what any Qt Widgets program showing a list
// costs. Both children are this program run again with a role and the private home it
// made: XDG folders there, the file key store, no update feed. Each run is also timed
// from the child's start until its report of the paint arrives: the application's start
// to its studio's first page on screen against a bare window's start to its list on
// screen. Both children run under the X display in DISPLAY with its window manager
// (Xvfb and openbox), as the user starts the program, so each does its display's own
// start-up work and its paint follows the real map; `--offscreen` gives the same figures
// without a display server, as a second, clearly named pair. Repetitions run
// interleaved; the report gives the ratios of the medians, of memory and of start time
// (target 2x each).

#include "BareListWindow.h"
#include "BenchmarkContainerFill.h"
#include "BenchmarkProcess.h"
#include "FirstPaintProbe.h"
#include "MedianReporter.h"

#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandController.h"
#include "shell/ClipboardStudio.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int repetitions = 11;
constexpr double target = 2.0;
constexpr int childTimeoutMilliseconds = 120'000;
constexpr char studioChild[] = "--child=studio";
constexpr char plainChild[] = "--child=plain";
constexpr char residentCounter[] = "residentKB";
/// The parent's private home, handed to each child.
QString homeFolder;
/// Where both children draw, for the report.
const char* platformName = "X display";

/// A child's one line on stdout once its list is painted: the rows it painted and its memory.
void reportPainted(qsizetype rows)
{
    std::printf("painted %lld %lld\n", static_cast<long long>(rows), static_cast<long long>(residentKilobytes()));
    std::fflush(stdout);
}

/// A child's surroundings: the parent's private home, never the user's, and the
/// parent's platform, which it inherits.
void enterChildEnvironment(const char* home)
{
    usePrivateHome(QFile::decodeName(home));
}

int runStudio(int argc, char** argv)
{
    QApplication application(argc, argv);
    silenceOffscreenPlatformNotes();
    AppRuntime runtime;
    AppRuntimeRegistry::current = &runtime;
    if (runtime.startupErrorMessage()) {
        std::fprintf(stderr, "the runtime did not start: %s\n", qPrintable(*runtime.startupErrorMessage()));
        return 2;
    }
    ShellFocusAudit focusAudit(false, PrivacyLogger::noop(), [] { return std::optional<QString>(); });
    const std::shared_ptr<ClipboardStudioPanelController> studio = makeClipboardStudio(runtime, focusAudit);
    runtime.commandController()->attachOverlayController(studio);

    auto* pane = studio->panel().findChild<ClipResultsPane*>();
    if (!pane) {
        std::fprintf(stderr, "the studio has no result list\n");
        return 2;
    }
    QListView& list = *pane->listView();
    const MainClipboardViewModel& model = runtime.viewModel();
    // The rows of the history's first page on screen. The opening reads that page again
    // (it resets the search); the rows it would bring are the ones already painted, so
    // a paint of them counts while that read is on its way. What was painted is checked.
    FirstPaintProbe probe(*list.viewport(), [&] { return list.model()->rowCount() > 0; });
    probe.arm();
    runtime.commandController()->showClipboardStudio();
    probe.waitForPaint();
    const auto shownIDs = [&] {
        QList<ClipID> ids;
        for (const ClipMetadata& clip : model.clips())
            ids.append(clip.id);
        return ids;
    };
    const qsizetype paintedRows = list.model()->rowCount();
    const QList<ClipID> painted = shownIDs();
    // Reported at once, as timed; the exit status says whether it was the first page.
    reportPainted(paintedRows);
    // Checked once the opening's own read has landed: the same rows, and more beyond them.
    const QDeadlineTimer settled(childTimeoutMilliseconds);
    while (model.isLoadingFirstPage() && !settled.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (paintedRows != painted.size() || painted != shownIDs() || !model.hasMoreClips()) {
        std::fprintf(stderr, "the painted list is not the first page of the history\n");
        return 2;
    }
    return 0;
}

int runPlain(int argc, char** argv)
{
    QApplication application(argc, argv);
    silenceOffscreenPlatformNotes();
    BareListWindow bare(ClipboardStudioPanel::initialSize);
    FirstPaintProbe probe(*bare.list().viewport());
    probe.arm();
    bare.window().show();
    probe.waitForPaint();
    reportPainted(bare.list().model()->rowCount());
    return 0;
}

struct ChildResult {
    qint64 rows = 0;
    qint64 residentKilobytes = 0;
    /// From the child's start until its report arrived.
    double startToPaintedMilliseconds = 0;
};

/// Runs this program again as `role`; none when it fails or prints no report.
std::optional<ChildResult> runChild(const char* role)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role), homeFolder});
    std::optional<ChildResult> result;
    const QDeadlineTimer deadline(childTimeoutMilliseconds);
    // The report is timed as it comes: the child's exit after it is no part of its start.
    while (!result && !deadline.hasExpired()) {
        if (!child.canReadLine() && !child.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (!result && child.canReadLine()) {
            const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
            if (fields.size() == 3 && fields[0] == "painted")
                result = ChildResult{fields[1].toLongLong(), fields[2].toLongLong(),
                                     double(sinceStart.nsecsElapsed()) / 1e6};
        }
    }
    if (!child.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0))) ||
        child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    return result;
}

/// Each run's memory, checked: the studio painted the rows of its first page, the bare list none.
void measure(benchmark::State& state, const char* role, bool expectsRows)
{
    for (auto _ : state) {
        const std::optional<ChildResult> result = runChild(role);
        if (!result || result->residentKilobytes <= 0) {
            state.SkipWithError("the child did not report its first paint");
            return;
        }
        if ((result->rows > 0) != expectsRows) {
            state.SkipWithError(expectsRows ? "the studio painted no rows" : "the bare list painted rows");
            return;
        }
        state.counters[residentCounter] = double(result->residentKilobytes);
        state.SetIterationTime(result->startToPaintedMilliseconds / 1e3);
    }
}

void studioMemory(benchmark::State& state)
{
    measure(state, studioChild, true);
}

void plainMemory(benchmark::State& state)
{
    measure(state, plainChild, false);
}

void printRatio(const MedianReporter::Medians& medians)
{
    const auto studio = medians.find(std::string("memory/studio:") + residentCounter);
    const auto plain = medians.find(std::string("memory/plainList:") + residentCounter);
    if (studio == medians.end() || plain == medians.end()) {
        std::printf("\nno ratio: a side reported no memory\n");
        return;
    }
    const double ratio = studio->second / plain->second;
    std::printf("\nresident memory once the first page is painted (%s), medians of %d interleaved runs "
                "(target %.0fx):\n"
                "  studio over %d clips / bare list window: %.0f KB / %.0f KB = %.2fx (%s)\n",
                platformName, repetitions, target, storeSize, studio->second, plain->second, ratio,
                ratio <= target ? "within" : "OVER");
    const auto studioStart = medians.find("memory/studio");
    const auto plainStart = medians.find("memory/plainList");
    if (studioStart == medians.end() || plainStart == medians.end())
        return;
    const double startRatio = studioStart->second / plainStart->second;
    std::printf("start to painted (%s), medians of the same runs (target %.0fx):\n"
                "  application over %d clips / bare list window: %.1f ms / %.1f ms = %.2fx (%s)\n",
                platformName, target, storeSize, studioStart->second, plainStart->second, startRatio,
                startRatio <= target ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status =
            runAsChild(argc, argv, {{studioChild, &runStudio}, {plainChild, &runPlain}}, &enterChildEnvironment))
        return *status;

    const std::optional<const char*> display = chooseDisplay(argc, argv, "AppShellBenchmark");
    if (!display)
        return 2;
    platformName = *display;
    QTemporaryDir home;
    homeFolder = home.path();
    usePrivateHome(homeFolder);
    QGuiApplication application(argc, argv);
    fillPrivateStore(storeSize);
    for (const auto& [name, function] :
         {std::pair{"memory/studio", &studioMemory}, std::pair{"memory/plainList", &plainMemory}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(repetitions)
            ->Iterations(1)
            ->UseManualTime()
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    return runInterleaved(argc, argv, printRatio);
}
