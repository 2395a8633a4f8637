// The running application's resident memory over a history of 100,000 clips (1 % images
// in payload files, filled as the container benchmark fills its store): a child process
// runs the real runtime on the store in its data folder and the studio built over it,
// shows the studio and, once the first page of the list is painted, reads its VmRSS.
// Beside it, a child that shows a bare tool window holding an empty QListView and reads
// its VmRSS after that list's first paint: what any Qt Widgets program showing a list
// costs. Both children are this program run again with a role and the private home it
// made: offscreen, XDG folders there, the file key store, no update feed. Repetitions run
// interleaved; the report gives the ratio of the median memories (target 2x).

#include "BenchmarkContainerFill.h"
#include "BenchmarkProcess.h"
#include "FirstPaintProbe.h"
#include "MedianReporter.h"

#include "assembly/AppContainer.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "diagnostics/PrivacyLogger.h"
#include "main/MainClipboardViewModel.h"
#include "platform/MacAppCommandController.h"
#include "services/PreferenceStores.h"
#include "shell/ClipboardStudio.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int repetitions = 5;
constexpr double target = 2.0;
constexpr int childTimeoutMilliseconds = 120'000;
constexpr char studioChild[] = "--child=studio";
constexpr char plainChild[] = "--child=plain";
constexpr char residentCounter[] = "residentKB";
/// The parent's private home, handed to each child.
QString homeFolder;

/// A child's one line on stdout once its list is painted: the rows it painted and its memory.
void reportPainted(qsizetype rows)
{
    std::printf("painted %lld %lld\n", static_cast<long long>(rows), static_cast<long long>(residentKilobytes()));
    std::fflush(stdout);
}

/// A child's surroundings: the parent's private home, never the user's, and no display.
void enterChildEnvironment(const char* home)
{
    usePrivateHome(QFile::decodeName(home));
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    FirstPaintProbe probe(*list.viewport(),
                          [&] { return !model.isLoadingFirstPage() && list.model()->rowCount() > 0; });
    probe.arm();
    runtime.commandController()->showClipboardStudio();
    probe.waitForPaint();
    if (list.model()->rowCount() != model.clips().size() || !model.hasMoreClips()) {
        std::fprintf(stderr, "the painted list is not the first page of the history\n");
        return 2;
    }
    reportPainted(list.model()->rowCount());
    return 0;
}

int runPlain(int argc, char** argv)
{
    QApplication application(argc, argv);
    silenceOffscreenPlatformNotes();
    QWidget window(nullptr, Qt::Tool);
    auto* layout = new QVBoxLayout(&window);
    QStringListModel empty;
    auto* list = new QListView(&window);
    list->setModel(&empty);
    layout->addWidget(list);
    window.resize(ClipboardStudioPanel::initialSize);
    FirstPaintProbe probe(*list->viewport());
    probe.arm();
    window.show();
    probe.waitForPaint();
    reportPainted(list->model()->rowCount());
    return 0;
}

struct ChildResult {
    qint64 rows = 0;
    qint64 residentKilobytes = 0;
};

/// Runs this program again as `role`; none when it fails or prints no report.
std::optional<ChildResult> runChild(const char* role)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role), homeFolder});
    if (!child.waitForFinished(childTimeoutMilliseconds) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 3 && fields[0] == "painted")
            return ChildResult{fields[1].toLongLong(), fields[2].toLongLong()};
    }
    return std::nullopt;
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
    std::printf("\nresident memory once the first page is painted, medians of %d interleaved runs (target %.0fx):\n"
                "  studio over %d clips / bare list window: %.0f KB / %.0f KB = %.2fx (%s)\n",
                repetitions, target, storeSize, studio->second, plain->second, ratio,
                ratio <= target ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [role, run] : {std::pair{studioChild, &runStudio}, std::pair{plainChild, &runPlain}}) {
        if (argc > 1 && std::strcmp(argv[1], role) == 0) {
            if (argc != 3) {
                std::fprintf(stderr, "%s takes the private home folder\n", role);
                return 2;
            }
            enterChildEnvironment(argv[2]);
            int childArgc = 1;
            return run(childArgc, argv);
        }
    }

    QTemporaryDir home;
    homeFolder = home.path();
    usePrivateHome(homeFolder);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    {
        std::fprintf(stderr, "filling a store of %d clips...\n", storeSize);
        AppContainer container(std::nullopt, PrivacyLogger::noop());
        fillContainer(container, storeSize);
        // A history this long belongs to someone past the first-run sheet.
        container.onboardingService().setHasCompletedPrivacyOnboarding(true);
    }
    for (const auto& [name, function] :
         {std::pair{"memory/studio", &studioMemory}, std::pair{"memory/plainList", &plainMemory}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(repetitions)
            ->Iterations(1)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    return runInterleaved(argc, argv, printRatio);
}
