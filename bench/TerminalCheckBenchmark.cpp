// The terminal check of a process holding 20,000 open files, one pseudo-terminal at a
// low descriptor, as a terminal with many files open has it, and one above them all,
// as a terminal started with thousands of inherited files has it, each with its shell:
// the check must find both within 50 ms. Beside it, the look through every open file
// it falls back on where no shell runs, the plain way (list the folder of open files,
// read each link) and the former listing by name, which stopped after 4,096 names.
#include "HostKit/linux/PseudoTerminals.h"
#include "MedianReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tovarine;

namespace {

constexpr int kRepetitions = 9;
constexpr int kFiles = 20000;
constexpr double kTargetMs = 50.0;

/// This process as the terminal: a pseudo-terminal first, then files up to `kFiles`,
/// then another pseudo-terminal, each with a shell leading a session on it.
struct ManyFiles {
    int master = -1;
    int highMaster = -1;
    int number = -1;
    int highNumber = -1;
    int files = 0;
    int hold[2] = {-1, -1};

    /// A shell of `terminal`'s, until this process ends.
    void startShell(int terminal)
    {
        if (hold[0] < 0 && ::pipe2(hold, O_CLOEXEC) != 0)
            return;
        if (::fork() == 0) {
            ::close(hold[1]);
            char byte = 0;
            if (::setsid() >= 0 && ::ioctl(terminal, TIOCSCTTY, 0) == 0)
                (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
    }

    static int numberOf(int master)
    {
        unsigned number = 0;
        return ::ioctl(master, TIOCGPTN, &number) == 0 ? int(number) : -1;
    }

    ManyFiles()
    {
        // Room for the check's own reads beside the files.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max = std::max<rlim_t>(limit.rlim_max, kFiles + 64);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        const int room = int(std::min<rlim_t>(kFiles, limit.rlim_cur - 64));
        int terminal = -1;
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
            return;
        number = numberOf(master);
        startShell(terminal);
        files = 3;
        while (files < room && ::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0)
            ++files;
        if (openpty(&highMaster, &terminal, nullptr, nullptr, nullptr) != 0) {
            highMaster = -1;
            return;
        }
        highNumber = numberOf(highMaster);
        startShell(terminal);
    }
};

const ManyFiles& manyFiles()
{
    static const ManyFiles held;
    return held;
}

bool holds(const std::vector<int>& masters, int master)
{
    return std::find(masters.cbegin(), masters.cend(), master) != masters.cend();
}

void checkFound(benchmark::State& state, const std::vector<int>& masters)
{
    if (!holds(masters, manyFiles().master) || !holds(masters, manyFiles().highMaster))
        state.SkipWithError("a pseudo-terminal was not found");
}

void withShells(benchmark::State& state)
{
    std::vector<int> numbers;
    for (auto _ : state) {
        numbers = hostkit::servedTerminalNumbers(getpid()).value_or(std::vector<int>{});
        benchmark::DoNotOptimize(numbers.data());
    }
    if (!holds(numbers, manyFiles().number) || !holds(numbers, manyFiles().highNumber))
        state.SkipWithError("a pseudo-terminal was not found");
    state.counters["files"] = manyFiles().files;
}

void everyDescriptor(benchmark::State& state)
{
    std::vector<int> masters;
    for (auto _ : state) {
        masters = hostkit::pseudoTerminalMasters(getpid()).value_or(std::vector<int>{});
        benchmark::DoNotOptimize(masters.data());
    }
    checkFound(state, masters);
}

void plainFilesystem(benchmark::State& state)
{
    std::vector<int> masters;
    for (auto _ : state) {
        masters.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
            if (!error && (target == "/dev/ptmx" || target == "/dev/pts/ptmx"))
                masters.push_back(std::stoi(entry.path().filename().string()));
        }
        std::sort(masters.begin(), masters.end());
        benchmark::DoNotOptimize(masters.data());
    }
    checkFound(state, masters);
}

void formerListingByName(benchmark::State& state)
{
    std::vector<int> masters;
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(getpid());
    for (auto _ : state) {
        masters.clear();
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::System, QDir::NoSort);
        for (qsizetype index = 0; index < std::min<qsizetype>(files.size(), 4096); ++index) {
            const QString target = QFile::symLinkTarget(folder + files[index]);
            if (target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx"))
                masters.push_back(files[index].toInt());
        }
        benchmark::DoNotOptimize(masters.data());
    }
    // It misses the terminals: the run is kept for its time only.
    state.counters["found"] = holds(masters, manyFiles().master) ? 1 : 0;
    state.counters["foundHigh"] = holds(masters, manyFiles().highMaster) ? 1 : 0;
}

void printSummary(const bench::MedianReporter::Medians& medians)
{
    std::printf("\n%d open files, the pseudo-terminals at descriptors %d and %d; medians of %d runs\n",
                manyFiles().files, manyFiles().master, manyFiles().highMaster, kRepetitions);
    for (const char* name : {"terminal/withShells", "terminal/everyDescriptor", "terminal/plainFilesystem",
                             "terminal/formerListingByName"}) {
        const auto found = medians.find(name);
        if (found != medians.end())
            std::printf("%-30s %8.2f ms\n", name, found->second);
    }
    const auto ours = medians.find("terminal/withShells");
    if (ours != medians.end())
        std::printf("target %.0f ms with the shells running: %s\n", kTargetMs,
                    ours->second <= kTargetMs ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (manyFiles().master < 0 || manyFiles().highMaster < 0 || manyFiles().files < kFiles)
        std::fprintf(stderr, "holding %d files (open-file limit too low?)\n", manyFiles().files);
    for (const auto& [name, function] :
         {std::pair{"terminal/withShells", &withShells}, std::pair{"terminal/everyDescriptor", &everyDescriptor},
          std::pair{"terminal/plainFilesystem", &plainFilesystem},
          std::pair{"terminal/formerListingByName", &formerListingByName}})
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    return bench::runInterleaved(argc, argv, printSummary);
}
