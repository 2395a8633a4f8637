// A top-level window in a process of its own, for tests that need another
// application's window. Usage:
//   TovarineWindowHelper <class> <title> [--text-field TEXT [--paste-after MS]
//                        [--paste-through-own-connection] [--hold-first-paste]
//                        [--child-polls MS X11HELPER] [--paste-through-child X11HELPER]]
//                        [--shell-loop-polls X11HELPER]
// The class becomes the class part of the window's WM_CLASS. Prints the window's
// id once it is exposed and runs until killed or until its standard input closes.
// With --text-field the window is a text field holding TEXT; after the id it
// prints its text, as a one-element JSON array, on every change. With
// --paste-after the field reads the clipboard MS ms after each paste key, as a
// busy application does. With --paste-through-own-connection it reads the
// clipboard's UTF8_STRING through a second X connection of its own rather than
// its window's, as an application pasting through a helper does. With
// --hold-first-paste it holds its first paste key, prints "held", and pastes once
// a byte arrives on its standard input, as an application starting cold. With
// --serves-terminal it holds a pseudo-terminal's master side, as a terminal program
// no list of terminals names; with --maps-terminal-widget it loads VTE's library, as an
// editor with a terminal panel does.
// --child-polls it first starts X11HELPER polling the clipboard every MS ms as
// its own child. With --paste-through-child each paste starts X11HELPER, a child of
// its own, to read the clipboard, and inserts what it printed, as an application
// pasting through a command it runs. With --shell-loop-polls it first starts a shell
// loop as its own child that starts X11HELPER again and again to read the clipboard
// once, as a sync script in a terminal polls through a clipboard command.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

/// Prints the window's id the first time it is exposed.
class ExposeAnnouncer final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() && !m_announced) {
            m_announced = true;
            QTextStream(stdout) << window->winId() << Qt::endl;
        }
        return false;
    }

private:
    bool m_announced = false;
};

/// The clipboard's UTF8_STRING read through an X connection that no window of the
/// field belongs to.
class OwnConnectionReader final {
public:
    OwnConnectionReader()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_window = xcb_generate_id(m_connection);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_property = atom("TOVARINE_PASTED");
    }
    ~OwnConnectionReader() { xcb_disconnect(m_connection); }
    OwnConnectionReader(const OwnConnectionReader&) = delete;
    OwnConnectionReader& operator=(const OwnConnectionReader&) = delete;

    /// None when the owner refused or did not answer within 30 s.
    std::optional<QString> read()
    {
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        xcb_convert_selection(m_connection, m_window, m_clipboard, m_utf8, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        for (int waited = 0; waited < 30000;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    continue;
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                return notify->property == XCB_ATOM_NONE ? std::nullopt : takeProperty();
            }
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&descriptor, 1, 100);
            waited += 100;
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::optional<QString> takeProperty()
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 18),
                nullptr),
            &std::free);
        if (!reply || reply->format != 8)
            return std::nullopt;
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

/// Takes the field's paste keys and pastes as the options say.
class Paster final : public QObject {
public:
    Paster(QLineEdit& field, std::optional<int> delayMs, std::optional<int> firstDelayMs, bool ownConnection,
           bool holdFirst, QString childReader)
        : m_field(field)
        , m_delayMs(delayMs)
        , m_firstDelayMs(firstDelayMs)
        , m_holding(holdFirst)
        , m_childReader(std::move(childReader))
    {
        if (ownConnection)
            m_reader = std::make_unique<OwnConnectionReader>();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        if (m_holding && !m_held) {
            m_held = true;
            QTextStream(stdout) << "held" << Qt::endl;
            return true;
        }
        const std::optional<int> delayMs = m_pastes++ == 0 && m_firstDelayMs ? m_firstDelayMs : m_delayMs;
        if (delayMs)
            QTimer::singleShot(*delayMs, Qt::PreciseTimer, &m_field, [this] { paste(); });
        else
            paste();
        return true;
    }

    /// A byte on standard input: the held paste goes ahead.
    void release()
    {
        if (!m_held || !m_holding)
            return;
        m_holding = false;
        paste();
    }

private:
    void paste()
    {
        if (!m_childReader.isEmpty()) {
            pasteThroughChild();
            return;
        }
        if (!m_reader) {
            m_field.paste();
            return;
        }
        if (const std::optional<QString> text = m_reader->read())
            m_field.insert(*text);
    }

    /// A child started for this paste reads the clipboard; its answer goes in once it ends.
    void pasteThroughChild()
    {
        auto* child = new QProcess(&m_field);
        child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(child, &QProcess::finished, &m_field, [this, child] {
            const QJsonObject read = QJsonDocument::fromJson(child->readAllStandardOutput()).object();
            m_field.insert(
                QString::fromUtf8(QByteArray::fromBase64(read.value(QStringLiteral("data")).toString().toLatin1())));
            child->deleteLater();
        });
        child->start(m_childReader, {QStringLiteral("read-clipboard"), QStringLiteral("text/plain")});
    }

    QLineEdit& m_field;
    std::optional<int> m_delayMs;
    std::optional<int> m_firstDelayMs;
    int m_pastes = 0;
    bool m_holding = false;
    bool m_held = false;
    std::unique_ptr<OwnConnectionReader> m_reader;
    QString m_childReader;
};

void printText(const QString& text)
{
    QTextStream(stdout) << QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact) << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool ownConnection = arguments.removeAll(QStringLiteral("--paste-through-own-connection")) > 0;
    const bool holdFirst = arguments.removeAll(QStringLiteral("--hold-first-paste")) > 0;
    if (arguments.removeAll(QStringLiteral("--serves-terminal")) > 0 && posix_openpt(O_RDWR | O_NOCTTY) < 0)
        return 2;
    // Mapped only, never used: the widget's library is what tells a terminal program.
    if (arguments.removeAll(QStringLiteral("--maps-terminal-widget")) > 0 &&
        !::dlopen("libvte-2.91.so.0", RTLD_LAZY | RTLD_LOCAL))
        return 2;
    std::optional<int> firstPasteDelayMs;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--first-paste-after")); at >= 0) {
        bool number = false;
        const int delay = at + 1 < arguments.size() ? arguments.at(at + 1).toInt(&number) : -1;
        if (!number || delay < 0)
            return 2;
        firstPasteDelayMs = delay;
        arguments.remove(at, 2);
    }
    // A clipboard poller of its own, as a sync loop started in a terminal is the
    // terminal's child; it ends with this process.
    QProcess poller;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--child-polls")); at >= 0) {
        if (at + 2 >= arguments.size())
            return 2;
        poller.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        poller.start(arguments.at(at + 2), {QStringLiteral("poll-clipboard"), arguments.at(at + 1)});
        while (!poller.canReadLine() && poller.waitForReadyRead(30000)) {
        }
        if (!poller.readLine().startsWith("polling"))
            return 2;
        arguments.remove(at, 3);
    }
    QProcess shellLoop;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--shell-loop-polls")); at >= 0) {
        if (at + 1 >= arguments.size())
            return 2;
        shellLoop.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        shellLoop.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("while :; do \"$0\" read-target UTF8_STRING >/dev/null 2>&1; sleep 0.05; done"),
                         arguments.at(at + 1)});
        if (!shellLoop.waitForStarted(30000))
            return 2;
        arguments.remove(at, 2);
    }
    QString childReader;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--paste-through-child")); at >= 0) {
        if (at + 1 >= arguments.size())
            return 2;
        childReader = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    const bool textField =
        (arguments.size() == 5 || arguments.size() == 7) && arguments.at(3) == QLatin1String("--text-field");
    std::optional<int> pasteDelayMs;
    if (arguments.size() == 7) {
        bool number = false;
        const int delay = arguments.at(6).toInt(&number);
        if (number && arguments.at(5) == QLatin1String("--paste-after") && delay >= 0)
            pasteDelayMs = delay;
    }
    if ((arguments.size() != 3 && !textField) || (arguments.size() == 7 && !pasteDelayMs) ||
        ((ownConnection || holdFirst || !childReader.isEmpty()) && !textField))
        return 2;
    // Qt names the class part of WM_CLASS after the application.
    QCoreApplication::setApplicationName(arguments.at(1));

    ExposeAnnouncer announcer;
    QRasterWindow window;
    QLineEdit field;
    Paster paster(field, pasteDelayMs, firstPasteDelayMs, ownConnection, holdFirst, childReader);
    field.installEventFilter(&paster);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&paster] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
        else
            paster.release();
    });

    if (textField) {
        field.setText(arguments.at(4));
        field.setWindowTitle(arguments.at(2));
        field.resize(240, 40);
        field.winId(); // makes the native window, so its expose can be watched
        field.windowHandle()->installEventFilter(&announcer);
        QObject::connect(&field, &QLineEdit::textChanged, &printText);
        field.show();
    } else {
        window.installEventFilter(&announcer);
        window.setTitle(arguments.at(2));
        window.resize(240, 160);
        window.show();
    }
    return QApplication::exec();
}
