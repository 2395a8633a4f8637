// How long a paste asked for in the studio takes to reach another application's
// window, through the container the application builds (a private home): from
// `pasteClip` (what Return in the studio calls) to the clip's first byte in the window.
// Beside it, the plain way: the same text already on the clipboard, pasted by the
// window's own key posted through XTest (Ctrl+V in the editor, Ctrl+Shift+V in Konsole
// and the VTE terminals, Shift+Insert in xterm from the primary selection). And a
// text expansion's code typed into the same window, from its last key to the clip's
// first byte. Targets: xterm, Konsole, xfce4-terminal, GNOME Terminal (a server on the
// session bus) and the tests' GTK editor. A terminal runs a reader that takes its line
// raw and stamps each read with the monotonic clock; the editor reports each change of
// its text, stamped here as it comes. All run under the X display in DISPLAY with its
// window manager; repetitions run interleaved and the report gives the medians.

#include "BenchmarkProcess.h"
#include "MedianReporter.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyCodes.h"
#include "HostKit/KeyPoster.h"
#include "assembly/AppContainer.h"
#include "model/ClipboardCandidate.h"
#include "model/TextExpansionPreferences.h"
#include "platform/PasteDispatcher.h"
#include "platform/TextExpansionMonitor.h"
#include "services/ClipboardCaptureService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "support/WindowHelper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tovarine;
using namespace tovarine::bench;

namespace {

constexpr int repetitions = 11;
constexpr int timeoutMilliseconds = 10'000;
/// Its first byte is typed by no key of the code, nor by a terminal's erase.
const QString clipText = QStringLiteral("Kind regards, the team");
// Stored key codes: the code "`sig", V and Insert.
constexpr quint16 kS = 1, kG = 5, kV = 9, kI = 34, kGrave = 50, kInsert = 114;

qint64 monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Turns the event loop, waking at least every millisecond, until `done`; false when it
/// never was within `milliseconds`. This process serves the clipboard: it is never blocked.
bool turnUntil(const std::function<bool()>& done, int milliseconds = timeoutMilliseconds)
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int milliseconds)
{
    (void)turnUntil([] { return false; }, milliseconds);
}

enum class Program { Xterm, Konsole, VteTerminal, GtkEditor, GnomeTerminal };

struct Kind {
    const char* name;
    Program program;
    /// The window's own paste key.
    quint16 key;
    hostkit::KeyModifiers modifiers;
    /// It pastes the primary selection.
    bool primary;
};

const Kind kinds[] = {
    {"xterm", Program::Xterm, kInsert, hostkit::ShiftKey, true},
    {"konsole", Program::Konsole, kV, hostkit::KeyModifiers(hostkit::CtrlKey | hostkit::ShiftKey), false},
    {"xfce4-terminal", Program::VteTerminal, kV, hostkit::KeyModifiers(hostkit::CtrlKey | hostkit::ShiftKey), false},
    {"gtk-editor", Program::GtkEditor, kV, hostkit::CtrlKey, false},
    {"gnome-terminal", Program::GnomeTerminal, kV, hostkit::KeyModifiers(hostkit::CtrlKey | hostkit::ShiftKey), false},
};

/// A window taking pastes, and when what was pasted into it arrived.
class Target {
public:
    virtual ~Target() = default;
    /// 0 when the window never came up.
    virtual quintptr window() const = 0;
    /// Where the next arrival starts.
    virtual qsizetype mark() = 0;
    /// When the clip's first byte arrived after `mark`, on the monotonic clock.
    virtual std::optional<qint64> arrival(qsizetype mark) = 0;
    /// Whether all that arrived after `mark` ends with the whole clip.
    virtual bool complete(qsizetype mark) = 0;
};

/// A terminal running a reader that takes its line raw, without echo, and writes each
/// read to a file with its time.
class Terminal final : public Target {
public:
    explicit Terminal(Program program)
    {
        const QString reader = m_folder.filePath(QStringLiteral("reader.pl"));
        QFile script(reader);
        if (!script.open(QIODevice::WriteOnly) ||
            script.write("use Time::HiRes qw(clock_gettime CLOCK_MONOTONIC);\n"
                         "system('stty', 'raw', '-echo') == 0 or die;\n"
                         "open(my $out, '>>', $ARGV[0]) or die;\n"
                         "syswrite($out, \"ready\\n\");\n"
                         "while (sysread(STDIN, my $bytes, 4096)) {\n"
                         "    syswrite($out, sprintf(\"%.0f %s\\n\", clock_gettime(CLOCK_MONOTONIC) * 1e9, "
                         "unpack('H*', $bytes)));\n"
                         "}\n") < 0)
            return;
        script.close();
        m_record.setFileName(m_folder.filePath(QStringLiteral("reads")));
        const QStringList command{QStringLiteral("perl"), reader, m_record.fileName()};
        // Each terminal as shipped: its settings start from nothing, in a folder of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder.filePath(QStringLiteral("cache")));
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString title = QStringLiteral("Paste target");
        switch (program) {
        case Program::Xterm:
            m_process.start(QStringLiteral("xterm"),
                            QStringList{QStringLiteral("-class"), QStringLiteral("XTerm"), QStringLiteral("-title"),
                                        title, QStringLiteral("-e")} +
                                command);
            break;
        case Program::Konsole:
            m_process.start(QStringLiteral("konsole"), QStringList{QStringLiteral("-e")} + command);
            break;
        case Program::VteTerminal:
            m_process.start(QStringLiteral("xfce4-terminal"),
                            QStringList{QStringLiteral("--disable-server"), QStringLiteral("--title=") + title,
                                        QStringLiteral("-x")} +
                                command);
            break;
        case Program::GnomeTerminal: {
            // Its server, started here rather than by the bus, shows the window; the
            // launcher asks it once it owns its name.
            const QString application =
                QStringLiteral("org.tovarine.BenchTerminal.p%1").arg(QCoreApplication::applicationPid());
            m_process.start(QStringLiteral("/usr/libexec/gnome-terminal-server"),
                            {QStringLiteral("--app-id"), application});
            m_launcher.setProcessEnvironment(environment);
            m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_launcher.start(QStringLiteral("sh"),
                             QStringList{QStringLiteral("-c"),
                                         QStringLiteral("gdbus wait --session --timeout 30 \"$0\" && exec "
                                                        "gnome-terminal --app-id \"$0\" -- \"$@\""),
                                         application} +
                                 command);
            break;
        }
        case Program::GtkEditor:
            return;
        }
        // Ready once the reader has its line raw and the terminal's process shows a window.
        const bool reading =
            turnUntil([this] { return m_record.exists() || m_process.state() == QProcess::NotRunning; }, 30'000);
        QList<quintptr> windows;
        if (reading && m_record.open(QIODevice::ReadOnly))
            (void)turnUntil([&] { return !(windows = test::clientWindowsOf(m_process.processId())).isEmpty(); },
                            30'000);
        if (!windows.isEmpty())
            m_window = windows.constFirst();
    }

    ~Terminal() override
    {
        for (QProcess* process : {&m_launcher, &m_process}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(30'000);
            }
        }
    }

    quintptr window() const override { return m_window; }

    qsizetype mark() override
    {
        read();
        return m_bytes.size();
    }

    std::optional<qint64> arrival(qsizetype mark) override
    {
        read();
        const qsizetype first = m_bytes.indexOf(clipText.toUtf8().front(), mark);
        return first < 0 ? std::nullopt : std::optional<qint64>(m_times.at(size_t(first)));
    }

    bool complete(qsizetype mark) override
    {
        read();
        return m_bytes.mid(mark).endsWith(clipText.toUtf8());
    }

private:
    void read()
    {
        m_pending += m_record.readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = m_pending.left(end).split(' ');
            m_pending.remove(0, end + 1);
            if (fields.size() != 2)
                continue;
            const qint64 at = fields[0].toLongLong();
            const QByteArray bytes = QByteArray::fromHex(fields[1]);
            m_bytes += bytes;
            m_times.insert(m_times.end(), size_t(bytes.size()), at);
        }
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QProcess m_launcher;
    QFile m_record;
    QByteArray m_pending;
    QByteArray m_bytes;
    /// When each byte of `m_bytes` was read.
    std::vector<qint64> m_times;
    quintptr m_window = 0;
};

/// The tests' GTK editor: each change of its text, stamped here as it comes.
class Editor final : public Target {
public:
    Editor()
        : m_helper(test::FieldToolkit::Gtk, QStringLiteral("TovarineGtkEditor"), QStringLiteral("Paste target"),
                   QString())
    {
    }

    quintptr window() const override { return m_helper.windowId(); }

    qsizetype mark() override
    {
        read();
        m_base = m_text;
        return qsizetype(m_changes.size());
    }

    std::optional<qint64> arrival(qsizetype mark) override
    {
        read();
        const QString arrived = m_base + clipText.front();
        for (size_t i = size_t(mark); i < m_changes.size(); ++i) {
            if (m_changes[i].second.startsWith(arrived))
                return m_changes[i].first;
        }
        return std::nullopt;
    }

    bool complete(qsizetype) override
    {
        read();
        return m_text == m_base + clipText;
    }

private:
    void read()
    {
        const QString text = m_helper.text();
        if (text != m_text) {
            m_text = text;
            m_changes.emplace_back(monotonicNanoseconds(), text);
        }
    }

    test::WindowHelper m_helper;
    QString m_text;
    QString m_base;
    std::vector<std::pair<qint64, QString>> m_changes;
};

struct Bench {
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<hostkit::ApplicationWorkspace> workspace;
    std::unique_ptr<hostkit::KeyPoster> keys;
    std::unique_ptr<QRasterWindow> studio;
    std::optional<ClipID> clip;
    std::map<int, std::unique_ptr<Target>> targets;
};

Bench* current = nullptr;

Target& targetOf(int kind)
{
    auto& target = current->targets[kind];
    if (!target) {
        if (kinds[kind].program == Program::GtkEditor)
            target = std::make_unique<Editor>();
        else
            target = std::make_unique<Terminal>(kinds[kind].program);
    }
    return *target;
}

/// Gives up the run, saying why on the error stream as well: the report lists a failed
/// benchmark without its reason when its first repetition failed.
void skip(benchmark::State& state, int kind, const char* way, const char* why)
{
    std::fprintf(stderr, "%s, %s: %s\n", kinds[kind].name, way, why);
    state.SkipWithError(why);
}

/// Activates `window` as a click would and waits until the window manager has it in front.
bool bringToFront(quintptr window)
{
    return test::activateForTheUser(window) &&
           turnUntil([window] { return test::isFrontmost(*current->workspace, window); }) &&
           test::windowManagerCaughtUp();
}

/// Runs `step` until it succeeds, three times at most: on a busy machine a window may
/// come up late to the front, and the next try asks again.
bool withRetries(const std::function<bool()>& step)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (step())
            return true;
    }
    return false;
}

/// Waits for the clip's first byte after `mark`, then for the whole clip; the time from
/// `start` to the first byte, none when it never came.
std::optional<double> timeArrival(Target& target, qsizetype mark, qint64 start)
{
    std::optional<qint64> first;
    if (!turnUntil([&] { return (first = target.arrival(mark)).has_value(); }) ||
        !turnUntil([&] { return target.complete(mark); }))
        return std::nullopt;
    return double(*first - start) / 1e9;
}

/// Return in the studio: the studio in front, the target the one before it.
void appPaste(benchmark::State& state, int kind)
{
    Target& target = targetOf(kind);
    for (auto _ : state) {
        const auto previous = [] { return current->container->pasteDispatcher().previouslyActiveApplication(); };
        if (!target.window() || !withRetries([&] {
                return bringToFront(target.window()) &&
                       turnUntil([&] { return previous() && previous()->windowId() == target.window(); }) &&
                       bringToFront(current->studio->winId());
            })) {
            skip(state, kind, "Return", "the studio did not come to the front after the target");
            return;
        }
        settle(100);
        const qsizetype mark = target.mark();
        // When the workspace tells of the target in front again: the part of the time
        // that the window's own key does not have.
        std::optional<qint64> inFront;
        const quint64 observer =
            current->workspace->addActivationObserver([&](const hostkit::RunningApplicationPtr& active) {
                if (!inFront && active && active->windowId() == target.window())
                    inFront = monotonicNanoseconds();
            });
        const qint64 start = monotonicNanoseconds();
        current->container->pasteService().pasteClip(*current->clip);
        const std::optional<double> arrived = timeArrival(target, mark, start);
        current->workspace->removeActivationObserver(observer);
        if (!arrived || !inFront) {
            skip(state, kind, "Return",
                 arrived ? "the workspace never told of the target in front" : "the clip never arrived");
            return;
        }
        state.SetIterationTime(*arrived);
        state.counters["inFrontMs"] = double(*inFront - start) / 1e6;
        settle(200);
    }
}

/// The window's own key, the clip on the clipboard (and the primary selection) a while before.
void ownKeyPaste(benchmark::State& state, int kind)
{
    Target& target = targetOf(kind);
    for (auto _ : state) {
        if (!target.window() || !withRetries([&] { return bringToFront(target.window()); })) {
            skip(state, kind, "its own key", "the target did not come to the front");
            return;
        }
        QGuiApplication::clipboard()->setText(clipText,
                                              kinds[kind].primary ? QClipboard::Selection : QClipboard::Clipboard);
        // Long enough for a window that looks at each new owner to have done so.
        settle(300);
        const qsizetype mark = target.mark();
        const qint64 start = monotonicNanoseconds();
        if (!current->keys->postKeystroke(kinds[kind].key, kinds[kind].modifiers)) {
            skip(state, kind, "its own key", "the paste key could not be posted");
            return;
        }
        const std::optional<double> arrived = timeArrival(target, mark, start);
        if (!arrived) {
            skip(state, kind, "its own key", "the clip never arrived");
            return;
        }
        state.SetIterationTime(*arrived);
        settle(200);
    }
}

/// The code "`sig" typed into the target, timed from its last key.
void expansion(benchmark::State& state, int kind)
{
    Target& target = targetOf(kind);
    for (auto _ : state) {
        // The monitor hears of the switch to the target, from another window, before the code.
        test::ActivationNotices notices(current->container->workspace());
        // Each switch is a change, which the workspace tells of, whichever window was in front.
        if (!target.window() || !withRetries([&] {
                return bringToFront(target.window()) && bringToFront(current->studio->winId()) &&
                       notices.waitUntilLast(current->studio->winId()) && bringToFront(target.window()) &&
                       notices.waitUntilLast(target.window());
            })) {
            skip(state, kind, "expansion", "the target did not come to the front after the studio");
            return;
        }
        settle(100);
        const qsizetype mark = target.mark();
        for (quint16 key : {kGrave, kS, kI})
            (void)current->keys->postKeystroke(key, {});
        const qint64 start = monotonicNanoseconds();
        if (!current->keys->postKeystroke(kG, {})) {
            skip(state, kind, "expansion", "the code could not be typed");
            return;
        }
        const std::optional<double> arrived = timeArrival(target, mark, start);
        if (!arrived) {
            skip(state, kind, "expansion", "the clip never arrived");
            return;
        }
        state.SetIterationTime(*arrived);
        settle(300);
    }
}

void printSummary(const MedianReporter::Medians& medians)
{
    const auto figure = [&](const std::string& name) -> std::optional<double> {
        const auto found = medians.find(name);
        return found == medians.end() ? std::nullopt : std::optional<double>(found->second);
    };
    const auto shown = [](std::optional<double> milliseconds) {
        return milliseconds ? QByteArray::number(*milliseconds, 'f', 1) : QByteArray("-");
    };
    std::printf("\nmedians of %d interleaved runs, ms to the clip's first byte (Return's target back in front\n"
                "in parentheses); a paste of the application's is within its bound at twice the window's\n"
                "own key or 30 ms above it, whichever is larger:\n"
                "| target | Return in the studio | the window's own key | an expansion's code | bound |\n"
                "|---|---|---|---|---|\n",
                repetitions);
    for (const Kind& kind : kinds) {
        const std::string name = kind.name;
        const std::optional<double> app = figure("paste/" + name + "/app");
        const std::optional<double> own = figure("paste/" + name + "/ownKey");
        const std::optional<double> expanded = figure("expand/" + name + "/app");
        QByteArray verdict("-");
        if (own) {
            const double bound = std::max(2 * *own, *own + 30);
            verdict = QByteArray::number(bound, 'f', 1) + ": Return " +
                      (app ? (*app <= bound ? "within" : "OVER") : "-") + ", expansion " +
                      (expanded ? (*expanded <= bound ? "within" : "OVER") : "-");
        }
        std::printf("| %s | %s (%s) | %s | %s | %s |\n", kind.name, shown(app).constData(),
                    shown(figure("paste/" + name + "/app:inFrontMs")).constData(), shown(own).constData(),
                    shown(expanded).constData(), verdict.constData());
    }
}

ClipboardCandidate textCandidate(const QString& text)
{
    ClipboardCandidate candidate;
    candidate.kind = ClipKind::Text;
    candidate.data = text.toUtf8();
    candidate.plainText = text;
    candidate.capturedAt = Date::now();
    return candidate;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "PasteArrivalBenchmark runs on an X display with a window manager: set DISPLAY\n");
        return 2;
    }
    const QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no private home\n");
        return 1;
    }
    usePrivateHome(home.path());
    QGuiApplication application(argc, argv);
    Bench state;
    current = &state;
    state.container = std::make_unique<AppContainer>(std::nullopt, PrivacyLogger::noop());
    state.workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
    state.keys = hostkit::createKeyPoster();
    const std::optional<ClipMetadata> clip = state.container->captureService().capture(textCandidate(clipText));
    if (!clip) {
        std::fprintf(stderr, "the clip was not stored\n");
        return 1;
    }
    state.clip = clip->id;
    state.container->textExpansionPreferenceStore().saveTextExpansionPreferences(
        TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
    state.container->textExpansionAssignmentService().assignShortcut(QStringLiteral("sig"), *state.clip, Date::now());
    state.container->textExpansionMonitor().start();
    // The studio: a window of this process.
    state.studio = std::make_unique<QRasterWindow>();
    state.studio->resize(200, 120);
    state.studio->show();
    if (!QTest::qWaitForWindowExposed(state.studio.get()) ||
        !turnUntil([&] { return state.container->textExpansionMonitor().isMonitoring(); })) {
        std::fprintf(stderr, "the studio or the expansion monitor did not come up\n");
        return 1;
    }

    // Every window comes up before the first run: the benchmark library (1.7) cannot sum
    // up a benchmark whose first repetition failed.
    for (int kind = 0; kind < int(std::size(kinds)); ++kind) {
        const std::string name = kinds[kind].name;
        if (!targetOf(kind).window()) {
            std::fprintf(stderr, "%s did not come up: not measured\n", kinds[kind].name);
            continue;
        }
        registerSingleRuns(("paste/" + name + "/app").c_str(), appPaste, repetitions, kind);
        registerSingleRuns(("paste/" + name + "/ownKey").c_str(), ownKeyPaste, repetitions, kind);
        registerSingleRuns(("expand/" + name + "/app").c_str(), expansion, repetitions, kind);
    }
    const int status = runInterleaved(argc, argv, printSummary);
    state.targets.clear();
    state.container.reset();
    current = nullptr;
    return status;
}
