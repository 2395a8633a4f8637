#include "support/X11Helper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace tovarine::test {

namespace {

constexpr int kHelperTimeoutMs = 20000;

QString helperProgram()
{
    return QStringLiteral(TOVARINE_X11_HELPER);
}

/// Starts the helper and waits for its first line; whether that line is `expected`.
bool startAndAwait(QProcess& process, const QStringList& arguments, const QByteArray& expected)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), arguments);
    const bool answered = QTest::qWaitFor(
        [&process] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, kHelperTimeoutMs);
    return answered && process.readLine().trimmed() == expected;
}

} // namespace

ClipboardOwner::ClipboardOwner(const ClipboardContent& content, bool stopAnswering)
{
    QStringList arguments{QStringLiteral("own-clipboard")};
    if (stopAnswering)
        arguments.append(QStringLiteral("--stop-answering"));
    for (const auto& [format, bytes] : content)
        arguments << format << QString::fromLatin1(bytes.toBase64());
    m_owns = startAndAwait(m_process, arguments, "owned");
}

ClipboardOwner::~ClipboardOwner()
{
    m_process.kill();
    m_process.waitForFinished();
}

std::optional<ClipboardReading> readClipboard(const QString& format)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("read-clipboard")};
    if (!format.isEmpty())
        arguments.append(format);
    process.start(helperProgram(), arguments);
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ClipboardReading reading;
    for (const QJsonValue& value : result.value(QStringLiteral("formats")).toArray())
        reading.formats.append(value.toString());
    reading.data = QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
    return reading;
}

KeyGrabHolder::KeyGrabHolder(const QString& keysym, const QStringList& modifierSets)
{
    m_holds = startAndAwait(m_process, QStringList{QStringLiteral("hold-grab"), keysym} + modifierSets, "grabbed");
}

KeyGrabHolder::~KeyGrabHolder()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool setNumLock(bool on)
{
    QProcess process;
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
    return QTest::qWaitFor([this] { return m_process.canReadLine() && m_process.readLine().trimmed() == "dropped"; },
                           timeoutMs);
}

} // namespace tovarine::test
