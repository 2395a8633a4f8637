// A permission check as every paste and typed key makes it, beside the cheapest
// fresh answer from the X server: one XQueryExtension round trip on a connection
// kept open. The check may cost at most twice that round trip. Needs a display
// whose server offers XTEST and RECORD.
#include "MedianReporter.h"
#include "platform/PermissionChecker.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tovarine;

namespace {

constexpr int kRepetitions = 9;

void permissionCheck(benchmark::State& state)
{
    using Checker = SystemPermissionChecker;
    const Checker checker(&Checker::isAccessibilityTrusted, &Checker::accessibilityFallbackStatus,
                          &Checker::pasteAutomationStatus, &Checker::inputMonitoringStatus);
    if (!checker.currentPermissions().allRequiredPermissionsEnabled()) {
        state.SkipWithError("the display offers no XTEST or RECORD");
        return;
    }
    for (auto _ : state) {
        PermissionsSnapshot snapshot = checker.currentPermissions();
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

/// The check's median over the round trip's median.
void printRatio(const bench::MedianReporter::Medians& medians)
{
    const auto check = medians.find("permissionCheck");
    const auto roundTrip = medians.find("extensionRoundTrip");
    if (check == medians.end() || roundTrip == medians.end())
        return;
    const double ratio = check->second / roundTrip->second;
    std::printf("\ncurrentPermissions() / one X round trip (medians of %d interleaved runs): %.4fx (%s 2x)\n",
                kRepetitions, ratio, ratio <= 2 ? "within" : "OVER");
}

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

    return bench::runInterleaved(argc, argv, printRatio);
}
