// The text-expansion monitor's work for one typed key that matches nothing:
// append to the buffer, look the codes its endings could hold up in the store,
// find none. Over a real store of 100, 1,000 and 10,000 enabled assignments, the
// largest may cost at most 1.5 times the smallest. Beside it, the same key
// answered as a list: every enabled assignment read and matched (10,000).
#include "MedianReporter.h"
#include "assembly/TextExpansionMonitorWiring.h"
#include "platform/PermissionChecker.h"
#include "platform/TextExpansionMonitor.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace tovarine;

namespace {

// Both RegisterBenchmark calls and the heading of the summary use this one count, so the printed
// number of runs stays true when it changes.
constexpr int kRepetitions = 9;
/// Keys typed over and over: a trigger key, then text that holds no code (so each
/// letter asks the store once), then a space.
const QString kTypedText = QStringLiteral("`qx1wz2ek3rj4 ");

// Both benchmarks match with these preferences. The backtick must stay the first character of
// kTypedText and of the code typed in monitorKey's check, or those keys no longer start with the
// trigger.
const TextExpansionPreferences kPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false);

// Answers every permission question with Enabled, so the benchmark does not depend on what the
// machine running it has granted.
class Granted final : public PermissionChecking {
public:
    PermissionsSnapshot currentPermissions() const override { return {}; }
    PermissionGrantStatus status(PermissionKind) const override { return PermissionGrantStatus::Enabled; }
};

// Counts expansions and types nothing. monitorKey expects 1 after its check and still 1 after the
// timed keys.
class CountingExpansion final : public TextExpansionDispatching {
public:
    int expansions = 0;
    void expand(const TextExpansionMatch&) override { ++expansions; }
};

/// A store holding `count` clips, each with an enabled code "c<number>".
struct Store {
    // The migrations must run before the first insert, since they create the tables. Codes run
    // from c0 to c<count - 1>, so a store of 100 ends with c99.
    explicit Store(int count)
        : database(folder.filePath(QStringLiteral("Tovarine.sqlite")), PrivacyLogger::noop())
    {
        SQLiteMigrationRunner(database, SQLiteMigrationRunner::initialMigrations(), PrivacyLogger::noop()).migrate();
        // One transaction holds all the rows; a commit for each of 10,000 clips would make the
        // setup far slower.
        SQLiteTransactionRunner(database).write([&] {
            for (int i = 0; i < count; ++i) {
                const Date at = Date::fromSecondsSince1970(1718000000 + i);
                const ClipMetadata clip(ClipID::random(), ClipKind::Text, QStringLiteral("T"), QStringLiteral("S"),
                                        std::nullopt, std::nullopt, at, at, std::nullopt, ClipDeletionState::Active,
                                        QStringLiteral("f%1").arg(i), std::nullopt,
                                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false,
                                        std::nullopt, std::nullopt);
                // The clip goes in before the assignment that refers to it by clip.id.
                clips.insert(clip);
                assignments.upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip.id,
                                                               QStringLiteral("c%1").arg(i), std::nullopt, true, at,
                                                               at));
            }
        });
    }

    // The order of these members matters: the database path comes from the folder and both
    // repositories are built on the database. Destruction runs backwards, so the database is
    // closed before its folder is removed.
    QTemporaryDir folder;
    SQLiteDatabase database;
    SQLiteClipRepository clips{database};
    SQLiteExpansionShortcutAssignmentRepository assignments{database};
};

// Builds a store on first request and keeps it until the process ends. The library calls a
// benchmark function several times, and filling 10,000 rows again on each call would dominate the
// run.
Store& storeOf(int count)
{
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<Store>(count);
    return *store;
}

// Sets up a whole monitor with a replaced key source and clock, proves that it expands a stored
// code, then times keys that match nothing. Only the loop over state is measured.
void monitorKey(benchmark::State& state, int count)
{
    Store& store = storeOf(count);
    QTemporaryDir settings;
    SettingsTextExpansionPreferenceStore preferences(UserDefaults(settings.filePath(QStringLiteral("Tovarine.conf"))),
                                                     preferenceKeys::textExpansion);
    preferences.saveTextExpansionPreferences(kPreferences);
    const LocalTextExpansionMatcher matcher;
    CountingExpansion expansion;
    const Granted permissions;
    // The lambdas below capture this handler and skew by reference, so both are declared before
    // the monitor and outlive it.
    TextExpansionMonitor::KeyHandler press;
    double skew = 0;
    TextExpansionMonitor monitor(
        textExpansionMonitorServices(preferences, store.assignments, matcher, expansion), permissions,
        PrivacyLogger::noop(), QStringLiteral("com.hollbeck.tovarine"),
        [] { return std::optional<QString>(QStringLiteral("editor")); },
        [&press](TextExpansionMonitor::KeyHandler handler) {
            // Takes the place of a system key hook: the handler is kept so the loop can call it
            // directly. The returned token is non-null, as for an installed hook.
            press = std::move(handler);
            return std::make_shared<int>(0);
        },
        [](const TextExpansionMonitor::EventMonitorToken&) {}, TextExpansionMonitor::defaultMaximumBufferLength,
        TextExpansionMonitor::defaultGeneratedEventSuppressionInterval, nullptr,
        [&skew] { return Date::now().addingSeconds(skew); });
    monitor.start();
    // Lets work queued by start() run before the handler is looked for.
    QCoreApplication::processEvents();
    if (!press) {
        state.SkipWithError("the monitor installed no key handler");
        return;
    }

    // Checked first: a stored code typed in full expands.
    for (const QChar c : QStringLiteral("`c%1").arg(count - 1))
        press(TextExpansionKeyEvent{0, 0, QString(c)});
    // With 100 codes the keys typed are a backtick, c, 9 and 9. Without this check, a monitor that
    // ignores every key would pass as a very fast one.
    if (expansion.expansions != 1) {
        state.SkipWithError("a stored code did not expand");
        return;
    }
    // Drops what the check typed, so the timed keys start from an empty buffer.
    monitor.resetTypedBuffer();
    QCoreApplication::processEvents();
    skew = 1; // past the suppression window that the match opened

    // Walks the 14 characters of kTypedText, index 0 to 13, and starts again at 0.
    qsizetype next = 0;
    for (auto _ : state) {
        press(TextExpansionKeyEvent{0, 0, QString(kTypedText.at(next))});
        next = (next + 1) % kTypedText.size();
    }
    // The one expansion is the check's own. An empty buffer would mean the keys were not being
    // recorded, so the time would not be that of a lookup.
    if (expansion.expansions != 1 || monitor.typedBuffer().isEmpty())
        state.SkipWithError("typing that holds no code expanded or lost the buffer");
}

/// Every key reads all enabled assignments and matches the buffer against the list.
void listKey(benchmark::State& state, int count)
{
    // The same cached store as monitorKey/10000, so both times are over the same rows.
    Store& store = storeOf(count);
    const LocalTextExpansionMatcher matcher;
    QString buffer;
    qsizetype next = 0;
    int matches = 0;
    for (auto _ : state) {
        buffer.append(kTypedText.at(next));
        // One character goes in per key, so taking one off the front is enough to keep the buffer
        // at the monitor's own maximum.
        if (buffer.size() > TextExpansionMonitor::defaultMaximumBufferLength)
            buffer.remove(0, 1);
        next = (next + 1) % kTypedText.size();
        if (matcher.match(buffer, store.assignments.enabledAssignments(), kPreferences))
            ++matches;
    }
    if (matches != 0)
        state.SkipWithError("typing that holds no code matched");
}

// Finds the medians by the names given in main, so the two must change together. A run that leaves
// out the smallest or largest store prints nothing here. Medians of 12 and 10 us give 1.2x, which
// is within the target.
void printSummary(const bench::MedianReporter::Medians& medians)
{
    const auto small = medians.find("monitorKey/100");
    const auto large = medians.find("monitorKey/10000");
    const auto list = medians.find("listKey/10000");
    if (small == medians.end() || large == medians.end())
        return;
    const double ratio = large->second / small->second;
    std::printf("\nper key, 10,000 codes / 100 codes (medians of %d interleaved runs): %.3fx (%s 1.5x)\n", kRepetitions,
                ratio, ratio <= 1.5 ? "within" : "OVER");
    if (list != medians.end())
        std::printf("per key at 10,000 codes: lookups %.1f us, whole list %.1f us (%.0fx)\n", large->second,
                    list->second, list->second / large->second);
}

} // namespace

// The application object comes first because monitorKey processes events through it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int count : {100, 1000, 10000})
        benchmark::RegisterBenchmark(QStringLiteral("monitorKey/%1").arg(count).toStdString().c_str(), monitorKey,
                                     count)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("listKey/10000", listKey, 10000)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    return bench::runInterleaved(argc, argv, printSummary);
}
