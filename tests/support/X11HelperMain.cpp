// A second X client for tests that need another application on the display.
//
//   TovarineX11Helper own-clipboard [--stop-answering] FORMAT BASE64 [FORMAT BASE64 ...]
//       Owns the clipboard with each format holding its bytes, prints "owned" and
//       serves other clients until killed. With --stop-answering it then stops
//       answering them, as a hung application would.
//   TovarineX11Helper read-clipboard [FORMAT]
//       Prints one JSON line: "formats", the formats on offer, and with FORMAT
//       "data", that format's bytes in Base64.

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QThread>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = QGuiApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail("usage: own-clipboard ... | read-clipboard [FORMAT]");
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("own-clipboard"))
        return ownClipboard(arguments);
    if (command == QLatin1String("read-clipboard"))
        return readClipboard(arguments);
    return fail("unknown command");
}
