// A small image's bounded preview, which must read no more than the image's
// header, against decoding the same bytes, the least any real thumbnailing does.
// Repetitions run interleaved; the report gives the median of each and the ratio.

#include "services/PreviewImageRenderer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double target = 0.1;

/// A photo-like image under both preview bounds (at most 768 pixels, at most 524,288 bytes).
QByteArray smallImage(const char* format)
{
    QImage image(720, 540, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5) % 256, (x ^ y) % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

struct Sample {
    std::string name;
    QByteArray bytes;
};

void boundedPreview(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        const std::optional<QByteArray> preview = PreviewImageRenderer::boundedPreviewData(sample->bytes);
        if (!preview || preview->constData() != sample->bytes.constData())
            state.SkipWithError("the small image did not pass through unchanged");
        benchmark::DoNotOptimize(preview);
    }
}

void decode(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(sample->bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = QImageReader(&buffer).read();
        if (image.isNull())
            state.SkipWithError("the image did not decode");
        benchmark::DoNotOptimize(image.constBits());
    }
}

/// Prints the median of each benchmark's repetitions and each renderer/decode ratio.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nbounded preview / decoding the same small image (medians of %d interleaved runs, target "
                    "<= %.1fx):\n",
                    repetitions, target);
        for (const auto& [name, times] : m_times) {
            const std::string marker = "/preview/";
            const size_t at = name.find(marker);
            if (at == std::string::npos)
                continue;
            std::string other = name;
            other.replace(at, marker.size(), "/decode/");
            if (const auto found = m_times.find(other); found != m_times.end()) {
                const double ratio = median(times) / median(found->second);
                std::printf("  %-30s %6.3fx (%s)\n", name.c_str(), ratio, ratio <= target ? "within" : "OVER");
            }
        }
    }

private:
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    std::map<std::string, std::vector<double>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    static const std::vector<Sample> samples{{"png", smallImage("png")}, {"jpeg", smallImage("jpeg")}};
    for (const Sample& sample : samples) {
        if (sample.bytes.isEmpty() || sample.bytes.size() > 524288) {
            std::fprintf(stderr, "the %s sample is not a small image\n", sample.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("SmallImage/preview/" + sample.name).c_str(), boundedPreview, &sample)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SmallImage/decode/" + sample.name).c_str(), decode, &sample)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMicrosecond);
    }

    // Interleaved repetitions, so a slow spell of the machine falls on both sides alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
