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

} // namespace

ClipboardOwner::ClipboardOwner(const ClipboardContent& content, bool stopAnswering)
{
    QStringList arguments{QStringLiteral("own-clipboard")};
    if (stopAnswering)
        arguments.append(QStringLiteral("--stop-answering"));
    for (const auto& [format, bytes] : content)
        arguments << format << QString::fromLatin1(bytes.toBase64());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(helperProgram(), arguments);
    m_owns = QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                             kHelperTimeoutMs);
    m_owns = m_owns && m_process.readLine().trimmed() == "owned";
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

} // namespace tovarine::test
