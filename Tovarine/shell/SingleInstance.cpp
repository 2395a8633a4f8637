#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace tovarine {

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
constexpr int answerTimeoutMs = 2000;
// Bounded: a peer gets no more than one short line read.
constexpr qint64 maximumMessage = 64;

/// Whether an instance answers on `path`; if so it has been asked to reopen.
bool askRunningInstanceToReopen(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return false;
    while (socket.bytesAvailable() < acknowledgement.size()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return false;
    }
    return socket.read(acknowledgement.size()) == acknowledgement;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("instance.socket"));
}

SingleInstance::Role SingleInstance::start()
{
    if (m_server)
        return Role::Primary;
    // Held only while deciding: two starts at once would otherwise both find no one
    // listening and both open the store.
    QLockFile lock(QDir(m_folder).filePath(QStringLiteral("instance.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(3 * answerTimeoutMs))
        return Role::Unavailable;

    const QString path = socketPath();
    if (askRunningInstanceToReopen(path))
        return Role::Secondary;

    // No one answered: whatever socket file is there was left by an instance that is gone.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return Role::Unavailable;
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server = std::move(server);
    return Role::Primary;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= maximumMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maximumMessage);
            if (line == reopenMessage) {
                socket->write(acknowledgement);
                socket->flush();
                Q_EMIT reopenRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace tovarine
