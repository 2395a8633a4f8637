// The studio's result list over a store of 100,000 clips (the storage benchmark's
// history): the results pane over the main view model with the local search
// service and the real expansion assignment service, drawn offscreen.
// (a) 1,000 rows scrolled one viewport per frame, pages landing in the frame
//     that brought their rows near: the median step beside a plain QListView of
//     1,000 text rows of the same height stepped the same way (target 1.5x); the
//     worst step is printed beside a 60 Hz frame (16.7 ms).
// (b) One page landing, from `loadMoreClips()` until its rows are painted, with
//     3,000 clips listed beside 30 listed (target 1.5x): a landing page costs the
//     page, not the list.
// Repetitions run interleaved; the report gives each pair's ratio of medians.

#include "BenchmarkMainModel.h"
#include "MedianReporter.h"

#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPageNavigator.h"
#include "browser/ClipResultsPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int storeSize = 100'000;
constexpr int pageSize = BenchmarkMainModel::pageSize;
constexpr int scrolledRows = 1'000;
constexpr int largeList = 3'000;
constexpr int repetitions = 9;
constexpr double frameMilliseconds = 16.7;

/// Text rows of a fixed height: the plain list's rows.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    explicit FixedHeightDelegate(int height)
        : m_height(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Fixture : BenchmarkMainModel {
    Fixture()
        : BenchmarkMainModel(storeSize)
    {
        pane = std::make_unique<ClipResultsPane>(*model, presentation, ClipResultsPane::Actions{}, navigator);
        pane->resize(ClipResultsPane::idealWidth, 720);
        pane->show();
        QCoreApplication::processEvents();

        rowHeight = list().visualRect(list().model()->index(0, 0)).height();
        QStringList texts;
        for (int row = 0; row < scrolledRows; ++row)
            texts.append(QStringLiteral("Clip %1").arg(row));
        plainModel.setStringList(texts);
        plainDelegate = std::make_unique<FixedHeightDelegate>(rowHeight);
        plain.setModel(&plainModel);
        plain.setItemDelegate(plainDelegate.get());
        plain.setUniformItemSizes(true);
        plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        plain.setFrameShape(QFrame::NoFrame);
        plain.resize(list().size());
        plain.show();
        QCoreApplication::processEvents();
    }

    QListView& list() const { return *pane->listView(); }

    /// One frame: what is posted runs, a page brought near lands, the list paints.
    void frame(QListView& view)
    {
        QCoreApplication::processEvents();
        waitWhileLoading();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }

    /// The first page only, scrolled to the top.
    void resetPane()
    {
        model->updateSearch(QStringLiteral("x"));
        waitWhileLoading();
        model->updateSearch(QString());
        waitWhileLoading();
        list().verticalScrollBar()->setValue(0);
        frame(list());
    }

    /// Steps a viewport at a time until `rows` rows have passed; each step's milliseconds.
    std::vector<double> scroll(QListView& view, bool listed)
    {
        std::vector<double> steps;
        QScrollBar* bar = view.verticalScrollBar();
        const int step = view.viewport()->height();
        QElapsedTimer timer;
        while (bar->value() < (scrolledRows - 1) * rowHeight - step) {
            timer.start();
            bar->setValue(bar->value() + step);
            frame(view);
            steps.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (bar->value() >= bar->maximum() && (!listed || !model->hasMoreClips()))
                break;
        }
        return steps;
    }

    /// Lists at least `count` clips, scrolled to the end.
    void listAtLeast(int count)
    {
        resetPane();
        while (model->clips().size() < count) {
            model->loadMoreClips();
            waitWhileLoading();
        }
        QCoreApplication::processEvents();
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
        frame(list());
    }

    /// Milliseconds from asking for the next page until its rows are painted.
    double landPage()
    {
        QElapsedTimer timer;
        timer.start();
        model->loadMoreClips();
        waitWhileLoading();
        QCoreApplication::processEvents();
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
        list().viewport()->repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    ClipResultsPageNavigator navigator;
    std::unique_ptr<ClipResultsPane> pane;
    int rowHeight = 0;
    QStringListModel plainModel;
    std::unique_ptr<FixedHeightDelegate> plainDelegate;
    QListView plain;
    double worstPaneStep = 0;
    double worstPlainStep = 0;
};

/// Made in `main` and gone before the application object, which its widgets need.
std::unique_ptr<Fixture> theFixture;

Fixture& fixture()
{
    return *theFixture;
}

/// Both sides must show what they claim before anything is timed.
void checkResults()
{
    Fixture& f = fixture();
    if (f.rowHeight <= 0)
        throw std::runtime_error("the list has no rows");
    f.resetPane();
    f.scroll(f.list(), true);
    if (f.model->clips().size() < scrolledRows)
        throw std::runtime_error("scrolling did not page the list to 1,000 rows");
    QList<ClipMetadata> expected;
    PagedSearchQuery query{QString(), ClipFilter::all(), pageSize};
    while (expected.size() < f.model->clips().size()) {
        const SearchPage page = f.searchRepository.searchPage(query);
        expected += page.items;
        query.cursor = page.nextCursor;
    }
    for (qsizetype index = 0; index < f.model->clips().size(); ++index) {
        if (f.model->clips()[index].id != expected[index].id ||
            f.list().model()->data(f.list().model()->index(int(index), 0)).toString() != f.model->clipRow(index).title)
            throw std::runtime_error("the list's rows differ from the store's pages");
    }
}

void paneScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.resetPane();
        const std::vector<double> steps = f.scroll(f.list(), true);
        f.worstPaneStep = std::max(f.worstPaneStep, *std::max_element(steps.begin(), steps.end()));
        state.SetIterationTime(median(steps) / 1e3);
    }
}

void plainScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.plain.verticalScrollBar()->setValue(0);
        f.frame(f.plain);
        const std::vector<double> steps = f.scroll(f.plain, false);
        f.worstPlainStep = std::max(f.worstPlainStep, *std::max_element(steps.begin(), steps.end()));
        state.SetIterationTime(median(steps) / 1e3);
    }
}

void landingAt(benchmark::State& state, int listed)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.listAtLeast(listed);
        state.SetIterationTime(f.landPage() / 1e3);
    }
}

void landingAtLarge(benchmark::State& state)
{
    landingAt(state, largeList);
}

void landingAtSmall(benchmark::State& state)
{
    landingAt(state, pageSize);
}

void printRatios(const bench::MedianReporter::Medians& medians)
{
    const struct {
        const char* name;
        const char* ours;
        const char* plain;
    } pairs[] = {{"scroll step, 1,000 rows", "pane/scrollStep", "plainList/scrollStep"},
                 {"page landing, 3,000 vs 30 listed", "pane/landingAt3000", "pane/landingAt30"}};
    std::printf("\nmedians of %d interleaved runs (target 1.5x):\n", repetitions);
    for (const auto& pair : pairs) {
        const auto ours = medians.find(pair.ours);
        const auto plain = medians.find(pair.plain);
        if (ours == medians.end() || plain == medians.end())
            continue;
        const double ratio = ours->second / plain->second;
        std::printf("  %-34s %8.3f ms / %8.3f ms = %.2fx (%s)\n", pair.name, ours->second, plain->second, ratio,
                    ratio <= 1.5 ? "within" : "OVER");
    }
    const Fixture& f = fixture();
    std::printf("  worst scroll step: pane %.2f ms, plain list %.2f ms (a frame: %.1f ms, %s)\n", f.worstPaneStep,
                f.worstPlainStep, frameMilliseconds, f.worstPaneStep <= frameMilliseconds ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theFixture = std::make_unique<Fixture>();
    checkResults();
    for (const auto& [name, function] :
         {std::pair{"pane/scrollStep", &paneScroll}, std::pair{"plainList/scrollStep", &plainScroll},
          std::pair{"pane/landingAt3000", &landingAtLarge}, std::pair{"pane/landingAt30", &landingAtSmall}}) {
        bench::registerSingleRuns(name, function, repetitions);
    }
    const int status = bench::runInterleaved(argc, argv, printRatios);
    theFixture.reset();
    return status;
}
