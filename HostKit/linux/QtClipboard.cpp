#include "HostKit/Clipboard.h"
#include "HostKit/ImageDecodeSize.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include "HostKit/linux/X11Handles.h"
#include "HostKit/linux/X11SelectionReader.h"

#include <xcb/res.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace tovarine::hostkit {

namespace {

// The toolkit's X11 clipboard gives up on an owner after a fixed five seconds and
// then answers with empty bytes, exactly like a refusal; a refusal comes back at
// once, so an empty answer that took this long means the owner never answered.
constexpr qint64 kUnansweredAfterMs = 1000;

// Our own reads of another client's content: each conversion, incremental or not,
// gets this long plus the time its size takes at the floor rate; a local owner
// sends many times faster.
constexpr x11::SelectionReader::Timing kTransferTiming{std::chrono::milliseconds(2000), qint64(8) << 20};
// No answer larger than this is taken from another client by the reads that
// name no bound of their own.
constexpr qint64 kMaximumAnswerBytes = qint64(256) << 20;
// A list of targets longer than this is no list an application offers.
constexpr qint64 kMaximumTargetsBytes = qint64(1) << 20;

/// Targets that describe the selection rather than hold its content.
const std::array<QByteArray, 6> kMetaTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"};

/// The text targets read as the one text name, best first.
const std::array<QByteArray, 5> kTextTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};

// Reading UTF-8 drops one of these at the start of a text.
constexpr QByteArrayView kUtf8ByteOrderMark("\xEF\xBB\xBF");
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = Clipboard::textFormat;
const QString kToolkitImage = QStringLiteral("application/x-qt-image");
const QString kToolkitColor = QStringLiteral("application/x-color");

/// The image formats other applications are offered for an image we put on the
/// clipboard, PNG first, as the toolkit offers them.
QStringList offeredImageFormats()
{
    QStringList formats;
    for (const QByteArray& type : QImageWriter::supportedMimeTypes())
        formats.append(QString::fromLatin1(type));
    formats.removeAll(QStringLiteral("image/png"));
    formats.prepend(QStringLiteral("image/png"));
    return formats;
}

QByteArray encodedImage(const QImage& image, const QString& mimeType)
{
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(mimeType.toLatin1());
    if (image.isNull() || writers.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, writers.constFirst());
    return writer.write(image) ? bytes : QByteArray();
}

/// The image types whose bytes are offered as they are, best first.
const QStringList kStoredImageFormats{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/gif"), QStringLiteral("image/tiff")};

/// Our own content as the toolkit offers it to readers: what was written, and for
/// image bytes under their own type also every other image type the toolkit writes,
/// converted when an application asks for one. Each answer with data is told to
/// `onRead`, so a paste can learn that the receiver has taken it.
class OfferedContent final : public QMimeData {
public:
    OfferedContent(std::unique_ptr<QMimeData> stored, std::optional<QString> imageFormat, std::function<void()> onRead)
        : m_stored(std::move(stored))
        , m_imageFormat(std::move(imageFormat))
        , m_onRead(std::move(onRead))
    {
        m_formats = m_stored->formats();
        if (m_imageFormat) {
            for (const QString& format : offeredImageFormats()) {
                if (!m_formats.contains(format))
                    m_formats.append(format);
            }
        }
    }

    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString& format) const override { return m_formats.contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        QVariant answer = storedOrConverted(format);
        // Served on the main thread, like every request of another application.
        if (answer.isValid() && m_onRead)
            m_onRead();
        return answer;
    }

private:
    QVariant storedOrConverted(const QString& format) const
    {
        if (m_stored->hasFormat(format)) {
            // Typed values the toolkit keeps whole; everything else as bytes.
            if (format == kToolkitImage)
                return m_stored->imageData();
            if (format == kToolkitColor)
                return m_stored->colorData();
            return m_stored->data(format);
        }
        if (!m_imageFormat || !m_formats.contains(format))
            return {};
        // Only a request for a converted type decodes, once per type.
        if (const auto converted = m_converted.constFind(format); converted != m_converted.cend())
            return *converted;
        QByteArray source = m_stored->data(*m_imageFormat);
        // Read only by the stored type's own reader, and only bytes with its signature:
        // a format guessed from the bytes would let the SVG reader open the files they name.
        const QByteArray sourceFormat = imageFormatOfMimeType(*m_imageFormat);
        QByteArray bytes;
        if (!sourceFormat.isEmpty() && readableImageFormat(source) == sourceFormat) {
            QBuffer buffer(&source);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, sourceFormat);
            reader.setAutoDetectImageFormat(false);
            reader.setAutoTransform(true);
            // Nothing is decoded past the pixel limit, whatever the allocation limit allows.
            if (fitsDecodeLimit(imageDecodeSize(source, sourceFormat, reader.size())))
                bytes = encodedImage(reader.read(), format);
        }
        m_converted.insert(format, bytes);
        return bytes;
    }

    std::unique_ptr<QMimeData> m_stored;
    std::optional<QString> m_imageFormat;
    std::function<void()> m_onRead;
    QStringList m_formats;
    mutable QHash<QString, QByteArray> m_converted;
};

/// Which X client is asking for our content while the toolkit answers it. The toolkit
/// serves a request right after showing it to this filter, which every event passes
/// first, so a read of our content made then is that client's. The next event, or the
/// next turn of the event loop, leaves no asker: our own reads through the toolkit (a
/// paste into one of our fields) are no other client's.
class ClipboardRequestWatch final : public QAbstractNativeEventFilter {
public:
    ClipboardRequestWatch()
    {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        xcb_connection_t* connection = x11->connection();
        m_connection = connection;
        m_resourceIdMask = xcb_get_setup(connection)->resource_id_mask;
        const xcb_query_extension_reply_t* resources = xcb_get_extension_data(connection, &xcb_res_id);
        m_namesProcesses = resources && resources->present;
        const char name[] = "CLIPBOARD";
        if (const x11::XcbPtr<xcb_intern_atom_reply_t> atom{
                xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr)})
            m_clipboard = atom->atom;
        if (m_clipboard != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~ClipboardRequestWatch() override
    {
        if (m_clipboard != XCB_ATOM_NONE && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    ClipboardRequestWatch(const ClipboardRequestWatch&) = delete;
    ClipboardRequestWatch& operator=(const ClipboardRequestWatch&) = delete;

    bool tellsClientsApart() const { return m_clipboard != XCB_ATOM_NONE && m_resourceIdMask != 0; }

    /// The client asking now; none outside the toolkit's answer to another client.
    std::optional<quint32> asker() const { return m_asker; }
    /// Whether the client asking now asks for the primary selection.
    bool asksForPrimary() const { return m_asker && m_primary; }
    /// A window of the client asking now, 0 when none asks.
    quint32 askerWindow() const { return m_asker ? m_askerWindow : 0; }

    /// The process of the local client that made `window`, as the server knows it (one
    /// round trip); none for a remote client, a client gone, or a server that does not say.
    std::optional<qint64> processOf(quint32 window) const
    {
        if (!m_namesProcesses || window == 0)
            return std::nullopt;
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const x11::XcbPtr<xcb_res_query_client_ids_reply_t> reply{
            xcb_res_query_client_ids_reply(m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr)};
        if (!reply)
            return std::nullopt;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) == 1)
                return qint64(*xcb_res_client_id_value_value(it.data));
        }
        return std::nullopt;
    }

    /// Called on the main thread with each client whose request for the clipboard the
    /// toolkit has answered.
    void onAnswered(std::function<void(quint32 client)> answered) { m_answered = std::move(answered); }

    /// Sends what the toolkit has queued and waits until the server has taken it.
    void sync() const
    {
        if (m_connection)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    /// The client that made `window`: the windows one X client makes share the upper bits of their ids.
    quint32 clientOf(quintptr window) const { return quint32(window) & ~m_resourceIdMask; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        m_asker.reset();
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (request->selection == m_clipboard || request->selection == XCB_ATOM_PRIMARY) {
                m_asker = clientOf(request->requestor);
                m_askerWindow = request->requestor;
                m_primary = request->selection == XCB_ATOM_PRIMARY;
                // The toolkit answers the request right after this filter: once the loop
                // turns, the answer is on its way.
                QMetaObject::invokeMethod(
                    &m_context,
                    [this, asker = *m_asker, clipboard = request->selection == m_clipboard] {
                        m_asker.reset();
                        if (clipboard && m_answered)
                            m_answered(asker);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QObject m_context;
    xcb_connection_t* m_connection = nullptr;
    quint32 m_resourceIdMask = 0;
    bool m_namesProcesses = false;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    std::optional<quint32> m_asker;
    quint32 m_askerWindow = 0;
    bool m_primary = false;
    std::function<void(quint32)> m_answered;
};

/// `process` and the processes that started it, nearest first, as far as /proc tells
/// (a bounded walk: init and a gone parent end it).
QList<qint64> processLineage(qint64 process)
{
    QList<qint64> lineage;
    for (int depth = 0; depth < 32 && process > 1; ++depth) {
        lineage.append(process);
        std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            break;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t nameEnd = line.rfind(')');
        char state = 0;
        long long parent = 0;
        if (nameEnd == std::string::npos || std::sscanf(line.c_str() + nameEnd + 1, " %c %lld", &state, &parent) != 2 ||
            parent == process)
            break;
        process = parent;
    }
    return lineage;
}

/// Clock ticks since boot, the unit in which /proc tells when a process started.
qint64 ticksSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const qint64 hertz = sysconf(_SC_CLK_TCK);
    return qint64(now.tv_sec) * hertz + qint64(now.tv_nsec) * hertz / 1'000'000'000;
}

/// When `process` started, in clock ticks since boot; none when /proc does not tell.
std::optional<qint64> startTicks(qint64 process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The start time is the twentieth field after the name, which may hold spaces.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::size_t at = nameEnd + 1;
    for (int field = 0; field < 19 && at != std::string::npos; ++field)
        at = line.find(' ', at + 1);
    long long ticks = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at, " %lld", &ticks) != 1)
        return std::nullopt;
    return ticks;
}

/// Every text target collapses into the one text name; order otherwise kept.
QStringList withOneTextFormat(const QStringList& formats)
{
    QStringList result;
    for (const QString& format : formats) {
        const QString name = format == kPlainText ? kUtf8Text : format;
        if (!result.contains(name))
            result.append(name);
    }
    return result;
}

/// The one thread that talks to other clients through the reader, one job at a time.
class ReaderThread final {
public:
    using Job = std::function<void(x11::SelectionReader&)>;

    explicit ReaderThread(std::unique_ptr<x11::SelectionReader> reader)
        : m_reader(std::move(reader))
        , m_thread([this] { run(); })
    {
    }

    /// A transfer under way ends at once: nothing here waits on another client.
    ~ReaderThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_reader->cancel();
        m_wake.notify_all();
        m_thread.join();
    }

    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    void post(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    /// Runs `job` there and waits for it.
    void runAndWait(const Job& job)
    {
        std::promise<void> finished;
        post([&job, &finished](x11::SelectionReader& reader) {
            job(reader);
            finished.set_value();
        });
        finished.get_future().wait();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(*m_reader);
        }
    }

    std::unique_ptr<x11::SelectionReader> m_reader;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

ClipboardReadFailure readFailure(x11::SelectionReader::Failure failure)
{
    switch (failure) {
    case x11::SelectionReader::Failure::TooSlow:
        return ClipboardReadFailure::TooSlow;
    case x11::SelectionReader::Failure::TooLarge:
        return ClipboardReadFailure::TooLarge;
    case x11::SelectionReader::Failure::Unanswered:
        break;
    }
    return ClipboardReadFailure::Unanswered;
}

/// The reads of another client's content, on the reader's thread: one conversion
/// per read. The TARGETS list names every text target as the one text name; the
/// best text target is kept for reading.
class ForeignReads final : public ClipboardChangeReads {
public:
    explicit ForeignReads(x11::SelectionReader& reader)
        : m_reader(reader)
    {
    }

    std::optional<ClipboardCopyMark> copyMark() override
    {
        if (const std::optional<x11::SelectionReader::Ownership> ownership = m_reader.ownership())
            return ClipboardCopyMark{ownership->announcement};
        return std::nullopt;
    }

protected:
    Read<QStringList> readFormats() override
    {
        const x11::SelectionReader::Result result = m_reader.convert(m_reader.atom("TARGETS"), kMaximumTargetsBytes);
        if (result.failure)
            return {std::nullopt, readFailure(*result.failure)};
        const x11::SelectionReader::Answer& answer = result.answer;
        QList<xcb_atom_t> atoms;
        if (answer.type == XCB_ATOM_ATOM) {
            atoms.resize(answer.bytes.size() / qsizetype(sizeof(xcb_atom_t)));
            std::memcpy(atoms.data(), answer.bytes.constData(), size_t(atoms.size()) * sizeof(xcb_atom_t));
        }
        const QList<QByteArray> names = m_reader.atomNames(atoms);
        QStringList formats;
        std::size_t textRank = kTextTargets.size();
        for (qsizetype index = 0; index < atoms.size(); ++index) {
            const QByteArray& name = names.at(index);
            if (name.isEmpty() || std::find(kMetaTargets.cbegin(), kMetaTargets.cend(), name) != kMetaTargets.cend())
                continue;
            const auto text = std::find(kTextTargets.cbegin(), kTextTargets.cend(), name);
            if (text != kTextTargets.cend()) {
                if (std::size_t(text - kTextTargets.cbegin()) < textRank) {
                    textRank = std::size_t(text - kTextTargets.cbegin());
                    m_text = atoms.at(index);
                    m_textIsLatin1 = name == "STRING";
                }
                if (!formats.contains(kUtf8Text))
                    formats.append(kUtf8Text);
                continue;
            }
            const QString format = QString::fromLatin1(name);
            if (!formats.contains(format)) {
                formats.append(format);
                m_targets.insert(format, atoms.at(index));
            }
        }
        return {formats};
    }

    Read<QByteArray> readData(const QString& format, qint64 maximumBytes) override
    {
        const bool text = format == kUtf8Text;
        const xcb_atom_t target = text ? m_text : m_targets.value(format, XCB_ATOM_NONE);
        if (target == XCB_ATOM_NONE)
            return {QByteArray()};
        // Owners often end text with a NUL, which is no part of it and no part of the bound.
        x11::SelectionReader::Result result = m_reader.convert(target, text ? maximumBytes + 1 : maximumBytes);
        if (result.failure)
            return {std::nullopt, readFailure(*result.failure)};
        QByteArray bytes = std::move(result.answer.bytes);
        if (text) {
            if (bytes.endsWith('\0'))
                bytes.chop(1);
            if (m_textIsLatin1 || result.answer.type == XCB_ATOM_STRING)
                bytes = QString::fromLatin1(bytes).toUtf8();
            else if (!bytes.isValidUtf8() || bytes.startsWith(kUtf8ByteOrderMark))
                // Only these change on the way through UTF-16 (invalid sequences, a leading mark
                // dropped): valid text is kept as sent, without two more copies of it.
                bytes = QString::fromUtf8(bytes).toUtf8();
        }
        if (bytes.size() > maximumBytes)
            return {std::nullopt, ClipboardReadFailure::TooLarge};
        return {std::move(bytes)};
    }

private:
    x11::SelectionReader& m_reader;
    QHash<QString, xcb_atom_t> m_targets;
    xcb_atom_t m_text = XCB_ATOM_NONE;
    bool m_textIsLatin1 = false;
};

class QtClipboard final : public Clipboard {
public:
    QtClipboard()
    {
        Q_ASSERT(QGuiApplication::instance());
        // Other clients' content is read on a connection of our own: one request per
        // target, none through the toolkit's clipboard, whose reads cost several
        // round trips and waits each.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_requests = std::make_unique<ClipboardRequestWatch>();
            m_requests->onAnswered([this](quint32 client) {
                if (!m_written || currentContent() != m_written || m_askedSinceWrite.contains(client))
                    return;
                // The answer reaches the server before any key posted after this wait ends.
                m_requests->sync();
                m_askedSinceWrite.insert(client);
                notifyOwnContentRead();
            });
            auto reader = std::make_unique<x11::SelectionReader>(x11::qtDisplayName(), kTransferTiming);
            if (reader->isOpen())
                m_readerThread = std::make_unique<ReaderThread>(std::move(reader));
        }
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++m_changeCount;
            notifyChange();
        });
    }

    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    // The X server tells the toolkit of every new owner; elsewhere (Wayland, offscreen)
    // another application's copy may pass unannounced.
    bool announcesForeignChanges() const override { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    qint64 changeCount() const override { return m_changeCount; }
    quint64 ownContentReads() const override { return m_ownContentReads; }
    // Only an X display names who reads: elsewhere one receiver cannot be told from
    // another reader of the clipboard.
    bool countsOwnContentReads() const override { return m_requests && m_requests->tellsClientsApart(); }
    bool ownContentAskedBy(quintptr window) const override
    {
        return countsOwnContentReads() && window != 0 && m_askedSinceWrite.contains(m_requests->clientOf(window));
    }
    quint64 lastOwnContentReadBy(quintptr window) const override
    {
        if (!countsOwnContentReads() || window == 0)
            return 0;
        quint64 last = m_lastReadByClient.value(m_requests->clientOf(window), 0);
        if (const std::optional<qint64> process = m_requests->processOf(quint32(window)))
            last = std::max(last, m_lastReadByProcess.value(*process, 0));
        return last;
    }

    std::optional<QStringList> formats() override
    {
        assertMainThread();
        forgetEarlierChange();
        if (m_unanswered)
            return std::nullopt;
        if (m_formats)
            return withOneTextFormat(*m_formats);

        // Our own content is answered from memory, never asked of ourselves over the wire.
        if (readsForeign()) {
            if (!m_foreign)
                m_foreign = std::make_shared<std::optional<ForeignReads>>();
            std::optional<QStringList> formats;
            m_readerThread->runAndWait([&](x11::SelectionReader& reader) {
                if (!*m_foreign)
                    m_foreign->emplace(reader);
                formats = (*m_foreign)->formats();
            });
            return formats;
        }

        const QMimeData* content = currentContent();
        QStringList formats;
        if (content && content == m_written) {
            formats = m_writtenFormats;
        } else if (content) {
            QElapsedTimer elapsed;
            elapsed.start();
            formats = content->formats();
            if (formats.isEmpty() && elapsed.elapsed() >= kUnansweredAfterMs) {
                m_unanswered = true;
                return std::nullopt;
            }
        }
        formats.removeAll(kToolkitImage);
        m_formats = formats;
        return withOneTextFormat(formats);
    }

    std::optional<QByteArray> data(const QString& format) override
    {
        std::optional<QByteArray> bytes = anyData(format);
        // Whichever text target served the text, bytes that are not UTF-8 are
        // kept as U+FFFD, as the toolkit itself does for UTF8_STRING.
        if (bytes && format == kUtf8Text)
            *bytes = QString::fromUtf8(*bytes).toUtf8();
        return bytes;
    }

    void readChange(ChangeReading read, std::function<void()> done) override
    {
        assertMainThread();
        if (!readsForeign()) {
            ClipboardDirectReads reads(*this, QGuiApplication::clipboard()->ownsClipboard());
            read(reads);
            done();
            return;
        }
        m_readerThread->post([this, read = std::move(read), done = std::move(done)](x11::SelectionReader& reader) {
            ForeignReads reads(reader);
            read(reads);
            QMetaObject::invokeMethod(&m_context, done, Qt::QueuedConnection);
        });
    }

    bool replace(std::unique_ptr<QMimeData> content) override
    {
        assertMainThread();
        // A clip lent to a paste that never read it must not outlive it there.
        if (m_primaryLent) {
            m_primaryLent = false;
            releaseLentPrimary();
        }
        m_writtenFormats = content->formats();
        if (content->hasImage())
            m_writtenFormats += offeredImageFormats();
        m_ownStored = content.get();
        const std::optional<QString> imageFormat = storedImageFormat(*content);
        auto* written = new OfferedContent(std::move(content), imageFormat, [this, alive = QPointer(&m_context)] {
            // The toolkit may keep the content after this clipboard is gone.
            if (!alive)
                return;
            ++m_ownContentReads;
            // The selection is the user's: lent for one paste, it goes once that read it.
            if (m_primaryLent && m_requests && m_requests->asksForPrimary()) {
                m_primaryLent = false;
                QMetaObject::invokeMethod(
                    &m_context, [this] { releaseLentPrimary(); }, Qt::QueuedConnection);
            }
            if (const std::optional<quint32> asker = m_requests ? m_requests->asker() : std::nullopt) {
                // A bound on what is kept: clients come and go for as long as the session runs.
                if (m_lastReadByClient.size() >= kMaximumReaders && !m_lastReadByClient.contains(*asker))
                    m_lastReadByClient.clear();
                m_lastReadByClient.insert(*asker, m_ownContentReads);
                // An application may read through a connection of its own, or through a
                // command it started for this paste: the read is also its process's, and
                // up its ancestry to the first process that was running before this content
                // was written. For a paste helper that is the application; for a poll a
                // shell loop started, the loop's shell, so whoever started the loop is not
                // credited. A long-running clipboard tool reads for itself only.
                if (const std::optional<qint64> process = m_requests->processOf(m_requests->askerWindow())) {
                    if (m_lastReadByProcess.size() >= kMaximumReaders)
                        m_lastReadByProcess.clear();
                    for (const qint64 reader : processLineage(*process)) {
                        m_lastReadByProcess.insert(reader, m_ownContentReads);
                        const std::optional<qint64> started = startTicks(reader);
                        if (!started || *started < m_writtenAtTicks)
                            break;
                    }
                }
            }
            notifyOwnContentRead();
        });
        m_written = written;
        m_writtenAtTicks = ticksSinceBoot();
        m_askedSinceWrite.clear();
        // The toolkit takes the content even when the X server refuses it the
        // selection, so ownership is read back from the server.
        QGuiApplication::clipboard()->setMimeData(written, QClipboard::Clipboard);
        return currentContent() == written;
    }

    bool offerOwnContentAsPrimarySelection() override
    {
        assertMainThread();
        if (!m_written || currentContent() != m_written)
            return false;
        // The toolkit lets one content serve both selections and frees it once neither holds it.
        QGuiApplication::clipboard()->setMimeData(m_written, QClipboard::Selection);
        m_primaryLent = QGuiApplication::clipboard()->mimeData(QClipboard::Selection) == m_written;
        return m_primaryLent;
    }

private:
    /// Lets go of the primary selection while it still holds our clip, so a middle click
    /// never pastes a clip the user did not select.
    void releaseLentPrimary()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (m_written && clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == m_written)
            clipboard->clear(QClipboard::Selection);
    }

    /// The first image type whose bytes `content` holds as they are, unless it holds a decoded image.
    static std::optional<QString> storedImageFormat(const QMimeData& content)
    {
        if (content.hasImage())
            return std::nullopt;
        for (const QString& format : kStoredImageFormats) {
            if (content.hasFormat(format))
                return format;
        }
        return std::nullopt;
    }

    std::optional<QByteArray> anyData(const QString& format)
    {
        if (!formats())
            return std::nullopt;
        if (m_foreign) {
            std::optional<QByteArray> bytes;
            std::optional<ClipboardReadFailure> failure;
            m_readerThread->runAndWait([&](x11::SelectionReader&) {
                bytes = (*m_foreign)->data(format, kMaximumAnswerBytes);
                failure = (*m_foreign)->failure();
            });
            // An answer larger than any read keeps reads as empty, as a refusal does.
            if (!bytes && failure == ClipboardReadFailure::TooLarge)
                return QByteArray();
            return bytes;
        }
        const QMimeData* content = currentContent();
        if (!content)
            return QByteArray();
        if (content == m_written)
            return ownData(*m_ownStored, format);

        // Text listed under the bare name is fetched through it, so the toolkit picks
        // the owner's best text target and hands it back as UTF-8.
        const QString request = format == kUtf8Text && !m_formats->contains(kUtf8Text) ? kPlainText : format;
        QElapsedTimer elapsed;
        elapsed.start();
        QByteArray bytes = content->data(request);
        if (bytes.isEmpty() && elapsed.elapsed() >= kUnansweredAfterMs) {
            m_unanswered = true;
            return std::nullopt;
        }
        return bytes;
    }

    /// Whether the current content is another client's, read through the reader.
    bool readsForeign() const { return m_readerThread && !QGuiApplication::clipboard()->ownsClipboard(); }

    static void assertMainThread() { Q_ASSERT(QThread::currentThread() == QGuiApplication::instance()->thread()); }

    static const QMimeData* currentContent() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }

    /// Our own content answers as other applications would see it.
    static QByteArray ownData(const QMimeData& content, const QString& format)
    {
        if (format == kUtf8Text && !content.hasFormat(kUtf8Text))
            return content.hasText() ? content.text().toUtf8() : QByteArray();
        if (format.startsWith(QLatin1String("image/")) && !content.hasFormat(format) && content.hasImage())
            return encodedImage(qvariant_cast<QImage>(content.imageData()), format);
        return content.data(format);
    }

    void forgetEarlierChange()
    {
        if (m_readCount == m_changeCount)
            return;
        m_readCount = m_changeCount;
        m_formats.reset();
        m_unanswered = false;
        m_foreign.reset();
    }

    static constexpr qsizetype kMaximumReaders = 64;

    QObject m_context;
    qint64 m_changeCount = 0;
    qint64 m_readCount = 0;
    quint64 m_ownContentReads = 0;
    /// For each X client that read our content, `m_ownContentReads` at its latest read.
    QHash<quint32, quint64> m_lastReadByClient;
    /// The same for each local process that read, and the processes that started it.
    QHash<qint64, quint64> m_lastReadByProcess;
    /// When the content now offered was written, in clock ticks since boot.
    qint64 m_writtenAtTicks = 0;
    std::unique_ptr<ClipboardRequestWatch> m_requests;
    /// The clients that asked anything of the content last written.
    QSet<quint32> m_askedSinceWrite;
    std::optional<QStringList> m_formats;
    bool m_unanswered = false;
    /// This change's reads when it is another client's, made on the reader's thread.
    std::shared_ptr<std::optional<ForeignReads>> m_foreign;
    /// Our own content as the toolkit offers it, and the content written into it,
    /// which our own reads use so that they count as no reader's.
    QPointer<QMimeData> m_written;
    const QMimeData* m_ownStored = nullptr;
    QStringList m_writtenFormats;
    /// The primary selection holds our content for a paste that has not read it yet.
    bool m_primaryLent = false;
    /// Last: gone first, so no read runs on into the rest.
    std::unique_ptr<ReaderThread> m_readerThread;
};

} // namespace

std::optional<QStringList> ClipboardChangeReads::formats()
{
    if (m_failure)
        return std::nullopt;
    if (!m_formats) {
        Read<QStringList> read = readFormats();
        if (!read.value) {
            m_failure = read.failure;
            return std::nullopt;
        }
        m_formats = std::move(read.value);
    }
    return m_formats;
}

std::optional<QByteArray> ClipboardChangeReads::data(const QString& format, qint64 maximumBytes)
{
    if (!formats())
        return std::nullopt;
    Read<QByteArray> read = readData(format, maximumBytes);
    if (!read.value)
        m_failure = read.failure;
    return std::move(read.value);
}

ClipboardDirectReads::Read<QStringList> ClipboardDirectReads::readFormats()
{
    return {m_clipboard.formats()};
}

ClipboardDirectReads::Read<QByteArray> ClipboardDirectReads::readData(const QString& format, qint64 maximumBytes)
{
    std::optional<QByteArray> bytes = m_clipboard.data(format);
    if (bytes && bytes->size() > maximumBytes)
        return {std::nullopt, ClipboardReadFailure::TooLarge};
    return {std::move(bytes)};
}

void Clipboard::readChange(ChangeReading read, std::function<void()> done)
{
    ClipboardDirectReads reads(*this);
    read(reads);
    done();
}

std::unique_ptr<Clipboard> makeSystemClipboard()
{
    return std::make_unique<QtClipboard>();
}

} // namespace tovarine::hostkit
