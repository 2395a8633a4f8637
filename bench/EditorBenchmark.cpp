// The text clip editor: ten keys typed at the end of drafts of 5 KB, 1 MB and
// 5 MB through the real editor popup (over the main view model holding the
// draft), beside the same keys typed into a bare QPlainTextEdit holding the
// same text at the same size and font (target 2x). Each key is followed by the
// events it posted, the repaint among them. Drawn offscreen; repetitions run
// interleaved; the report gives each pair's ratio of medians.

#include "IdleMainServices.h"
#include "MedianReporter.h"

#include "preview/TextClipEditorPanel.h"
#include "services/TextClipEditorService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int repetitions = 15;
constexpr int typedKeys = 10;
constexpr double target = 2.0;

const std::map<std::string, qsizetype>& draftSizes()
{
    static const std::map<std::string, qsizetype> sizes{
        {"5KB", 5 * 1024}, {"1MB", 1024 * 1024}, {"5MB", 5 * 1024 * 1024}};
    return sizes;
}

/// Lines of prose up to `size` characters.
QString draftText(qsizetype size)
{
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog while the editor keeps up. %1\n");
    QString text;
    text.reserve(size + 100);
    for (int index = 0; text.size() < size; ++index)
        text += line.arg(index);
    text.truncate(size);
    return text;
}

ClipMetadata textClip()
{
    const Date created = Date::fromSecondsSince1970(1'800'000'000);
    return ClipMetadata(ClipID::random(), ClipKind::Text, QStringLiteral("Draft"), QStringLiteral("Draft"),
                        std::nullopt, std::nullopt, created, created, std::nullopt, ClipDeletionState::Active,
                        QStringLiteral("fingerprint"), std::nullopt, ClipCategoryAssignmentSource::Automatic,
                        std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

/// One listed clip: the one being edited.
class OneClipSearch final : public SearchServicing {
public:
    explicit OneClipSearch(ClipMetadata clip)
        : m_clip(std::move(clip))
    {
    }
    QList<ClipMetadata> search(const SearchQuery&) override { return {m_clip}; }

private:
    ClipMetadata m_clip;
};

/// Drafts of a fixed text; a copy goes nowhere.
class FixedDraftEditor final : public TextClipEditingServicing {
public:
    explicit FixedDraftEditor(QString text)
        : m_text(std::move(text))
    {
    }
    TextClipEditorDraftViewState draft(const ClipMetadata& clip) override
    {
        return TextClipEditorDraftViewState(clip, m_text, allTextCasingActions());
    }
    std::optional<ClipMetadata> copyDraftText(const QString&) override { return std::nullopt; }

private:
    QString m_text;
};

/// Both editors over one draft: the popup over the main view model and a bare text box.
struct EditorPair {
    explicit EditorPair(qsizetype size)
        : text(draftText(size))
        , clip(textClip())
        , search(clip)
        , editor(text)
    {
        model = std::make_unique<MainClipboardViewModel>(
            services.dependencies(search, sidebarCounts, assignments, editor, 0, 30));
        while (model->isLoadingFirstPage())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        model->setSelectedClipID(clip.id);
        if (!model->requestEditSelectedText())
            throw std::runtime_error("no draft");
        popup = std::make_unique<TextClipEditorPopup>(
            *model, [] { return true; }, [] { return true; }, [] {});
        popup->resize(760, 540);
        popup->show();
        plain = std::make_unique<QPlainTextEdit>();
        plain->setFrameShape(QFrame::NoFrame);
        plain->setFont(popup->editor()->font());
        plain->setPlainText(text);
        plain->resize(popup->editor()->size());
        plain->show();
        for (QPlainTextEdit* box : {popup->editor(), plain.get()}) {
            box->moveCursor(QTextCursor::End);
            box->ensureCursorVisible();
        }
        QCoreApplication::processEvents();
    }

    ~EditorPair()
    {
        popup.reset();
        model.reset();
    }

    EditorPair(const EditorPair&) = delete;
    EditorPair& operator=(const EditorPair&) = delete;

    QString text;
    ClipMetadata clip;
    OneClipSearch search;
    FixedDraftEditor editor;
    NoopSidebarCountService sidebarCounts;
    NoopTextExpansionAssignmentService assignments;
    IdleMainModelServices services;
    std::unique_ptr<MainClipboardViewModel> model;
    std::unique_ptr<TextClipEditorPopup> popup;
    std::unique_ptr<QPlainTextEdit> plain;
    /// Keys typed into each box, so a run that a filter left out is not checked.
    qsizetype editorKeys = 0;
    qsizetype plainKeys = 0;
};

std::map<std::string, std::unique_ptr<EditorPair>> pairs;

/// Types the keys into `box` (focused, as the user's would be), each followed by the
/// events it posted; answers the seconds taken.
double typeKeys(QPlainTextEdit& box)
{
    box.setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int key = 0; key < typedKeys; ++key) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&box, &press);
        QApplication::sendEvent(&box, &release);
        QCoreApplication::processEvents();
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void runEditor(benchmark::State& state, const std::string& size)
{
    EditorPair& pair = *pairs.at(size);
    for (auto _ : state) {
        state.SetIterationTime(typeKeys(*pair.popup->editor()));
        pair.editorKeys += typedKeys;
    }
}

void runPlain(benchmark::State& state, const std::string& size)
{
    EditorPair& pair = *pairs.at(size);
    for (auto _ : state) {
        state.SetIterationTime(typeKeys(*pair.plain));
        pair.plainKeys += typedKeys;
    }
}

/// Each box took every key typed into it, and the draft takes the popup's text when asked.
void checkResults()
{
    for (const auto& [size, pair] : pairs) {
        if (pair->plain->toPlainText() != pair->text + QString(pair->plainKeys, u'x'))
            throw std::runtime_error("the bare text box misses typed keys");
        const QString popupText = pair->popup->editor()->toPlainText();
        if (popupText != pair->text + QString(pair->editorKeys, u'x'))
            throw std::runtime_error("the editor misses typed keys");
        pair->popup->commitDraft();
        if (pair->model->textEditorDraft()->draftText() != popupText)
            throw std::runtime_error("the draft misses the typed text");
    }
}

void summarize(const MedianReporter::Medians& medians)
{
    std::printf("\nTen typed keys, editor popup beside a bare QPlainTextEdit (target %.0fx):\n", target);
    for (const auto& [size, bytes] : draftSizes()) {
        const auto editor = medians.find("editor/" + size);
        const auto plain = medians.find("plain/" + size);
        if (editor == medians.end() || plain == medians.end())
            continue;
        const double ratio = editor->second / plain->second;
        std::printf("  %-4s editor %.3f ms, plain %.3f ms, ratio %.2f (%s)\n", size.c_str(), editor->second,
                    plain->second, ratio, ratio <= target ? "within" : "OVER");
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto& [size, bytes] : draftSizes()) {
        std::fprintf(stderr, "preparing a %s draft...\n", size.c_str());
        pairs.emplace(size, std::make_unique<EditorPair>(bytes));
        for (const std::string side : {"editor", "plain"}) {
            benchmark::RegisterBenchmark((side + "/" + size).c_str(),
                                         [side, size](benchmark::State& state) {
                                             if (side == "editor")
                                                 runEditor(state, size);
                                             else
                                                 runPlain(state, size);
                                         })
                ->Repetitions(repetitions)
                ->Iterations(1)
                ->UseManualTime()
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        }
    }
    const int status = runInterleaved(argc, argv, summarize);
    checkResults();
    pairs.clear();
    return status;
}
