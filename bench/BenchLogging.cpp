// What keeping a log event costs its caller: one kept event through the default sinks
// (the system log, the ring, the journal) against the same event through the same sinks
// without the journal. The journal's file is written by its worker, off the caller.
#include "MedianReporter.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LogSinks.h"
#include "diagnostics/PrivacyLogger.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double targetRatio = 2.0;
const char* const withJournalName = "KeptEvent/withJournal";
const char* const withoutJournalName = "KeptEvent/withoutJournal";

const QString& operation()
{
    static const QString text = QStringLiteral("capture-stored");
    return text;
}

const LogMetadata& metadata()
{
    static const LogMetadata entries{{QStringLiteral("result"), QStringLiteral("ok")},
                                     {QStringLiteral("count"), QStringLiteral("12")},
                                     {QStringLiteral("path"), QStringLiteral("/home/someone/notes.txt")},
                                     {QStringLiteral("detail"), QStringLiteral("see https://example.com/a, then b")}};
    return entries;
}

const PrivacyLogger::Sinks& defaultSinks()
{
    static const PrivacyLogger::Sinks sinks = PrivacyLogger::defaultSinks({});
    return sinks;
}

PrivacyLogger::Sinks withoutTheJournal(PrivacyLogger::Sinks sinks)
{
    std::erase_if(sinks, [](const std::shared_ptr<AppLogSink>& sink) {
        return std::dynamic_pointer_cast<DurableDiagnosticJournal>(sink) != nullptr;
    });
    return sinks;
}

/// Whether the journal's file holds exactly its live breadcrumbs, the newest one ours.
bool journalFileIsCurrent(DurableDiagnosticJournal& journal)
{
    journal.flush();
    QFile file(journal.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        const auto written = DurableDiagnosticJournalSnapshot::decode(file.readAll());
        return written.breadcrumbs == journal.priorBreadcrumbs() && !written.breadcrumbs.isEmpty() &&
               written.breadcrumbs.last().operation == operation();
    } catch (const std::exception&) {
        return false;
    }
}

void logKeptEvent(benchmark::State& state, bool withJournal)
{
    const PrivacyLogger logger(withJournal ? defaultSinks() : withoutTheJournal(defaultSinks()));
    DurableDiagnosticJournal& journal = *DurableDiagnosticJournal::shared();
    const auto& ring = AppLifecycleDiagnosticsStore::shared();
    journal.flush();
    const QList<DurableDiagnosticBreadcrumb> before = journal.priorBreadcrumbs();
    ring->resetForTesting();

    for (auto _ : state) {
        logger.log(AppLogLevel::Info, AppLogCategory::Capture, operation(),
                   QStringLiteral("Stored clip of 12 bytes from token=abc in /Users/someone/x"), metadata());
    }

    // Both sides did the same work: the ring holds the event; only one side kept it, on disk.
    const QList<AppLogEvent> events = ring->recentEvents();
    if (events.isEmpty() || events.last().operation() != operation())
        state.SkipWithError("the event did not reach the ring");
    else if (withJournal && !journalFileIsCurrent(journal))
        state.SkipWithError("the journal's file does not hold the kept events");
    else if (!withJournal && journal.priorBreadcrumbs() != before)
        state.SkipWithError("the journal kept events it was not given");
}

/// The ratio of the two sides' medians against the target.
void printRatio(const bench::MedianReporter::Medians& medians)
{
    const auto with = medians.find(withJournalName);
    const auto without = medians.find(withoutJournalName);
    if (with == medians.end() || without == medians.end() || without->second <= 0) {
        std::printf("\nno ratio: a side did not run or failed its check\n");
        return;
    }
    const double ratio = with->second / without->second;
    std::printf("\nkept event with the journal sink / the same event without it: %.2fx "
                "(medians of %d interleaved runs; %s %.1fx)\n",
                ratio, repetitions, ratio <= targetRatio ? "within" : "OVER", targetRatio);
}

} // namespace

int main(int argc, char** argv)
{
    // The shared journal resolves its folder on first use: keep it out of the user's data.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    benchmark::RegisterBenchmark(withJournalName, logKeptEvent, true)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(withoutJournalName, logKeptEvent, false)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMicrosecond);

    return bench::runInterleaved(argc, argv, printRatio);
}
