// The clipboard monitor's idle poll (change count unchanged) beside one read of the
// format list of another client's content: the least a poll that finds a change
// costs, one round trip through the X server to the owner and back. The idle poll
// must stay at least 100 times cheaper, which it can only by asking nobody.
//
// Copy to stored: another client copies a short text, and the time until it is in
// the history is taken. Through the application's own path (the container's
// clipboard monitor, woken by the toolkit's change notice, its capture coordinator
// and capture service on an encrypted store), against the plainest way to do the
// same: a client of its own that hears the X server's own change notice (XFixes),
// reads the format list and the text with plain Xlib, and stores the same rows as
// the application: the text's fingerprint, its clip row with the payload sealed
// under the same cipher, and its full-text row, in one transaction with sqlite3 (the
// storage benchmark's minimal design). The copier copies the
// next text as soon as the one before is stored, 1,000 times a run, so every copy
// must be stored, in order, for the run to count. Target: at most 2x.
//
// Needs an X display (a desktop session, or `xvfb-run -a`). The other client is a
// second X connection in this process, serving from its own thread; the format
// list is read with plain Xlib, the cheapest way to ask for it.

#include "HostKit/Clipboard.h"
#include "MedianReporter.h"
#include "StorageBenchmark.h"
#include "assembly/AppContainer.h"
#include "platform/NSPasteboardMonitor.h"
#include "services/ClipboardHistoryEvents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tovarine;

namespace {

constexpr int repetitions = 9;
constexpr double targetRatio = 100;
constexpr int copiesPerRun = 1000;
constexpr int copyRepetitions = 5;
constexpr double copyTarget = 2;

using Clock = std::chrono::steady_clock;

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
    std::optional<SourceApplication> copyingApplication() override { return std::nullopt; }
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

/// Another client that copies a new text whenever asked, from its own thread and
/// connection, and answers TARGETS and UTF8_STRING.
class Copier final {
public:
    Copier()
        : m_display(XOpenDisplay(nullptr))
    {
        Display* display = m_display.get();
        m_window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_utf8 = XInternAtom(display, "UTF8_STRING", False);
        if (pipe(m_wake) != 0)
            std::abort();
        m_thread = std::thread([this] { serve(); });
    }

    ~Copier()
    {
        m_stop = true;
        (void)write(m_wake[1], "x", 1);
        m_thread.join();
        XDestroyWindow(m_display.get(), m_window);
        close(m_wake[0]);
        close(m_wake[1]);
    }

    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    /// Asks the copier to copy `text`; returns at once.
    void copy(const QByteArray& text)
    {
        {
            const std::lock_guard lock(m_lock);
            m_next = text;
        }
        (void)write(m_wake[1], "c", 1);
    }

    /// When the last copy was made: just before the copier asked for the clipboard.
    Clock::time_point copiedAt() const { return Clock::time_point(Clock::duration(m_copiedAt.load())); }

private:
    void serve()
    {
        Display* display = m_display.get();
        pollfd fds[] = {{XConnectionNumber(display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (!m_stop) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
            }
            poll(fds, 2, 100);
            if (fds[1].revents & POLLIN) {
                char drained[64];
                (void)read(m_wake[0], drained, sizeof drained);
                const std::lock_guard lock(m_lock);
                if (!m_next.isEmpty()) {
                    m_content = std::exchange(m_next, QByteArray());
                    m_copiedAt = Clock::now().time_since_epoch().count();
                    XSetSelectionOwner(display, m_clipboard, m_window, CurrentTime);
                    XFlush(display);
                }
            }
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
            const Atom offered[] = {m_targets, m_utf8};
            XChangeProperty(request.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            reply.xselection.property = request.property;
        } else if (request.target == m_utf8) {
            const std::lock_guard lock(m_lock);
            XChangeProperty(request.display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_content.constData()), int(m_content.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
        XFlush(request.display);
    }

    DisplayPtr m_display;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_utf8 = 0;
    int m_wake[2] = {-1, -1};
    std::mutex m_lock;
    QByteArray m_next;
    QByteArray m_content;
    std::atomic<Clock::rep> m_copiedAt = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

/// What a side stored, in order, and when it stored the last one.
class StoredTexts final {
public:
    void add(const QString& text)
    {
        {
            const std::lock_guard lock(m_lock);
            m_texts.append(text);
            m_storedAt = Clock::now();
        }
        m_changed.notify_all();
    }

    /// Waits until `count` texts are stored or 10 s went by; the last one's time.
    std::optional<Clock::time_point> awaitCount(qsizetype count, const std::function<void()>& turn = {})
    {
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        std::unique_lock lock(m_lock);
        while (m_texts.size() < count && Clock::now() < giveUp) {
            if (turn) {
                lock.unlock();
                turn();
                lock.lock();
            } else {
                m_changed.wait_until(lock, giveUp);
            }
        }
        if (m_texts.size() < count)
            return std::nullopt;
        return m_storedAt;
    }

    QStringList texts()
    {
        const std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_texts;
    Clock::time_point m_storedAt;
};

/// The plainest capture: a client that hears the X server's change notice, reads the
/// format list and the text with plain Xlib, and stores the text's clip, sealed
/// payload and search row with sqlite3.
class PlainCapture final {
public:
    PlainCapture(const QString& databasePath, StoredTexts& stored)
        : m_display(XOpenDisplay(nullptr))
        , m_stored(stored)
    {
        Display* display = m_display.get();
        m_window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_utf8 = XInternAtom(display, "UTF8_STRING", False);
        m_transient = XInternAtom(display, "org.nspasteboard.TransientType", False);
        m_concealed = XInternAtom(display, "org.nspasteboard.ConcealedType", False);
        m_property = XInternAtom(display, "TOVARINE_BENCH_READ", False);
        int error = 0;
        XFixesQueryExtension(display, &m_fixesEvent, &error);
        XFixesSelectSelectionInput(display, m_window, m_clipboard, XFixesSetSelectionOwnerNotifyMask);
        XSync(display, False);

        m_thread = std::thread([this, databasePath] {
            // The store lives on the thread that writes it.
            bench::MinimalStore store(databasePath);
            m_store = &store;
            run();
            m_store = nullptr;
        });
    }

    ~PlainCapture()
    {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display.get(), m_window);
    }

    PlainCapture(const PlainCapture&) = delete;
    PlainCapture& operator=(const PlainCapture&) = delete;

    /// Only changes heard while listening are read.
    void setListening(bool listening) { m_listening = listening; }

private:
    void run()
    {
        Display* display = m_display.get();
        pollfd connection{XConnectionNumber(display), POLLIN, 0};
        while (!m_stop) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == m_fixesEvent + XFixesSelectionNotify && m_listening)
                    capture();
            }
            poll(&connection, 1, 50);
        }
    }

    /// One target's bytes; empty when refused.
    QByteArray read(Atom target)
    {
        Display* display = m_display.get();
        XConvertSelection(display, m_clipboard, target, m_property, m_window, CurrentTime);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != SelectionNotify);
        if (event.xselection.property == None)
            return {};
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, m_window, m_property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        QByteArray bytes;
        if (data && format == 8)
            bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
        else if (data && format == 32)
            bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count * sizeof(long)));
        if (data)
            XFree(data);
        return bytes;
    }

    void capture()
    {
        const QByteArray targets = read(m_targets);
        const auto* atoms = reinterpret_cast<const long*>(targets.constData());
        bool hasText = false;
        for (qsizetype i = 0; i < targets.size() / qsizetype(sizeof(long)); ++i) {
            if (Atom(atoms[i]) == m_transient || Atom(atoms[i]) == m_concealed)
                return;
            hasText = hasText || Atom(atoms[i]) == m_utf8;
        }
        if (!hasText)
            return;
        const QByteArray bytes = read(m_utf8);
        const QString text = QString::fromUtf8(bytes);
        const QString fingerprint =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const Date now = Date::now();
        const bench::ClipSpec clip{ClipMetadata(ClipID::random(), ClipKind::Text, text.left(80), text.left(160),
                                                std::nullopt, std::nullopt, now, now, std::nullopt,
                                                ClipDeletionState::Active, fingerprint, std::nullopt,
                                                ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt,
                                                false, std::nullopt, std::nullopt),
                                   text};
        try {
            m_store->capture(clip);
        } catch (const std::exception&) {
            return;
        }
        m_stored.add(text);
    }

    DisplayPtr m_display;
    StoredTexts& m_stored;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_utf8 = 0;
    Atom m_transient = 0;
    Atom m_concealed = 0;
    Atom m_property = 0;
    int m_fixesEvent = 0;
    bench::MinimalStore* m_store = nullptr;
    std::atomic<bool> m_listening = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

QTemporaryDir* benchHome = nullptr;
int copyNumber = 0;

QByteArray nextText()
{
    return QStringLiteral("Copied text number %1 for the clipboard benchmark").arg(++copyNumber).toUtf8();
}

/// Copies `copiesPerRun` texts, each once the one before is stored, timing each copy
/// to stored; the run fails unless every copy is stored, in order.
void copyRun(benchmark::State& state, Copier& copier, StoredTexts& stored, const std::function<void()>& turn = {})
{
    qsizetype count = stored.texts().size();
    QStringList expected = stored.texts();
    for (auto _ : state) {
        const QByteArray text = nextText();
        expected.append(QString::fromUtf8(text));
        copier.copy(text);
        const std::optional<Clock::time_point> storedAt = stored.awaitCount(++count, turn);
        if (!storedAt) {
            state.SkipWithError("a copy was not stored");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*storedAt - copier.copiedAt()).count());
    }
    if (stored.texts() != expected)
        state.SkipWithError("the copies were not stored in order");
}

void throughMonitor(benchmark::State& state)
{
    static std::unique_ptr<AppContainer> container;
    static StoredTexts stored;
    static std::shared_ptr<ClipboardHistoryEventSubscription> subscription;
    if (!container) {
        container = std::make_unique<AppContainer>(benchHome->filePath(QStringLiteral("ours/Tovarine.sqlite")),
                                                   PrivacyLogger::noop());
        subscription = container->historyEvents().subscribe([](const ClipboardHistoryMutation& mutation) {
            if (const auto* insert = mutation.as<ClipboardHistoryMutation::Inserted>()) {
                stored.add(insert->metadata.title);
                // Wakes the main thread's wait for events.
                QMetaObject::invokeMethod(
                    qApp, [] {}, Qt::QueuedConnection);
            }
        });
    }
    Copier copier;
    container->pasteboardMonitor().start();
    // The monitor's own poll timer wakes the wait at least every half second.
    copyRun(state, copier, stored, [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    container->pasteboardMonitor().stop();
}

void plainNotice(benchmark::State& state)
{
    static StoredTexts stored;
    static std::unique_ptr<PlainCapture> plain;
    if (!plain) {
        QDir().mkpath(benchHome->filePath(QStringLiteral("plain")));
        plain = std::make_unique<PlainCapture>(benchHome->filePath(QStringLiteral("plain/plain.sqlite")), stored);
    }
    Copier copier;
    plain->setListening(true);
    copyRun(state, copier, stored);
    plain->setListening(false);
}

/// The ratio of the two medians against the target.
void printCopyRatio(const bench::MedianReporter::Medians& medians)
{
    const auto ours = medians.find("CopyToStored/throughMonitor");
    const auto plain = medians.find("CopyToStored/plainNotice");
    if (ours == medians.end() || plain == medians.end() || plain->second <= 0)
        return;
    const double ratio = ours->second / plain->second;
    std::printf("copy to stored through the monitor / plain client on the X server's notice (medians of %d "
                "interleaved runs of %d copies): %.2fx (target %.1fx: %s)\n",
                copyRepetitions, copiesPerRun, ratio, copyTarget, ratio <= copyTarget ? "within" : "OVER");
}

/// The ratios of the medians against their targets.
void printRatio(const bench::MedianReporter::Medians& medians)
{
    const auto tick = medians.find("ClipboardPoll/idleTick");
    const auto read = medians.find("ClipboardPoll/formatListRead");
    if (tick != medians.end() && read != medians.end() && tick->second > 0) {
        const double ratio = read->second / tick->second;
        std::printf("\nformat-list read / idle tick (medians of %d interleaved runs): %.0fx (target at least %.0fx: "
                    "%s)\n",
                    repetitions, ratio, targetRatio, ratio >= targetRatio ? "met" : "MISSED");
    }
    printCopyRatio(medians);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "ClipboardBenchmark needs an X display; try: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    // The container's data, settings and key file in private folders of their own.
    QTemporaryDir privateHome;
    for (const char* name : {"data", "config", "runtime", "ours"}) {
        QDir().mkpath(privateHome.filePath(QString::fromLatin1(name)));
        QFile::setPermissions(privateHome.filePath(QString::fromLatin1(name)),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(privateHome.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(privateHome.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(privateHome.filePath(QStringLiteral("runtime"))));
    qputenv("TOVARINE_KEY_STORE", "file");
    benchHome = &privateHome;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    benchmark::RegisterBenchmark("ClipboardPoll/idleTick", idleTick)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("ClipboardPoll/formatListRead", formatListRead)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kNanosecond);

    benchmark::RegisterBenchmark("CopyToStored/throughMonitor", throughMonitor)
        ->Repetitions(copyRepetitions)
        ->Iterations(copiesPerRun)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CopyToStored/plainNotice", plainNotice)
        ->Repetitions(copyRepetitions)
        ->Iterations(copiesPerRun)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

    return bench::runInterleaved(argc, argv, printRatio);
}
