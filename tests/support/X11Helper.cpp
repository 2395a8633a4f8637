/*
 * Drives a separate helper program so that tests can meet a second X client that types, owns or
 * reads the clipboard, grabs keys or drags data. The free functions start a process for one job
 * and judge it by its exit code or output, while the classes keep theirs running and end it in
 * their destructors. Arguments choose the job, standard output brings back lines or JSON, and
 * clipboard bytes travel as base64. Only HelperApplication goes on to send commands over standard
 * input, and it reads one answer line for each.
 */
#include "support/X11Helper.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace tovarine::test {

namespace {

// Bounds a wait for an answer or for a short job's end; awaitRead and burst add their own running
// time to it.
constexpr int kHelperTimeoutMs = 20000;

QString helperProgram()
{
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(TOVARINE_X11_HELPER);
}

/// Starts the helper and waits for its first line; whether that line is `expected`.
bool startAndAwait(QProcess& process, const QStringList& arguments, const QByteArray& expected)
{
    // Standard error goes to the test's own, so the helper's messages show up there and cannot mix
    // with the lines read here.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), arguments);
    // The state is checked too, so a helper that fails to start or exits early ends the wait at
    // once rather than after 20 s.
    const bool answered = QTest::qWaitFor(
        [&process] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, kHelperTimeoutMs);
    // Takes the first line out of the buffer, so a later read begins at the helper's next one.
    return answered && process.readLine().trimmed() == expected;
}

/// Waits for a line of the process, turning the event loop without pause: our
/// clipboard reads and our answers to the helper must not wait for a poll.
bool awaitLine(QProcess& process, int timeoutMs)
{
    // A line already buffered gives no new readyRead signal, so waiting for one would run into the
    // timeout.
    if (process.canReadLine())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        // Output can arrive in pieces, and only a complete line may end the wait.
        if (process.canReadLine())
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // A process that has already ended will not emit finished again, so the loop is entered only
    // while something can still quit it.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return process.canReadLine();
}

/// Waits for a line of the process without turning the event loop.
bool awaitLineBlocked(QProcess& process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // write() only fills a buffer that the event loop normally empties. With the loop standing
    // still, the command must be pushed out here or the helper would never see it. The deadline is
    // already running, so this time counts against the reading below.
    if (process.bytesToWrite() > 0 && !process.waitForBytesWritten(timeoutMs))
        return false;
    while (!process.canReadLine()) {
        // One read may bring only part of a line, hence the loop. A failed wait means timeout or
        // the end of the process, and a whole line received by then still counts.
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return process.canReadLine();
    }
    return true;
}

/// A copy command's line: its name, then each target and its bytes.
QByteArray copyLine(const QByteArray& name, const ClipboardContent& content)
{
    // "hi" under UTF8_STRING becomes "copy UTF8_STRING aGk=". Base64 holds no spaces or line
    // breaks, so the content cannot split the command.
    QByteArray line = name;
    for (const auto& [target, bytes] : content)
        line += ' ' + target.toLatin1() + ' ' + bytes.toBase64();
    return line;
}

} // namespace

bool typeAsAnotherClient(const QStringList& keys, std::optional<int> paceMs)
{
    QProcess process;
    QStringList arguments{QStringLiteral("type")};
    // The option stands before the keys. The wait for "typed" stays at kHelperTimeoutMs whatever
    // the pace, so a slow, long list of keys has to fit into it.
    if (paceMs)
        arguments << QStringLiteral("--pace") << QString::number(*paceMs);
    if (!startAndAwait(process, arguments + keys, "typed"))
        return false;
    // It may have ended already while the event loop turned.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(kHelperTimeoutMs);
    // waitForFinished returns false for a process that is no longer running, so the state is asked
    // first.
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void typeAsAnotherClientThen(const QStringList& keys, std::function<void(bool typed)> done)
{
    // Nobody waits here, so the process lives on the heap; the application owns it in case it
    // outlasts the test.
    auto* process = new QProcess(QCoreApplication::instance());
    // Connected before the start so that the end cannot be missed. The output is read whole at
    // that point, and deleteLater is needed because the process is still emitting its own signal.
    QObject::connect(process, &QProcess::finished, process, [process, done = std::move(done)] {
        done(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
             process->readAllStandardOutput().contains("typed"));
        process->deleteLater();
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(TOVARINE_X11_HELPER), QStringList{QStringLiteral("type")} + keys);
}

ClipboardOwner::ClipboardOwner(const ClipboardContent& content, bool stopAnswering)
{
    QStringList arguments{QStringLiteral("own-clipboard")};
    if (stopAnswering)
        arguments.append(QStringLiteral("--stop-answering"));
    // Each format is followed by its bytes; base64 lets binary data, zero bytes included, pass as
    // an argument.
    for (const auto& [format, bytes] : content)
        arguments << format << QString::fromLatin1(bytes.toBase64());
    m_owns = startAndAwait(m_process, arguments, "owned");
}

ClipboardOwner::~ClipboardOwner()
{
    // The X server drops a selection when its owner's connection closes, so killing the helper
    // also gives up the clipboard.
    m_process.kill();
    m_process.waitForFinished();
}

ClipboardPoller::ClipboardPoller(int pauseMs)
{
    // The first read may be of this process's own clipboard content, which is served only while
    // the event loop turns, as it does in this wait.
    m_polling = startAndAwait(m_process, {QStringLiteral("poll-clipboard"), QString::number(pauseMs)}, "polling");
}

ClipboardPoller::~ClipboardPoller()
{
    // At once: a read of ours it waits for would not be answered while we wait here.
    m_process.kill();
    m_process.waitForFinished();
}

std::optional<ClipboardReading> readClipboard(const QString& format)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("read-clipboard")};
    // Without a format the argument is left out, and only the list of formats is of interest.
    if (!format.isEmpty())
        arguments.append(format);
    process.start(helperProgram(), arguments);
    // Waits for the end and not for a line, because the JSON is parsed as a whole.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // {"formats":["text/plain"],"data":"aGk="} gives one format and the bytes "hi". Output that is
    // no JSON object gives an empty reading, not a missing one; only the exit status and the
    // timeout decide that.
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ClipboardReading reading;
    for (const QJsonValue& value : result.value(QStringLiteral("formats")).toArray())
        reading.formats.append(value.toString());
    reading.data = QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
    return reading;
}

std::optional<QByteArray> readTarget(const QString& target)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), {QStringLiteral("read-target"), target});
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // A target answered with no bytes gives an empty array, which callers must tell apart from no
    // value.
    return QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
}

HelperApplication::HelperApplication(const Options& options)
{
    QStringList arguments{QStringLiteral("app"), QStringLiteral("--class"), options.windowClass,
                          QStringLiteral("--title"), options.title};
    for (const auto& [name, value] : options.properties)
        arguments << QStringLiteral("--property") << name << value;
    arguments << QStringLiteral("--owner-names")
              << (options.ownerNames == OwnerNames::Leader    ? QStringLiteral("leader")
                  : options.ownerNames == OwnerNames::Process ? QStringLiteral("pid")
                                                              : QStringLiteral("nothing"));
    if (!options.window)
        arguments.append(QStringLiteral("--no-window"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(helperProgram(), arguments);
    // startAndAwait does not fit here, as the first line is a window id that is not known
    // beforehand.
    const bool answered = QTest::qWaitFor(
        [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kHelperTimeoutMs);
    bool parsed = false;
    if (answered && m_process.canReadLine())
        m_windowId = m_process.readLine().trimmed().toULongLong(&parsed);
    // The id is read as a decimal number. "0" counts as started only when no window was asked for;
    // with one, it means the window never came.
    m_started = parsed && (m_windowId != 0 || !options.window);
}

HelperApplication::~HelperApplication()
{
    // Closing the channel gives the helper the end of its input and 5 s to leave by itself; the
    // kill is the fallback.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool HelperApplication::copy(const ClipboardContent& content, Wait wait)
{
    return command(copyLine("copy", content), kHelperTimeoutMs, wait);
}

bool HelperApplication::copyAgain(const ClipboardContent& content, Wait wait)
{
    return command(copyLine("copy-again", content), kHelperTimeoutMs, wait);
}

bool HelperApplication::offer(const Offer& offer)
{
    // The fields go by position, so their order is part of the protocol. A default offer with size
    // 10 is sent as "offer UTF8_STRING 10 1 0 0 1".
    const QByteArray line = "offer " + offer.target.toLatin1() + ' ' + QByteArray::number(offer.size) + ' ' +
                            QByteArray::number(offer.chunkBytes) + ' ' + QByteArray::number(offer.intervalMs) + ' ' +
                            QByteArray::number(offer.announcedBytes) + ' ' + (offer.answers ? "1" : "0");
    return command(line, kHelperTimeoutMs);
}

bool HelperApplication::awaitRead(int timeoutMs)
{
    // The helper gets timeoutMs for its own wait and this side 20 s more, so that its answer is
    // read even when no reader came. 500 ms makes 20500 here.
    return command("await-read " + QByteArray::number(timeoutMs), timeoutMs + kHelperTimeoutMs);
}

bool HelperApplication::burst(int count, int intervalMs, const QString& prefix)
{
    const QByteArray line =
        "burst " + QByteArray::number(count) + ' ' + QByteArray::number(intervalMs) + ' ' + prefix.toUtf8();
    // Allows four times the planned length on top of the usual limit: 10 texts 50 ms apart get
    // 20000 + 2000 ms. The prefix must hold no line break, which would end the command early.
    return command(line, kHelperTimeoutMs + count * intervalMs * 4);
}

bool HelperApplication::command(const QByteArray& line, int timeoutMs, Wait wait)
{
    if (!m_started)
        return false;
    m_process.write(line + '\n');
    const bool answered =
        wait == Wait::TurningEvents ? awaitLine(m_process, timeoutMs) : awaitLineBlocked(m_process, timeoutMs);
    // The answer is "copied" for each kind of command, not only for copies. Answers are matched by
    // order alone, so one command has to be answered before the next is sent.
    return answered && m_process.readLine().trimmed() == "copied";
}

KeyGrabHolder::KeyGrabHolder(const QString& keysym, const QStringList& modifierSets)
{
    m_holds = startAndAwait(m_process, QStringList{QStringLiteral("hold-grab"), keysym} + modifierSets, "grabbed");
}

KeyGrabHolder::~KeyGrabHolder()
{
    // The X server releases a client's grabs when its connection closes, so the key is free again
    // after the kill.
    m_process.kill();
    m_process.waitForFinished();
}

bool setNumLock(bool on)
{
    QProcess process;
    // Nothing is read from this helper, so both its channels pass through and the exit code alone
    // is the answer.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(helperProgram(), {QStringLiteral("set-num-lock"), on ? QStringLiteral("on") : QStringLiteral("off")});
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, kHelperTimeoutMs))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

HelperDragSource::HelperDragSource(const ClipboardContent& content, QPoint topLeft)
{
    QStringList arguments{QStringLiteral("drag-source"), QString::number(topLeft.x()), QString::number(topLeft.y())};
    for (const auto& [format, bytes] : content)
        arguments << format << QString::fromLatin1(bytes.toBase64());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(helperProgram(), arguments);
    const bool answered = QTest::qWaitFor(
        [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kHelperTimeoutMs);
    const QList<QByteArray> words = answered ? m_process.readLine().trimmed().split(' ') : QList<QByteArray>();
    // The line must have exactly three words: "ready 120 80" puts the centre at (120, 80). After
    // any other answer m_centre stays at its default.
    m_ready = words.size() == 3 && words[0] == "ready";
    if (m_ready)
        m_centre = QPoint(words[1].toInt(), words[2].toInt());
}

HelperDragSource::~HelperDragSource()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool HelperDragSource::waitForDropped(int timeoutMs)
{
    // Each check takes at most one line and discards it if it is something else. A "dropped" that
    // came before the call still counts, and each one satisfies a single call.
    return QTest::qWaitFor([this] { return m_process.canReadLine() && m_process.readLine().trimmed() == "dropped"; },
                           timeoutMs);
}

} // namespace tovarine::test
