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

} // namespace tovarine::test
