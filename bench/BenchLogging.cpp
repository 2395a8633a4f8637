// One logging call through the default sinks: the system log, the ring, the
// journal (which rewrites its file for every event it keeps).
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LogSinks.h"
#include "diagnostics/PrivacyLogger.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tovarine;

namespace {

const LogMetadata& metadata()
{
    static const LogMetadata entries{{QStringLiteral("result"), QStringLiteral("ok")},
                                     {QStringLiteral("count"), QStringLiteral("12")},
                                     {QStringLiteral("path"), QStringLiteral("/home/someone/notes.txt")},
                                     {QStringLiteral("detail"), QStringLiteral("see https://example.com/a, then b")}};
    return entries;
}

void logOne(benchmark::State& state, AppLogCategory category)
{
    const PrivacyLogger logger(PrivacyLogger::defaultSinks({}));
    for (auto _ : state) {
        logger.log(AppLogLevel::Info, category, QStringLiteral("capture-stored"),
                   QStringLiteral("Stored clip of 12 bytes from token=abc in /Users/someone/x"), metadata());
    }
    AppLifecycleDiagnosticsStore::shared()->resetForTesting();
}

void keptByTheJournal(benchmark::State& state)
{
    logOne(state, AppLogCategory::Capture);
}
void droppedByTheJournal(benchmark::State& state)
{
    logOne(state, AppLogCategory::Sqlite);
}

} // namespace

BENCHMARK(keptByTheJournal);
BENCHMARK(droppedByTheJournal);

int main(int argc, char** argv)
{
    // The shared journal resolves its folder on first use: keep it out of the user's data.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
