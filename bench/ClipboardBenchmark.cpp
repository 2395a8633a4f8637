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
// Capture at the limits: another client copies a text of exactly 1 MiB (plain prose, one
// accented letter, accented prose, letters each with a combining accent, or characters outside
// the BMP that decompose or are marks of two classes, whose search text costs most to fold),
// 10,000 files, or 1 MiB of file names (one property each), and the application's path as
// above takes it into its encrypted store; timed from the copy until the clip is announced, and read back. Beside it,
// the plain way: the same clip written through the store's repositories, its row, its sealed payload and its search
// row. Each side's peak memory growth (VmHWM over VmRSS before it) and the longest wait of a 10 ms main-thread timer
// during the capture are taken too. Targets: at most 2 s; beyond the plain write's peak memory (the store's search
// index alone takes several times a long text) at most 4x the copied bytes; and gaps under 100 ms. The copies one byte
// or one entry over a limit are checked to be skipped: logged too large, nothing stored. Run these alone with
// --benchmark_filter=Capture.
//
// Needs an X display (a desktop session, or `xvfb-run -a`). The other client is a
// second X connection in this process, serving from its own thread; the format
// list is read with plain Xlib, the cheapest way to ask for it.

#include "HostKit/Clipboard.h"
#include "BenchmarkProcess.h"
#include "MedianReporter.h"
#include "StorageBenchmark.h"
#include "assembly/AppContainer.h"
#include "model/FileListPayload.h"
#include "platform/ClipboardMonitor.h"
#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/SQLiteSearchRepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <malloc.h>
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
    ClipboardMonitor monitor(*clipboard, nobody, std::chrono::milliseconds(500));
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

/// Another client that copies a new text or file list whenever asked, from its own
/// thread and connection, and answers TARGETS and the one format it copied, in one
/// property whatever its size.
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
        m_uriList = XInternAtom(display, "text/uri-list", False);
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

    enum class Format { Text, FileList };

    /// Asks the copier to copy `bytes` as `format`; returns at once.
    void copy(const QByteArray& bytes, Format format = Format::Text)
    {
        {
            const std::lock_guard lock(m_lock);
            m_next = bytes;
            m_nextFormat = format == Format::Text ? m_utf8 : m_uriList;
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
                    m_format = m_nextFormat;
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
        const std::lock_guard lock(m_lock);
        if (request.target == m_targets) {
            const Atom offered[] = {m_targets, m_format};
            XChangeProperty(request.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            reply.xselection.property = request.property;
        } else if (request.target == m_format) {
            XChangeProperty(request.display, request.requestor, request.property, m_format, 8, PropModeReplace,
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
    Atom m_uriList = 0;
    int m_wake[2] = {-1, -1};
    std::mutex m_lock;
    QByteArray m_next;
    Atom m_nextFormat = 0;
    QByteArray m_content;
    Atom m_format = 0;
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

std::atomic<int> copiesSkippedAsTooLarge = 0;

/// The application's services on an encrypted store of their own, built once; the
/// copies they skip as too large are counted.
AppContainer& ourContainer()
{
    static const std::unique_ptr<AppContainer> container = std::make_unique<AppContainer>(
        benchHome->filePath(QStringLiteral("ours/Tovarine.sqlite")),
        PrivacyLogger::testing([](const AppLogEvent& event) {
            if (event.operation() == QLatin1String("clipboard-copy-skipped") &&
                event.metadata().count(QStringLiteral("reason")) != 0 &&
                event.metadata().at(QStringLiteral("reason")) == QLatin1String("copy-too-large"))
                ++copiesSkippedAsTooLarge;
        }));
    return *container;
}

void throughMonitor(benchmark::State& state)
{
    AppContainer* const container = &ourContainer();
    static StoredTexts stored;
    static std::shared_ptr<ClipboardHistoryEventSubscription> subscription;
    if (!subscription) {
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

// MARK: capture at the limits

/// A copy at a capture limit or just over it: what the other client offers, and the
/// payload bytes the store must then hold.
struct LimitCopy {
    Copier::Format format;
    ClipKind kind;
    QByteArray offered;
    QByteArray stored;
    QString plainText;
    /// What the capture makes searchable.
    QString searchText;
};

int limitCopyNumber = 0;

/// `unit` repeated after a numbered opening to exactly `size` bytes of UTF-8, different at
/// every call; where a whole unit no longer fits, the rest is spaces.
LimitCopy limitTextOf(const QByteArray& unit, qint64 size)
{
    QByteArray text = "Copy " + QByteArray::number(++limitCopyNumber) + " of the review notes: ";
    text.reserve(size);
    while (text.size() + unit.size() <= size)
        text += unit;
    text += QByteArray(size - text.size(), ' ');
    const QString plainText = QString::fromUtf8(text);
    return {Copier::Format::Text, ClipKind::Text, text, text, plainText, plainText};
}

/// Prose of exactly `size` bytes of UTF-8, different at every call.
LimitCopy limitText(qint64 size)
{
    return limitTextOf("the quarterly figures were drafted again, read over by the team and sent on. ", size);
}

/// A URI list of `count` file URLs of `lineBytes` bytes a line, line end included, the
/// last line `extra` bytes longer; different at every call.
LimitCopy limitFileList(int count, int lineBytes, int extra)
{
    const QString folder = QStringLiteral("/home/user/Projects/copy-%1/").arg(++limitCopyNumber);
    QByteArray list;
    list.reserve(qsizetype(count) * lineBytes + extra);
    QList<QUrl> urls;
    urls.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The path: the line less "file://" and the line end.
        const int length = lineBytes - 8 + (i == count - 1 ? extra : 0);
        QString path = folder;
        // Long lines are folders of plausible names, then the file padded to the line's length.
        while (path.size() + 40 < length)
            path += QStringLiteral("sub-folder/");
        path += QStringLiteral("file-%1").arg(i, 5, 10, QLatin1Char('0'));
        path += QString(length - path.size() - 4, QLatin1Char('x')) + QStringLiteral(".txt");
        list += "file://" + path.toUtf8() + '\n';
        urls.append(QUrl::fromLocalFile(path));
    }
    const FileListPayload payload(urls);
    const QString summary = payload.displaySummary();
    return {Copier::Format::FileList,
            ClipKind::File,
            list,
            payload.encodedData(),
            summary,
            (QStringList{summary} + payload.lastPathComponents()).join(QLatin1Char(' '))};
}

struct LimitCase {
    const char* name;
    LimitCopy (*make)();
};

// At each limit: a text of 1 MiB (of plain prose, of one accented letter, of accented prose, of
// letters each followed by a combining accent, and of characters outside the BMP: compatibility
// ideographs, musical notes, Kaithi letters, musical marks of two classes), 10,000 files, and
// 1 MiB of file names (1,024 lines of 1 KiB).
const LimitCase atLimit[] = {
    {"text-1MiB", [] { return limitText(ClipboardMonitor::maximumTextBytes); }},
    {"text-1MiB-e-acute", [] { return limitTextOf("\u00E9", ClipboardMonitor::maximumTextBytes); }},
    {"text-1MiB-accented",
     [] {
         return limitTextOf("D\u00E9j\u00E0 vu \u00E0 Montr\u00E9al : l'\u00E9t\u00E9 o\u00F9 les \u00E9l\u00E8ves "
                            "ont re\u00E7u leurs dipl\u00F4mes apr\u00E8s une ann\u00E9e tr\u00E8s charg\u00E9e. ",
                            ClipboardMonitor::maximumTextBytes);
     }},
    {"text-1MiB-decomposed", [] { return limitTextOf("e\u0301", ClipboardMonitor::maximumTextBytes); }},
    // Characters outside the BMP that decompose, and marks of two classes out of order.
    {"text-1MiB-cjk-compat", [] { return limitTextOf("\U0002F800", ClipboardMonitor::maximumTextBytes); }},
    {"text-1MiB-music-notes", [] { return limitTextOf("\U0001D15F", ClipboardMonitor::maximumTextBytes); }},
    {"text-1MiB-kaithi", [] { return limitTextOf("\U0001109A", ClipboardMonitor::maximumTextBytes); }},
    {"text-1MiB-astral-marks", [] { return limitTextOf("\U0001D16D\U0001D165", ClipboardMonitor::maximumTextBytes); }},
    {"files-10000", [] { return limitFileList(int(ClipboardMonitor::maximumFileCount), 64, 0); }},
    {"files-1MiB", [] { return limitFileList(1024, int(ClipboardMonitor::maximumFileListBytes / 1024), 0); }},
};
// Just over each: one byte or one entry more.
const LimitCase overLimit[] = {
    {"text-1MiB+1", [] { return limitText(ClipboardMonitor::maximumTextBytes + 1); }},
    {"files-10001", [] { return limitFileList(int(ClipboardMonitor::maximumFileCount) + 1, 64, 0); }},
    {"files-1MiB+1", [] { return limitFileList(1024, int(ClipboardMonitor::maximumFileListBytes / 1024), 1); }},
};

constexpr int limitRepetitions = 7;
constexpr double limitSecondsTarget = 2;
constexpr double limitMemoryTarget = 4;
constexpr double limitGapTarget = 100;
constexpr int gapTimerMilliseconds = 10;

/// The clips the application stored so far, and when the last one was.
struct InsertedClips {
    std::mutex lock;
    int count = 0;
    std::optional<ClipID> last;
    Clock::time_point at;
};

InsertedClips& insertedClips()
{
    static InsertedClips inserted;
    static const std::shared_ptr<ClipboardHistoryEventSubscription> subscription =
        ourContainer().historyEvents().subscribe([](const ClipboardHistoryMutation& mutation) {
            if (const auto* insert = mutation.as<ClipboardHistoryMutation::Inserted>()) {
                {
                    const std::lock_guard lock(inserted.lock);
                    ++inserted.count;
                    inserted.last = insert->metadata.id;
                    inserted.at = Clock::now();
                }
                // Wakes the main thread's wait for events.
                QMetaObject::invokeMethod(
                    qApp, [] {}, Qt::QueuedConnection);
            }
        });
    return inserted;
}

int insertedCount()
{
    InsertedClips& inserted = insertedClips();
    const std::lock_guard lock(inserted.lock);
    return inserted.count;
}

/// Turns this thread's event loop until `done` or `limit` went by; whether `done`.
bool turnUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto giveUp = Clock::now() + limit;
    while (!done() && Clock::now() < giveUp) {
        QTimer wake;
        wake.start(50);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

/// The longest wait between the fires of a short timer on this thread while it lives,
/// as the studio's own timers would see it.
class TimerGaps final {
public:
    TimerGaps()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(gapTimerMilliseconds);
    }

    double longestMilliseconds() const
    {
        const Clock::duration longest = std::max(m_longest, Clock::now() - m_last);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    Clock::duration m_longest{};
};

/// Peak resident growth from here on, in kilobytes.
class PeakGrowth final {
public:
    PeakGrowth()
        : m_baseline(bench::residentKilobytes())
        , m_reset(bench::resetPeakResident())
    {
    }

    /// None when the peak could not be reset.
    std::optional<qint64> kilobytes() const
    {
        if (!m_reset)
            return std::nullopt;
        return std::max<qint64>(0, bench::peakResidentKilobytes() - m_baseline);
    }

private:
    qint64 m_baseline;
    bool m_reset;
};

/// Whether the store holds `copy` as the payload of `id`.
bool storedAsCopied(const ClipID& id, const LimitCopy& copy)
{
    const std::optional<ClipPayload> payload = ourContainer().payloadRepository().payload(id);
    return payload && payload->kind == copy.kind && payload->data == copy.stored;
}

void reportMemory(benchmark::State& state, const std::optional<qint64>& kilobytes, const LimitCopy& copy)
{
    if (!kilobytes) {
        state.SkipWithError("the peak resident memory could not be reset");
        return;
    }
    state.counters["content_KiB"] = double(copy.offered.size()) / 1024;
    state.counters["peak_KiB"] = double(*kilobytes);
    state.counters["memory_x"] = double(*kilobytes) * 1024 / double(copy.offered.size());
}

/// Another client copies `limitCase`'s content; timed from its copy until the application
/// announced the stored clip, which must then read back equal.
void captureThroughMonitor(benchmark::State& state, const LimitCase* limitCase)
{
    AppContainer& container = ourContainer();
    ClipboardMonitor& monitor = container.pasteboardMonitor();
    Copier copier;
    monitor.start();
    // What changed while stopped is read first.
    turnUntil([&] { return !monitor.isReading(); });
    for (auto _ : state) {
        const LimitCopy copy = limitCase->make();
        const int before = insertedCount();
        const PeakGrowth growth;
        const TimerGaps gaps;
        copier.copy(copy.offered, copy.format);
        // A capture far over its target is still timed, so the figure says how far.
        const bool stored = turnUntil([&] { return insertedCount() > before; }, std::chrono::minutes(5));
        const std::optional<qint64> kilobytes = growth.kilobytes();
        const double gap = gaps.longestMilliseconds();
        InsertedClips& inserted = insertedClips();
        const std::lock_guard lock(inserted.lock);
        if (!stored || !inserted.last || !storedAsCopied(*inserted.last, copy)) {
            state.SkipWithError("the copy at the limit was not stored as copied");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(inserted.at - copier.copiedAt()).count());
        state.counters["gap_ms"] = gap;
        reportMemory(state, kilobytes, copy);
    }
    monitor.stop();
}

/// The same clip written through the store's repositories, its row, sealed payload and
/// search row in one transaction on this thread: the least a capture has to do.
void plainWrite(benchmark::State& state, const LimitCase* limitCase)
{
    AppContainer& container = ourContainer();
    for (auto _ : state) {
        const LimitCopy copy = limitCase->make();
        const Date now = Date::now();
        const ClipMetadata clip(ClipID::random(), copy.kind, copy.plainText.left(80), copy.plainText.left(160),
                                std::nullopt, std::nullopt, now, now, std::nullopt, ClipDeletionState::Active,
                                QStringLiteral("plain-%1").arg(limitCopyNumber), std::nullopt,
                                ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false,
                                std::nullopt, std::nullopt);
        const ClipPayload payload{clip.id, copy.kind, copy.stored, copy.plainText};
        const PeakGrowth growth;
        const auto start = Clock::now();
        container.database().transaction([&] {
            container.clipRepository().insert(clip);
            container.payloadRepository().put(payload);
            container.searchRepository().index(clip, copy.searchText);
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const std::optional<qint64> kilobytes = growth.kilobytes();
        if (!storedAsCopied(clip.id, copy)) {
            state.SkipWithError("the plain write did not read back equal");
            break;
        }
        reportMemory(state, kilobytes, copy);
    }
}

/// Which just-over copies were not skipped as stated (logged too large, nothing stored);
/// none when not checked.
std::optional<QStringList> overLimitFailures;

/// Each just-over copy must be skipped with a "copy-too-large" event and store nothing.
void overLimitSkipped(benchmark::State& state)
{
    AppContainer& container = ourContainer();
    ClipboardMonitor& monitor = container.pasteboardMonitor();
    Copier copier;
    monitor.start();
    turnUntil([&] { return !monitor.isReading(); });
    QStringList failures;
    for (auto _ : state) {
        for (const LimitCase& over : overLimit) {
            const LimitCopy copy = over.make();
            const int skipped = copiesSkippedAsTooLarge;
            const int inserted = insertedCount();
            const qint64 clips = container.database().read(
                [](SQLiteConnection& connection) { return connection.count(QStringLiteral("clips")); });
            copier.copy(copy.offered, copy.format);
            const bool logged = turnUntil([&] { return copiesSkippedAsTooLarge > skipped; });
            turnUntil([&] { return !monitor.isReading(); });
            if (!logged || insertedCount() != inserted || container.database().read([](SQLiteConnection& connection) {
                    return connection.count(QStringLiteral("clips"));
                }) != clips)
                failures.append(QString::fromLatin1(over.name));
        }
    }
    monitor.stop();
    overLimitFailures = failures;
    if (!failures.isEmpty())
        state.SkipWithError("a copy over a limit was not skipped as stated");
}

void printLimitFigures(const bench::MedianReporter::Medians& medians)
{
    bool printed = false;
    for (const LimitCase& limitCase : atLimit) {
        const std::string ours = std::string("CaptureAtLimit/") + limitCase.name + "/throughMonitor";
        const std::string plain = std::string("CaptureAtLimit/") + limitCase.name + "/plainWrite";
        const auto figure = [&](const std::string& name) {
            const auto found = medians.find(name);
            return found == medians.end() ? std::optional<double>() : std::optional<double>(found->second);
        };
        const std::optional<double> milliseconds = figure(ours);
        if (!milliseconds)
            continue;
        if (!printed)
            std::printf("\ncapture at the limits, through the monitor (medians of %d interleaved runs):\n",
                        limitRepetitions);
        printed = true;
        const double memory = figure(ours + ":memory_x").value_or(0);
        const double gap = figure(ours + ":gap_ms").value_or(0);
        std::printf("  %-22s %7.1f ms (target %.0f ms: %s)", limitCase.name, *milliseconds, limitSecondsTarget * 1000,
                    *milliseconds <= limitSecondsTarget * 1000 ? "within" : "OVER");
        if (const std::optional<double> plainMilliseconds = figure(plain); plainMilliseconds && *plainMilliseconds > 0)
            std::printf(", %.1fx the plain write's %.1f ms", *milliseconds / *plainMilliseconds, *plainMilliseconds);
        const double peak = figure(ours + ":peak_KiB").value_or(0);
        const double content = figure(ours + ":content_KiB").value_or(0);
        std::printf("\n  %-22s peak memory %.0f KiB = %.1fx the %.0f KiB copied", "", peak, memory, content);
        if (const std::optional<double> plainPeak = figure(plain + ":peak_KiB"); plainPeak && content > 0) {
            const double beyond = std::max(0.0, peak - *plainPeak) / content;
            std::printf("; the plain write's %.0f KiB = %.1fx, the capture's %.1fx more (target %.0fx: %s)", *plainPeak,
                        figure(plain + ":memory_x").value_or(0), beyond, limitMemoryTarget,
                        beyond <= limitMemoryTarget ? "within" : "OVER");
        }
        std::printf("\n  %-22s longest gap of a %d ms main-thread timer %.0f ms (target %.0f ms: %s)\n", "",
                    gapTimerMilliseconds, gap, limitGapTarget, gap < limitGapTarget ? "within" : "OVER");
    }
    if (overLimitFailures)
        std::printf("copies just over the limits (text 1 MiB + 1 byte, 10,001 files, 1 MiB + 1 byte of names) "
                    "skipped, logged, nothing stored: %s\n",
                    overLimitFailures->isEmpty()
                        ? "yes"
                        : qPrintable(QStringLiteral("NO: ") + overLimitFailures->join(QStringLiteral(", "))));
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
    printLimitFigures(medians);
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
    // Large buffers get pages of their own and give them back when freed, so the peak
    // memory of one capture is not hidden in what an earlier one left behind.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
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

    for (const LimitCase& limitCase : atLimit) {
        using Side = std::pair<const char*, void (*)(benchmark::State&, const LimitCase*)>;
        for (const auto& [side, function] :
             {Side{"throughMonitor", captureThroughMonitor}, Side{"plainWrite", plainWrite}}) {
            bench::registerSingleRuns((std::string("CaptureAtLimit/") + limitCase.name + "/" + side).c_str(), function,
                                      limitRepetitions, &limitCase);
        }
    }
    benchmark::RegisterBenchmark("CaptureOverLimit/skipped", overLimitSkipped)->Iterations(1);

    return bench::runInterleaved(argc, argv, printRatio);
}
