// A permission check as every paste and typed key makes it, beside the cheapest
// fresh answer from the X server: one XQueryExtension round trip on a connection
// kept open. The check may cost at most twice that round trip. Needs a display
// whose server offers XTEST and RECORD.
#include "platform/MacPermissionChecker.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tovarine;

namespace {

constexpr int kRepetitions = 9;

void permissionCheck(benchmark::State& state)
{
    using Checker = MacSystemPermissionChecker;
    const Checker checker(&Checker::isAccessibilityTrusted, &Checker::accessibilityFallbackStatus,
                          &Checker::pasteAutomationStatus, &Checker::inputMonitoringStatus);
    if (!checker.currentPermissions().allRequiredPermissionsEnabled()) {
        state.SkipWithError("the display offers no XTEST or RECORD");
        return;
    }
    for (auto _ : state) {
        MacPermissionsSnapshot snapshot = checker.currentPermissions();
        benchmark::DoNotOptimize(snapshot);
    }
}

void extensionRoundTrip(benchmark::State& state)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!display || !XQueryExtension(display.get(), "XTEST", &opcode, &event, &error)) {
        state.SkipWithError("no display offering XTEST");
        return;
    }
    for (auto _ : state) {
        Bool present = XQueryExtension(display.get(), "XTEST", &opcode, &event, &error);
        benchmark::DoNotOptimize(present);
    }
}

/// Prints the check's median over the round trip's median.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto check = m_medians.find("permissionCheck");
        const auto roundTrip = m_medians.find("extensionRoundTrip");
        if (check == m_medians.end() || roundTrip == m_medians.end())
            return;
        const double ratio = check->second / roundTrip->second;
        std::printf("\ncurrentPermissions() / one X round trip (medians of %d interleaved runs): %.4fx (%s 2x)\n",
                    kRepetitions, ratio, ratio <= 2 ? "within" : "OVER");
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "PermissionBenchmark needs an X display (Qt on xcb)\n");
        return 1;
    }
    benchmark::RegisterBenchmark("permissionCheck", permissionCheck)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("extensionRoundTrip", extensionRoundTrip)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);

    // Repetitions of the two alternate, so both see the same machine.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
