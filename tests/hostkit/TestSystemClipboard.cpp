/*
 * Reads the system clipboard while other X11 clients own it, and while this process owns it
 * itself. Foreign content comes from a helper owner or from a hand-written one that answers
 * selection requests on its own connection and thread, so it can serve while a case is inside a
 * read. Those cases note the change count, take ownership, wait for the count to move, read, and
 * then end the owner. One clipboard object serves all cases, so a change left unnoticed by one
 * case would leak into the next.
 */
#include "HostKit/Clipboard.h"
#include "support/X11Helper.h"

#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace tovarine::hostkit;
using namespace tovarine::test;

namespace {

/// Another client on a connection of its own, serving from its own thread: one
/// target, in one property, or incrementally in chunks of 64 KiB as large
/// transfers go, each chunk written in `pieces` appends. An incremental transfer
/// may announce another size than it sends.
///
/// Each next chunk goes a moment after the reader took the last, as from an owner
/// busy with other work: a notice the reader has still to look at then finds no
/// chunk in place, so a reader that took that for the end fails every time.
class PlainOwner final {
public:
    // An announced size of 0 stands for the true size of the bytes. The size matters only for an
    // incremental transfer, where it is the value written with INCR.
    PlainOwner(const QByteArray& target, QByteArray bytes, bool incremental, quint32 announced = 0, int pieces = 1)
        : m_display(XOpenDisplay(nullptr))
        , m_bytes(std::move(bytes))
        , m_incremental(incremental)
        , m_announced(announced == 0 ? quint32(m_bytes.size()) : announced)
        , m_pieces(pieces)
    {
        Display* display = m_display;
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_target = XInternAtom(display, target.constData(), False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_incr = XInternAtom(display, "INCR", False);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), m_window, CurrentTime);
        // The server has handled the ownership request before the thread starts. From here until
        // the join in the destructor only that thread uses the connection.
        XSync(display, False);
        m_thread = std::thread([this] { serve(); });
    }

    ~PlainOwner()
    {
        m_stop = true;
        // The thread must be finished before the window and connection go away under it. It sees
        // the stop flag within about 20 ms, the longest it sleeps. Destroying the window then
        // gives up the selection, which other clients can notice.
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    PlainOwner(const PlainOwner&) = delete;
    PlainOwner& operator=(const PlainOwner&) = delete;

private:
    static constexpr qsizetype kChunk = 64 * 1024;

    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kChunkPause{50};

    // Alternates between answering queued events and sending a chunk that has come due. The pause
    // between chunks is a deadline and not a sleep, so requests are still answered while it runs.
    void serve()
    {
        pollfd connection{XConnectionNumber(m_display), POLLIN, 0};
        while (!m_stop) {
            // Xlib may already have read events into its own queue, where poll() on the socket
            // would not see them, so the queue is emptied before sleeping.
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                // A reader deletes the property when it has taken what was there, and that
                // deletion makes the next chunk due. Deleting the INCR announcement starts the
                // first chunk in the same way. Notices of this owner's own writes carry the
                // new-value state and are passed over.
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                         event.xproperty.window == m_requestor && event.xproperty.atom == m_property)
                    m_chunkDue = Clock::now() + kChunkPause;
            }
            int waitMs = 20;
            if (m_chunkDue) {
                const Clock::time_point now = Clock::now();
                if (now >= *m_chunkDue) {
                    m_chunkDue.reset();
                    sendChunk();
                    continue;
                }
                // Rounding up keeps a remainder below one millisecond from becoming a wait of 0,
                // which would spin. With 7.3 ms left the wait is 8 ms; with 50 ms left it stays at
                // 20.
                waitMs =
                    std::min<int>(waitMs, int(std::chrono::ceil<std::chrono::milliseconds>(*m_chunkDue - now).count()));
            }
            poll(&connection, 1, waitMs);
        }
    }

    // Writes the answer into the requestor's property first and sends the notice last, since the
    // notice tells the reader that the property is ready. An incremental request gets only the
    // announcement here; the bytes follow from sendChunk().
    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = request.property;
        if (request.target == m_targets) {
            const Atom offered[] = {m_targets, m_target};
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (request.target == m_target && !m_incremental) {
            XChangeProperty(m_display, request.requestor, request.property, m_target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_bytes.constData()), int(m_bytes.size()));
        } else if (request.target == m_target) {
            m_requestor = request.requestor;
            m_property = request.property;
            m_sent = 0;
            // A new transfer starts from the first byte, so a chunk still due for an earlier one
            // is dropped.
            m_chunkDue.reset();
            // The server reports property changes on a foreign window only to clients that asked
            // for them. Asking before the announcement is written means the reader's first
            // deletion cannot be missed, without which no chunk would ever be sent. The mask is
            // kept per client, so the reader's own selection of events is untouched.
            XSelectInput(m_display, m_requestor, PropertyChangeMask);
            // Xlib takes data of format 32 as an array of long, which is 8 bytes on 64-bit Linux,
            // so the 32-bit size is widened before its address is passed.
            const long announced = long(m_announced);
            XChangeProperty(m_display, request.requestor, request.property, m_incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&announced), 1);
        } else {
            // A reply without a property is how a selection owner refuses a target.
            reply.xselection.property = None;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    /// The next chunk, or the empty one that ends the transfer.
    void sendChunk()
    {
        // Becomes 0 once everything is sent. For 1 MiB + 17 bytes that gives 16 chunks of 65536,
        // one of 17, then the empty one.
        const qsizetype size = std::min(kChunk, m_bytes.size() - m_sent);
        if (m_pieces > 1 && size > 0) {
            // Every piece is in place before the reader can look, so its first look takes
            // them all and the notices of the others find nothing.
            XGrabServer(m_display);
            for (qsizetype done = 0; done < size;) {
                // Rounded up so that no more than m_pieces appends are needed: 5 bytes in two
                // pieces go as 3 and 2, and 65536 as twice 32768.
                const qsizetype piece = std::min(size - done, (size + m_pieces - 1) / m_pieces);
                XChangeProperty(m_display, m_requestor, m_property, m_target, 8, PropModeAppend,
                                reinterpret_cast<const unsigned char*>(m_bytes.constData() + m_sent + done),
                                int(piece));
                done += piece;
            }
            XUngrabServer(m_display);
        } else {
            XChangeProperty(m_display, m_requestor, m_property, m_target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_bytes.constData() + m_sent), int(size));
        }
        m_sent += size;
        // The reader deletes the empty property too. With the requestor cleared, that deletion no
        // longer matches in serve() and schedules no further chunk.
        if (size == 0)
            m_requestor = 0;
        // Requests are buffered until now, the release of the server among them; held back, it
        // would keep other clients blocked.
        XFlush(m_display);
    }

    Display* m_display;
    QByteArray m_bytes;
    bool m_incremental;
    quint32 m_announced;
    int m_pieces;
    Window m_window = 0;
    Atom m_target = 0;
    Atom m_targets = 0;
    Atom m_incr = 0;
    // Window and property of the running incremental transfer; a window of 0 means there is none.
    Window m_requestor = 0;
    Atom m_property = 0;
    qsizetype m_sent = 0;
    // Set while the reader has taken a chunk and the next one is waiting for its pause to pass.
    std::optional<Clock::time_point> m_chunkDue;
    // Atomic because the destructor sets it from the test's thread while serve() reads it.
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The fixed seed gives the same bytes on every run, so a failing transfer can be repeated.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

class TestSystemClipboard final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The owners here speak X11 directly, so Qt has to be on the same kind of display for its
        // clipboard to see them.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_clipboard = makeSystemClipboard();
    }

    void anyTextTargetIsListedOnceAndReadAsUtf8_data()
    {
        QTest::addColumn<QString>("target");
        // The bare name makes the owner offer UTF8_STRING, STRING and TEXT as well.
        QTest::newRow("every text target") << QStringLiteral("text/plain");
        QTest::newRow("UTF-8 text name only") << QString(Clipboard::textFormat);
    }

    void anyTextTargetIsListedOnceAndReadAsUtf8()
    {
        QFETCH(QString, target);
        const qint64 before = m_clipboard->changeCount();
        std::optional<ClipboardOwner> owner;
        owner.emplace(ClipboardContent{{target, "h\xc3\xa9llo"}, {QStringLiteral("text/html"), "<b>x</b>"}});
        QVERIFY(owner->owns());
        QTRY_VERIFY(m_clipboard->changeCount() != before);

        const QStringList formats = m_clipboard->formats().value_or(QStringList());
        // However many text targets the owner offers, they must fold into one entry under the
        // common text name.
        QCOMPARE(formats.count(QString(Clipboard::textFormat)), 1);
        QVERIFY(formats.contains(QStringLiteral("text/html")));
        QCOMPARE(m_clipboard->data(Clipboard::textFormat), QByteArray("h\xc3\xa9llo"));
        endOwner(owner);
    }

    void transfersArriveWholeAndBounded_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<quint32>("announced");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QByteArray>("read");
        // Not a multiple of the chunk size, so the last chunk with data is a short one.
        const QByteArray large = randomBytes(1024 * 1024 + 17);
        QTest::newRow("one property") << QByteArray("image/png") << large.left(5000) << false << 0u << 1
                                      << large.left(5000);
        QTest::newRow("in chunks") << QByteArray("image/png") << large << true << 0u << 1 << large;
        QTest::newRow("in chunks, ended at once")
            << QByteArray("image/png") << QByteArray() << true << 0u << 1 << QByteArray();
        // Three full chunks and a rest of 5 bytes, so splitting is tried on even and on odd sizes.
        QTest::newRow("in chunks of two appends each") << QByteArray("image/png") << large.left(3 * 64 * 1024 + 5)
                                                       << true << 0u << 2 << large.left(3 * 64 * 1024 + 5);
        // Refused before anything is taken: more than any read keeps.
        QTest::newRow("announcing too much")
            << QByteArray("image/png") << large << true << (300u << 20) << 1 << QByteArray();
        // The single Latin-1 byte e9 must come back as the UTF-8 pair c3 a9.
        QTest::newRow("Latin-1 text") << QByteArray("STRING") << QByteArray("h\xe9llo") << false << 0u << 1
                                      << QByteArray("h\xc3\xa9llo");
        QTest::newRow("UTF-8 text in chunks") << QByteArray("UTF8_STRING") << QByteArray(300 * 1024, 'a') << true << 0u
                                              << 1 << QByteArray(300 * 1024, 'a');
    }

    void transfersArriveWholeAndBounded()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, sent);
        QFETCH(bool, incremental);
        QFETCH(quint32, announced);
        QFETCH(int, pieces);
        QFETCH(QByteArray, read);
        const qint64 before = m_clipboard->changeCount();
        std::optional<PlainOwner> owner;
        owner.emplace(target, sent, incremental, announced, pieces);
        QTRY_VERIFY(m_clipboard->changeCount() != before);

        // Text targets are listed and read under the common text name, other targets under their
        // own.
        const bool text = target == "STRING" || target == "UTF8_STRING";
        const QString format = text ? QString(Clipboard::textFormat) : QString::fromLatin1(target);
        // The exact list also shows that TARGETS, which the owner offers as well, is not passed on
        // as a format.
        QCOMPARE(m_clipboard->formats(), QStringList{format});
        const std::optional<QByteArray> bytes = m_clipboard->data(format);
        // The refused transfer and the one ended at once must both read as an empty array, not as
        // a missing value.
        QVERIFY(bytes.has_value());
        QCOMPARE(bytes->size(), read.size());
        QVERIFY(*bytes == read);
        endOwner(owner);
    }

    // Only an image object is set, with no encoded bytes, yet the read must offer PNG data as
    // another client would get it.
    void ownContentReadsAsOtherClientsSeeIt()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto content = std::make_unique<QMimeData>();
        content->setImageData(image);
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(m_clipboard->replace(std::move(content)));
        // Compared without waiting: replace() itself must count the change, and exactly once.
        QCOMPARE(m_clipboard->changeCount(), before + 1);

        const QStringList formats = m_clipboard->formats().value_or(QStringList());
        QVERIFY(formats.contains(QStringLiteral("image/png")));
        // A decoded PNG may come in another pixel format, so it is converted before the images are
        // compared.
        QCOMPARE(QImage::fromData(m_clipboard->data(QStringLiteral("image/png")).value_or(QByteArray()), "PNG")
                     .convertToFormat(image.format()),
                 image);

        content = std::make_unique<QMimeData>();
        content->setText(QStringLiteral("mine"));
        QVERIFY(m_clipboard->replace(std::move(content)));
        // The second write replaces the first entirely, so no image format may remain.
        QCOMPARE(m_clipboard->formats(), QStringList{QString(Clipboard::textFormat)});
        QCOMPARE(m_clipboard->data(Clipboard::textFormat), QByteArray("mine"));
    }

private:
    /// Ends `owner` and waits for the toolkit's notice of it: a case counting on
    /// its own change must not take a late notice of this one for it, and the
    /// toolkit's write stamps ownership with the time of the last notice it saw.
    template <class Owner> void endOwner(std::optional<Owner>& owner)
    {
        // Taken while the owner still lives, so that its end is what moves the count.
        const qint64 held = m_clipboard->changeCount();
        owner.reset();
        QTRY_VERIFY(m_clipboard->changeCount() != held);
    }

    std::unique_ptr<Clipboard> m_clipboard;
};

// The clipboard needs a GUI application with its platform plugin, which the guiless main does not
// create.
QTEST_MAIN(TestSystemClipboard)
#include "TestSystemClipboard.moc"
