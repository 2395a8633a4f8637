// Every casing action of the text editor on a text of 8 Mi characters (prose,
// mostly ASCII with accented letters), against the toolkit's own upper-casing of
// the same text: each action may cost at most 3 times `QString::toUpper`.
#include "MedianReporter.h"
#include "services/TextCasingAction.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tovarine;

namespace {

constexpr int kRepetitions = 9;
constexpr double kTarget = 3.0;
/// 64 characters that end a sentence and a word and hold an even number of cased
/// letters, so every action on the repeated unit is the action on the unit, repeated.
const QString kUnit = QStringLiteral("The quick brown fox. jumps over THE lazy dog! Ça va? naïf, été. ");
constexpr qsizetype kCharacters = qsizetype(8) * 1024 * 1024;

const QString& text()
{
    static const QString repeated = kUnit.repeated(kCharacters / kUnit.size());
    return repeated;
}

std::string nameOf(TextCasingAction action)
{
    return "casing/" + rawValue(action).toStdString();
}

void toUpperBaseline(benchmark::State& state)
{
    const QString& input = text();
    const QString expected = kUnit.toUpper().repeated(kCharacters / kUnit.size());
    for (auto _ : state) {
        QString result = input.toUpper();
        benchmark::DoNotOptimize(result.constData());
        if (result.size() != expected.size())
            state.SkipWithError("toUpper changed the length");
    }
    if (input.toUpper() != expected)
        state.SkipWithError("toUpper gave another text");
}

void casing(benchmark::State& state, TextCasingAction action)
{
    const QString& input = text();
    const QString expected = transform(action, kUnit).repeated(kCharacters / kUnit.size());
    for (auto _ : state) {
        QString result = transform(action, input);
        benchmark::DoNotOptimize(result.constData());
        if (result.size() != expected.size())
            state.SkipWithError("the action changed the length");
    }
    if (transform(action, input) != expected)
        state.SkipWithError("the action on the whole text differs from the action on its unit, repeated");
}

void printSummary(const bench::MedianReporter::Medians& medians)
{
    const auto baseline = medians.find("toUpper");
    if (baseline == medians.end())
        return;
    std::printf("\n%lld characters, medians of %d interleaved runs; QString::toUpper %.1f ms\n",
                static_cast<long long>(text().size()), kRepetitions, baseline->second);
    for (TextCasingAction action : allTextCasingActions()) {
        const auto found = medians.find(nameOf(action));
        if (found == medians.end())
            continue;
        const double ratio = found->second / baseline->second;
        std::printf("%-12s %8.1f ms  %.2fx toUpper (target %.0fx: %s)\n", rawValue(action).toUtf8().constData(),
                    found->second, ratio, kTarget, ratio <= kTarget ? "within" : "OVER");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("toUpper", toUpperBaseline)
        ->Repetitions(kRepetitions)
        ->Iterations(2)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    for (TextCasingAction action : allTextCasingActions())
        benchmark::RegisterBenchmark(nameOf(action).c_str(), casing, action)
            ->Repetitions(kRepetitions)
            ->Iterations(2)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    return bench::runInterleaved(argc, argv, printSummary);
}
