#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

enum class Answer {
    /// Nothing listens: a socket file there was left by an instance that is gone.
    NoOne,
    Reopened,
    /// An instance listens but did not answer in time (busy, or still starting).
    Silent,
};

/// Whether `fd` became ready for `events` before `deadline`.
bool awaitReady(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const int result = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (result > 0)
            return true;
        // A signal caught for the event loop to come interrupts the wait, nothing more.
        if (result == 0 || errno != EINTR || deadline.hasExpired())
            return false;
    }
}

// Plain sockets: this runs before the application object, which Qt's own sockets want.
Answer askRunningInstanceToReopen(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return Answer::NoOne;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd < 0)
        return Answer::NoOne;
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog: someone listens, too busy to take the call.
        return errno == EAGAIN ? Answer::Silent : Answer::NoOne;
    }
    const QDeadlineTimer deadline(answerTimeoutMs);
    if (::send(socket.fd, reopenMessage.constData(), size_t(reopenMessage.size()), MSG_NOSIGNAL) !=
        reopenMessage.size())
        return Answer::Silent;
    QByteArray answer;
    while (answer.size() < acknowledgement.size()) {
        if (!awaitReady(socket.fd, POLLIN, deadline))
            return Answer::Silent;
        char bytes[8];
        const ssize_t got = ::read(socket.fd, bytes, size_t(acknowledgement.size() - answer.size()));
        if (got == 0)
            return Answer::Silent;
        if (got > 0)
            answer.append(bytes, got);
        else if (errno != EINTR && errno != EAGAIN)
            return Answer::Silent;
    }
    return answer == acknowledgement ? Answer::Reopened : Answer::Silent;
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
    const Role role = handOver();
    return role == Role::Primary ? listen() : role;
}

SingleInstance::Role SingleInstance::handOver()
{
    if (m_server || m_turn)
        return Role::Primary;
    // Held until this start listens: two starts at once would otherwise both find no
    // one listening and both open the store.
    auto turn = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("instance.lock")));
    turn->setStaleLockTime(0);
    if (!turn->tryLock(lockTimeoutMs))
        return Role::Unavailable;

    // An instance that listens but is slow to answer still runs: taking its socket
    // would open the store twice.
    if (askRunningInstanceToReopen(socketPath()) != Answer::NoOne)
        return Role::Secondary;
    m_turn = std::move(turn);
    return Role::Primary;
}

SingleInstance::Role SingleInstance::listen()
{
    if (m_server)
        return Role::Primary;
    if (!m_turn)
        return Role::Unavailable;
    // The turn ends here, listening or not.
    const std::unique_ptr<QLockFile> turn = std::move(m_turn);
    const QString path = socketPath();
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
