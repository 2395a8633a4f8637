// The preview pane showing a text clip it has not shown before, from the published preview
// to pixels: its body made, laid out and the pane drawn (show), and the same pane drawn again
// (repaint). Beside an ordinary short clip, a clip whose text is one letter with 80,000
// combining marks, as the preview service hands it over (its first 16,000 UTF-16 units and
// the truncation notice). Target: such a show costs at most 3x the ordinary one, so a key
// typed as the studio appears is read at once.
// Repetitions run interleaved; the report gives each case's medians and its ratio to the
// ordinary clip's.

#include "MedianReporter.h"

#include "preview/ClipPreviewPane.h"

#include "HostKit/DesktopApplications.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double targetRatio = 3.0;

/// No application is looked up: the source has no identifier.
class NoApplications final : public hostkit::DesktopApplications {
public:
    QString contentTypeForFileName(const QString&) override { return {}; }
    std::optional<hostkit::DesktopApplication> defaultForContentType(const QString&) override { return {}; }
    std::optional<hostkit::DesktopApplication> defaultForURIScheme(const QString&) override { return {}; }
    QList<hostkit::DesktopApplication> allForContentType(const QString&) override { return {}; }
    QList<hostkit::DesktopApplication> allApplications() override { return {}; }
    std::optional<hostkit::DesktopApplication> applicationForId(const QString&) override { return {}; }
    bool launchDefaultForURI(const QString&, QString*) override { return false; }
    bool launchURIs(const QString&, const QStringList&, QString*) override { return false; }
};

const QString& longCharacter()
{
    static const QString text = QStringLiteral("a") + QString(80000, QChar(0x0301));
    return text;
}

struct ShowCase {
    const char* name;
    QString text;
    QString source;
};

const ShowCase& showCase(int index)
{
    static const ShowCase cases[] = {
        {"ordinary", QStringLiteral("Agenda: budget review, the hiring plan and the office move."),
         QStringLiteral("Editor")},
        {"longCharacter", longCharacter().left(16000) + ClipPreviewViewState::truncationNotice(),
         QStringLiteral("Editor")},
    };
    return cases[index];
}

/// The fields the browser hands over for a newly focused clip.
ClipPreviewPane::Fields fieldsFor(const ShowCase& showCase)
{
    ClipPreviewViewState preview = ClipPreviewViewState::noSelection();
    preview.clipID = ClipID::random();
    preview.information =
        ClipPreviewInformationViewState{{showCase.source, std::nullopt}, QStringLiteral("Text"), 1, 1};
    preview.body.value = ClipPreviewViewState::Body::Text{showCase.text};
    ClipPreviewPane::Fields fields;
    fields.preview = preview;
    return fields;
}

/// A new clip's preview shown: the body made for it, laid out and drawn.
void show(benchmark::State& state, int index)
{
    NoApplications applications;
    ClipPreviewPane pane(fieldsFor(showCase(0)), applications);
    pane.resize(720, 640);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        ClipPreviewPane::Fields fields = fieldsFor(showCase(index));
        state.ResumeTiming();
        pane.setFields(std::move(fields));
        pane.render(&image);
    }
}

/// The same preview drawn again.
void repaint(benchmark::State& state, int index)
{
    NoApplications applications;
    ClipPreviewPane pane(fieldsFor(showCase(index)), applications);
    pane.resize(720, 640);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    pane.render(&image);
    for (auto _ : state)
        pane.render(&image);
}

void printFigures(const bench::MedianReporter::Medians& medians)
{
    std::printf("\npreview show, medians of %d interleaved runs (target at most %.1fx the ordinary clip):\n",
                repetitions, targetRatio);
    for (const char* kind : {"show", "repaint"}) {
        const auto baseline = medians.find(std::string("PreviewShow/ordinary/") + kind);
        for (int index = 0; index < 2; ++index) {
            const auto found = medians.find(std::string("PreviewShow/") + showCase(index).name + "/" + kind);
            if (found == medians.end())
                continue;
            std::printf("  %-14s %-8s %8.3f ms", showCase(index).name, kind, found->second / 1000);
            if (baseline != medians.end() && baseline->second > 0) {
                const double ratio = found->second / baseline->second;
                std::printf(" = %5.1fx the ordinary clip (%s)", ratio, ratio <= targetRatio ? "within" : "OVER");
            }
            std::printf("\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int index = 0; index < 2; ++index) {
        using Side = std::pair<const char*, void (*)(benchmark::State&, int)>;
        for (const auto& [kind, function] : {Side{"show", show}, Side{"repaint", repaint}}) {
            benchmark::RegisterBenchmark((std::string("PreviewShow/") + showCase(index).name + "/" + kind).c_str(),
                                         function, index)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return bench::runInterleaved(argc, argv, printFigures);
}
