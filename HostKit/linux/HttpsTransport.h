#pragma once

// HTTPS GET requests for the updater, for the Linux implementations only: one
// network access manager whose TLS configuration is fixed when it is made,
// since Qt reuses connections whatever a later request's TLS settings say.

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tovarine::hostkit {

class HttpsTransport final {
public:
    enum class Outcome {
        Completed,
        /// The address, a redirect or the final address is not https.
        Insecure,
        /// Network, TLS or HTTP failure (any status but 2xx, 404 and 410).
        Failed,
        /// HTTP 404 or 410.
        NotFound,
        /// The body announced or ran past the limit; the transfer was stopped.
        TooLarge,
    };
    /// Returns false to stop the transfer quietly (no outcome follows).
    using DataHandler = std::function<bool(const QByteArray& chunk)>;
    using Completion = std::function<void(Outcome outcome)>;

    /// A running request; destroying or aborting it stops it with no outcome.
    class Transfer {
    public:
        virtual ~Transfer() = default;
        virtual void abort() = 0;
    };

    /// `trustedCertificates`: PEM certificates to trust instead of the system's; empty: the system's.
    explicit HttpsTransport(const QList<QByteArray>& trustedCertificates);
    ~HttpsTransport();
    HttpsTransport(const HttpsTransport&) = delete;
    HttpsTransport& operator=(const HttpsTransport&) = delete;

    /// GET `url`, handing the body on in chunks of at most `limit` bytes in all.
    /// A URL that is not https completes as Insecure on the next turn without any
    /// connection. Main thread only; `onDone` is called once unless stopped.
    std::unique_ptr<Transfer> get(const QUrl& url, qint64 limit, DataHandler onData, Completion onDone);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tovarine::hostkit
