// One result row painted, from the clip's stored metadata to pixels: its row state made and
// its card laid out and drawn (first paint), and the same card drawn again (repaint). Beside
// a row of an ordinary short clip, a clip whose text is one letter with 80,000 combining
// marks (one character of 80,001 UTF-16 units): as capture stores it, and as stored before
// titles and summaries were bounded in code units (title and summary of the whole text),
// plain and with a friendly title of the same length. Target: whatever the text's length,
// such a row paints in a fixed time, at most one 60 Hz frame (16.7 ms).
// Repetitions run interleaved; the report gives each row's medians and its ratio to the
// ordinary row's.

#include "MedianReporter.h"

#include "browser/ClipRow.h"
#include "presentation/ClipRowViewState.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double targetMilliseconds = 16.7;
constexpr int cardWidth = 560;

const QString& longCharacter()
{
    static const QString text = QStringLiteral("a") + QString(80000, QChar(0x0301));
    return text;
}

ClipMetadata clipWith(const QString& title, const QString& summary, const std::optional<QString>& friendlyTitle)
{
    const Date created = Date::fromSecondsSince1970(1700000000);
    return ClipMetadata(ClipID::random(), ClipKind::Text, title, summary, friendlyTitle,
                        SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}, created,
                        created, std::nullopt, ClipDeletionState::Active, QStringLiteral("fingerprint"), std::nullopt,
                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                        std::nullopt);
}

struct RowCase {
    const char* name;
    ClipMetadata (*make)();
};

const RowCase rowCases[] = {
    {"ordinary",
     [] {
         return clipWith(QStringLiteral("Meeting notes for Tuesday"),
                         QStringLiteral("Agenda: budget review, the hiring plan and the office move."), std::nullopt);
     }},
    // The title and summary capture makes of the long character: its first 320 and 640 units.
    {"longCharacterAsCaptured",
     [] { return clipWith(longCharacter().left(320), longCharacter().left(640), std::nullopt); }},
    {"longCharacterStoredWhole", [] { return clipWith(longCharacter(), longCharacter(), std::nullopt); }},
    {"longFriendlyTitle", [] { return clipWith(QStringLiteral("Stored"), QStringLiteral("Short"), longCharacter()); }},
};

/// Comfortable, every detail shown.
ClipListPresentationPreferences preferences()
{
    return ClipListPresentationPreferences::defaults();
}

/// Paints `row` into `image` as the list does.
void paintRow(QImage& image, const ClipRowViewState& row)
{
    QPainter painter(&image);
    const QPalette palette(Qt::black, Qt::white);
    ClipRow::paint(painter, QRect(0, 0, cardWidth, ClipRow::outerHeight(preferences())), row, false, false,
                   preferences(), palette, QApplication::font());
}

/// The row state made from the stored clip and its card laid out and drawn: a clip new to
/// the list, so nothing laid out before serves.
void firstPaint(benchmark::State& state, const RowCase* rowCase)
{
    QImage image(cardWidth, 80, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        const ClipMetadata clip = rowCase->make();
        state.ResumeTiming();
        const ClipRowViewState row(clip, std::nullopt, TextExpansionPreferences::defaults(),
                                   ClipRowViewState::defaultSnippetLimit);
        paintRow(image, row);
    }
}

/// The same card drawn again, as every later frame that shows it does.
void repaint(benchmark::State& state, const RowCase* rowCase)
{
    QImage image(cardWidth, 80, QImage::Format_ARGB32_Premultiplied);
    const ClipRowViewState row(rowCase->make(), std::nullopt, TextExpansionPreferences::defaults(),
                               ClipRowViewState::defaultSnippetLimit);
    paintRow(image, row);
    for (auto _ : state)
        paintRow(image, row);
}

void printFigures(const bench::MedianReporter::Medians& medians)
{
    std::printf("\nrow paint, medians of %d interleaved runs (target at most %.1f ms):\n", repetitions,
                targetMilliseconds);
    for (const char* kind : {"firstPaint", "repaint"}) {
        const auto baseline = medians.find(std::string("RowPaint/ordinary/") + kind);
        for (const RowCase& rowCase : rowCases) {
            const auto found = medians.find(std::string("RowPaint/") + rowCase.name + "/" + kind);
            if (found == medians.end())
                continue;
            const double milliseconds = found->second / 1000;
            std::printf("  %-26s %-10s %8.3f ms", rowCase.name, kind, milliseconds);
            if (baseline != medians.end() && baseline->second > 0)
                std::printf(" = %5.1fx the ordinary row", found->second / baseline->second);
            std::printf(" (%s)\n", milliseconds <= targetMilliseconds ? "within" : "OVER");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const RowCase& rowCase : rowCases) {
        using Side = std::pair<const char*, void (*)(benchmark::State&, const RowCase*)>;
        for (const auto& [kind, function] : {Side{"firstPaint", firstPaint}, Side{"repaint", repaint}}) {
            benchmark::RegisterBenchmark((std::string("RowPaint/") + rowCase.name + "/" + kind).c_str(), function,
                                         &rowCase)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return bench::runInterleaved(argc, argv, printFigures);
}
