#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
constexpr int answerTimeoutMs = 5000;
// Starts wait their turn while earlier ones ask the running instance.
constexpr int lockTimeoutMs = 30000;
// Bounded: a peer gets no more than one short line read.
constexpr qint64 maximumMessage = 64;

enum class Answer {
    /// Nothing listens: a socket file there was left by an instance that is gone.
    NoOne,
    Reopened,
    /// An instance listens but did not answer in time (busy, or still starting).
    Silent,
};

Answer askRunningInstanceToReopen(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerTimeoutMs))
        return Answer::NoOne;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return Answer::Silent;
    while (socket.bytesAvailable() < acknowledgement.size()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return Answer::Silent;
    }
    return socket.read(acknowledgement.size()) == acknowledgement ? Answer::Reopened : Answer::Silent;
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
    if (!lock.tryLock(lockTimeoutMs))
        return Role::Unavailable;

    const QString path = socketPath();
    // An instance that listens but is slow to answer still runs: taking its socket
    // would open the store twice.
    if (askRunningInstanceToReopen(path) != Answer::NoOne)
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

StoreLock::~StoreLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

StoreLock::Result StoreLock::tryLock(const QString& folder, QString* error)
{
    if (m_descriptor >= 0)
        return Result::Held;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("store.lock")));
    // Close-on-exec: an application opened from here must not keep the store locked.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unavailable;
    }
    ::fchmod(descriptor, S_IRUSR | S_IWUSR);
    int locked = -1;
    do {
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int cause = errno;
        ::close(descriptor);
        if (cause == EWOULDBLOCK)
            return Result::HeldElsewhere;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(cause));
        return Result::Unavailable;
    }
    m_descriptor = descriptor;
    return Result::Held;
}

} // namespace tovarine
