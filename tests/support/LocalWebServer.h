#pragma once

#include "support/TestTls.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace tovarine::test {

/// A small HTTP/1.1 server on 127.0.0.1 only, over TLS when given an identity.
/// Answers GET requests from a table of paths (404 for the rest), one request per
/// connection, and records every request. Runs on the test's event loop.
class LocalWebServer final {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        /// Sent as "Location" (for redirects).
        QByteArray location;
        /// Sends "Content-Length"; otherwise the closed connection ends the body.
        bool announceLength = true;
        /// When not negative: the headers and this many bytes of the body are sent,
        /// the rest waits for `releaseHeld`.
        qint64 holdAfter = -1;

        static Response ok(QByteArray body)
        {
            Response response;
            response.body = std::move(body);
            return response;
        }
        static Response withStatus(int status, QByteArray body)
        {
            Response response = ok(std::move(body));
            response.status = status;
            return response;
        }
        static Response redirect(const QString& location)
        {
            Response response = withStatus(302, {});
            response.location = location.toLatin1();
            return response;
        }
    };

    explicit LocalWebServer(const TlsIdentity* identity = nullptr);
    ~LocalWebServer();
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    bool isListening() const;
    /// "https://127.0.0.1:<port><path>" ("http" without TLS).
    QString url(const QString& path) const;

    void setResponse(const QString& path, Response response);
    /// The paths requested so far, in order.
    QStringList requests() const { return m_requests; }
    /// Connections accepted so far (after the TLS handshake, with TLS).
    int connections() const { return m_connections; }
    /// Sends the rest of every held response.
    void releaseHeld();

private:
    void onConnection();
    void answer(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
    int m_connections = 0;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

} // namespace tovarine::test
