// The clipboard monitor's idle poll (change count unchanged) beside one read of the
// format list of another client's content: the least a poll that finds a change
// costs, one round trip through the X server to the owner and back. The idle poll
// must stay at least 100 times cheaper, which it can only by asking nobody.
//
// Needs an X display (a desktop session, or `xvfb-run -a`). The other client is a
// second X connection in this process, serving from its own thread; the format
// list is read with plain Xlib, the cheapest way to ask for it.

#include "HostKit/Clipboard.h"
#include "MedianReporter.h"
#include "platform/NSPasteboardMonitor.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double targetRatio = 100;

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

/// Another client that owns the clipboard with three formats and answers TARGETS.
class ForeignOwner final {
public:
    ForeignOwner()
        : m_display(XOpenDisplay(nullptr))
    {
        Display* display = m_display.get();
        m_window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_offered = {m_targets, XInternAtom(display, "UTF8_STRING", False),
                     XInternAtom(display, "text/plain;charset=utf-8", False)};
        XSetSelectionOwner(display, m_clipboard, m_window, CurrentTime);
        XSync(display, False);
        m_thread = std::thread([this] { serve(); });
    }

    ~ForeignOwner()
    {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display.get(), m_window);
    }

    ForeignOwner(const ForeignOwner&) = delete;
    ForeignOwner& operator=(const ForeignOwner&) = delete;

    bool owns() const { return XGetSelectionOwner(m_display.get(), m_clipboard) == m_window; }
    unsigned long offeredCount() const { return m_offered.size(); }

private:
    void serve()
    {
        Display* display = m_display.get();
        pollfd connection{XConnectionNumber(display), POLLIN, 0};
        while (!m_stop) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
            }
            poll(&connection, 1, 20);
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == m_targets) {
            XChangeProperty(request.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_offered.data()), int(m_offered.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
        XFlush(request.display);
    }

    DisplayPtr m_display;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    std::vector<Atom> m_offered;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

/// A requestor on its own connection that asks the clipboard owner for its format list.
class TargetsReader final {
public:
    TargetsReader()
        : m_display(XOpenDisplay(nullptr))
    {
        Display* display = m_display.get();
        m_window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_property = XInternAtom(display, "TOVARINE_BENCH_TARGETS", False);
    }

    ~TargetsReader() { XDestroyWindow(m_display.get(), m_window); }

    TargetsReader(const TargetsReader&) = delete;
    TargetsReader& operator=(const TargetsReader&) = delete;

    /// The number of formats offered; 0 when the owner refused.
    unsigned long read()
    {
        Display* display = m_display.get();
        XConvertSelection(display, m_clipboard, m_targets, m_property, m_window, CurrentTime);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != SelectionNotify);
        if (event.xselection.property == None)
            return 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, m_window, m_property, 0, 1024, True, XA_ATOM, &type, &format, &count, &after,
                           &data);
        if (data)
            XFree(data);
        return count;
    }

private:
    DisplayPtr m_display;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_property = 0;
};

class NobodyActive final : public ActiveApplicationProviding {
public:
    std::optional<SourceApplication> currentApplication() override { return std::nullopt; }
};

void idleTick(benchmark::State& state)
{
    ForeignOwner owner;
    const auto clipboard = hostkit::makeSystemClipboard();
    NobodyActive nobody;
    NSPasteboardMonitor monitor(*clipboard, nobody, std::chrono::milliseconds(500));
    int candidates = 0;
    monitor.setOnCandidate([&](const ClipboardCandidate&) { ++candidates; });
    for (auto _ : state)
        monitor.tick();
    if (candidates != 0)
        state.SkipWithError("an idle tick produced a candidate");
}

void formatListRead(benchmark::State& state)
{
    ForeignOwner owner;
    TargetsReader reader;
    if (!owner.owns()) {
        state.SkipWithError("the other client could not take the clipboard");
        return;
    }
    for (auto _ : state) {
        if (reader.read() != owner.offeredCount()) {
            state.SkipWithError("the format list came back wrong");
            break;
        }
    }
}

/// The ratio of the two medians against the target.
void printRatio(const bench::MedianReporter::Medians& medians)
{
    const auto tick = medians.find("ClipboardPoll/idleTick");
    const auto read = medians.find("ClipboardPoll/formatListRead");
    if (tick == medians.end() || read == medians.end() || tick->second <= 0)
        return;
    const double ratio = read->second / tick->second;
    std::printf("\nformat-list read / idle tick (medians of %d interleaved runs): %.0fx (target at least %.0fx: "
                "%s)\n",
                repetitions, ratio, targetRatio, ratio >= targetRatio ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "ClipboardBenchmark needs an X display; try: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    benchmark::RegisterBenchmark("ClipboardPoll/idleTick", idleTick)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("ClipboardPoll/formatListRead", formatListRead)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);

    return bench::runInterleaved(argc, argv, printRatio);
}
