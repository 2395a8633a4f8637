// A second X client for tests that need another application on the display.
//
//   TovarineX11Helper own-clipboard [--stop-answering] FORMAT BASE64 [FORMAT BASE64 ...]
//       Owns the clipboard with each format holding its bytes, prints "owned" and
//       serves other clients until killed. With --stop-answering it then stops
//       answering them, as a hung application would.
//   TovarineX11Helper read-clipboard [FORMAT]
//       Prints one JSON line: "formats", the formats on offer, and with FORMAT
//       "data", that format's bytes in Base64.
//   TovarineX11Helper hold-grab KEYSYM MODIFIERS [MODIFIERS ...]
//       Grabs the key on the root window with each modifier set ("ctrl+alt",
//       "ctrl+alt+numlock"; names ctrl, alt, super, shift, lock, numlock), prints
//       "grabbed" and holds the grabs until killed; exits 2 when any is refused.
//   TovarineX11Helper set-num-lock on|off
//       Locks or unlocks Num Lock on the core keyboard.
//   TovarineX11Helper drag-source X Y FORMAT BASE64 [FORMAT BASE64 ...]
//       Shows a window asked for at X,Y, prints "ready CX CY" (its centre on the
//       screen) once shown, and starts a drag of the formats with their bytes when the
//       pointer is pressed and moved in it; prints "dropped" when a drag ends.

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

int fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return 2;
}

int ownClipboard(QStringList arguments)
{
    const bool stopAnswering = arguments.removeAll(QStringLiteral("--stop-answering")) > 0;
    if (arguments.isEmpty() || arguments.size() % 2 != 0)
        return fail("own-clipboard needs FORMAT BASE64 pairs");
    auto* content = new QMimeData;
    for (qsizetype index = 0; index < arguments.size(); index += 2)
        content->setData(arguments.at(index), QByteArray::fromBase64(arguments.at(index + 1).toLatin1()));

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(content, QClipboard::Clipboard);
    if (clipboard->mimeData(QClipboard::Clipboard) != content)
        return fail("could not take the clipboard");
    std::printf("owned\n");
    std::fflush(stdout);
    if (stopAnswering) {
        // The main thread never returns to the event loop, so requests go unanswered.
        QThread::sleep(24 * 60 * 60);
    }
    return QGuiApplication::exec();
}

int readClipboard(const QStringList& arguments)
{
    const QMimeData* content = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QJsonObject result{
        {QStringLiteral("formats"), QJsonArray::fromStringList(content ? content->formats() : QStringList())}};
    if (!arguments.isEmpty()) {
        const QByteArray bytes = content ? content->data(arguments.constFirst()) : QByteArray();
        result.insert(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

bool g_refused = false;

int onXError(Display*, XErrorEvent*)
{
    g_refused = true;
    return 0;
}

unsigned int numLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    for (int modifier = 0; map && numLock != 0 && modifier < 8; ++modifier) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            if (map->modifiermap[modifier * map->max_keypermod + slot] == numLock)
                mask = 1u << modifier;
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

std::optional<unsigned int> modifierMask(Display* display, const QString& names)
{
    unsigned int mask = 0;
    for (const QString& name : names.split(QLatin1Char('+'))) {
        if (name == QLatin1String("ctrl"))
            mask |= ControlMask;
        else if (name == QLatin1String("alt"))
            mask |= Mod1Mask;
        else if (name == QLatin1String("super"))
            mask |= Mod4Mask;
        else if (name == QLatin1String("shift"))
            mask |= ShiftMask;
        else if (name == QLatin1String("lock"))
            mask |= LockMask;
        else if (name == QLatin1String("numlock"))
            mask |= numLockMask(display);
        else
            return std::nullopt;
    }
    return mask;
}

int holdGrab(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return fail("hold-grab needs KEYSYM MODIFIERS");
    // A connection of its own: the grabs last as long as it stays open.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(arguments.at(0).toLatin1().constData()));
    if (key == 0)
        return fail("unknown key");
    XSetErrorHandler(onXError);
    for (const QString& names : arguments.mid(1)) {
        const std::optional<unsigned int> mask = modifierMask(display, names);
        if (!mask)
            return fail("unknown modifier");
        XGrabKey(display, key, *mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    if (g_refused)
        return fail("grab refused");
    std::printf("grabbed\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}

int setNumLock(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return fail("set-num-lock needs on or off");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const unsigned int mask = numLockMask(display);
    const bool locked = mask != 0 && XkbLockModifiers(display, XkbUseCoreKbd, mask,
                                                      arguments.constFirst() == QLatin1String("on") ? mask : 0);
    XSync(display, False);
    XCloseDisplay(display);
    return locked ? 0 : fail("could not set Num Lock");
}

/// A window that drags its content away when pressed and moved in.
class DragSourceWindow final : public QRasterWindow {
public:
    explicit DragSourceWindow(QList<QPair<QString, QByteArray>> content)
        : m_content(std::move(content))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }

    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressedAt.reset(); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressedAt || (event->position().toPoint() - *m_pressedAt).manhattanLength() <
                                QGuiApplication::styleHints()->startDragDistance())
            return;
        m_pressedAt.reset();
        auto* content = new QMimeData;
        for (const auto& [format, bytes] : m_content)
            content->setData(format, bytes);
        auto* drag = new QDrag(this);
        drag->setMimeData(content);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("dropped\n");
        std::fflush(stdout);
    }

private:
    QList<QPair<QString, QByteArray>> m_content;
    std::optional<QPoint> m_pressedAt;
};

int dragSource(const QStringList& arguments)
{
    if (arguments.size() < 4 || arguments.size() % 2 != 0)
        return fail("drag-source needs X Y and FORMAT BASE64 pairs");
    QList<QPair<QString, QByteArray>> content;
    for (qsizetype index = 2; index < arguments.size(); index += 2)
        content.append({arguments.at(index), QByteArray::fromBase64(arguments.at(index + 1).toLatin1())});
    DragSourceWindow window(std::move(content));
    window.setGeometry(arguments.at(0).toInt(), arguments.at(1).toInt(), 200, 200);
    window.show();
    // Reported once the window manager has placed the window.
    QTimer::singleShot(500, &window, [&window] {
        const QPoint centre = window.mapToGlobal(QPoint(window.width() / 2, window.height() / 2));
        std::printf("ready %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = QGuiApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail("usage: own-clipboard ... | read-clipboard [FORMAT] | hold-grab ... | set-num-lock on|off");
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("own-clipboard"))
        return ownClipboard(arguments);
    if (command == QLatin1String("read-clipboard"))
        return readClipboard(arguments);
    if (command == QLatin1String("hold-grab"))
        return holdGrab(arguments);
    if (command == QLatin1String("set-num-lock"))
        return setNumLock(arguments);
    if (command == QLatin1String("drag-source"))
        return dragSource(arguments);
    return fail("unknown command");
}
