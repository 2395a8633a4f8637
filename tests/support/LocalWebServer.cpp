/*
 * Serves canned responses to a test from the event loop of its own thread. Each accepted socket
 * gathers bytes until its request headers are complete, then the path is recorded and looked up,
 * and the answer is written. The socket is then closed, or parked in `m_held` with its unsent
 * bytes until `releaseHeld`. Responses are looked up when a request arrives, so a test must set
 * them before that.
 */
#include "support/LocalWebServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

namespace tovarine::test {

LocalWebServer::LocalWebServer(const TlsIdentity* identity)
    : m_tls(identity != nullptr)
{
    if (identity) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(identity->certificatePem, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(identity->privateKeyPem, QSsl::Ec, QSsl::Pem));
        // The server asks clients for no certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] { onConnection(); });
    // Port 0 lets the system pick a free one; `url` reads it back, so URLs are only meaningful
    // once listening succeeded.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalWebServer::~LocalWebServer() = default;

bool LocalWebServer::isListening() const
{
    return m_server->isListening();
}

QString LocalWebServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort())
        .arg(path);
}

void LocalWebServer::setResponse(const QString& path, Response response)
{
    m_responses.insert(path, std::move(response));
}

void LocalWebServer::releaseHeld()
{
    // Emptying the list first means each held response is finished once, even if this is called
    // again.
    for (auto& [socket, rest] : std::exchange(m_held, {})) {
        // The pointer turns null when the client hung up meanwhile and the socket was deleted.
        if (!socket)
            continue;
        socket->write(rest);
        socket->disconnectFromHost();
    }
}

void LocalWebServer::onConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(m_server.get());
        // A request may arrive in several pieces, so the buffer is shared across `readyRead` calls
        // and lives as long as the handler.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->contains("\r\n\r\n")) {
                // "GET /a HTTP/1.1" splits into three parts and part 1 is "/a"; a line without a
                // second part records an empty path.
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                // Later bytes on this socket are ignored, which keeps it to one answer.
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                m_requests << QString::fromLatin1(requestLine.value(1));
                answer(socket);
            }
        });
    }
}

void LocalWebServer::answer(QTcpSocket* socket)
{
    // Relies on the caller having just appended this request's path.
    const QString path = m_requests.constLast();
    const Response response = m_responses.value(path, Response::withStatus(404, "not found"));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
    if (response.announceLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    head += "\r\n";
    // With the body "abcdef" and `holdAfter` 2, "ab" goes out and "cdef" waits, while the
    // announced length is still 6.
    if (response.holdAfter >= 0) {
        socket->write(head + response.body.left(response.holdAfter));
        m_held.append({socket, response.body.mid(response.holdAfter)});
        return;
    }
    socket->write(head + response.body);
    // Closes only after the pending bytes are written; this also marks the body's end when no
    // length was announced.
    socket->disconnectFromHost();
}

} // namespace tovarine::test
