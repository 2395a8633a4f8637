/*
 * Runs HTTPS GET requests on one network manager and feeds the body to the caller in chunks under
 * a byte limit. Qt's reply signals drive it: headers and redirects can end a transfer early,
 * readyRead drains the body, and finished drains the rest and picks the outcome. Every ending sets
 * a shared live flag to false, which keeps a stopped transfer from calling back. The caller must
 * keep the returned Transfer, since destroying it stops the request.
 */
#include "HostKit/linux/HttpsTransport.h"

#include "HostKit/linux/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace tovarine::hostkit {

namespace {

constexpr int kMaxRedirects = 5;
// Limits silence, not the whole download: the request is aborted when no bytes move for this long,
// and ends as Failed.
constexpr int kTransferTimeoutMs = 30000;

class ReplyTransfer final : public HttpsTransport::Transfer {
public:
    explicit ReplyTransfer(std::shared_ptr<bool> live)
        : m_live(std::move(live))
    {
    }
    ~ReplyTransfer() override { abort(); }

    void attach(QNetworkReply* reply) { m_reply = reply; }

    // Clearing the flag also silences the queued Insecure completion, which has no reply to stop.
    // The signals are disconnected before the abort because QNetworkReply::abort() emits finished
    // at once. Calling this again, or after the transfer ended, does no harm.
    void abort() override
    {
        *m_live = false;
        if (m_reply) {
            QNetworkReply* reply = m_reply;
            m_reply = nullptr;
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    std::shared_ptr<bool> m_live;
    // Becomes null by itself once the reply is deleted, so an abort() long after the end touches
    // nothing.
    QPointer<QNetworkReply> m_reply;
};

} // namespace

struct HttpsTransport::Private {
    QNetworkAccessManager manager;
    QSslConfiguration tls;
};

HttpsTransport::HttpsTransport(const QList<QByteArray>& trustedCertificates)
    : d(std::make_unique<Private>())
{
    d->tls = QSslConfiguration::defaultConfiguration();
    d->tls.setProtocol(QSsl::TlsV1_2OrLater);
    d->tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!trustedCertificates.isEmpty()) {
        QList<QSslCertificate> certificates;
        for (const QByteArray& pem : trustedCertificates)
            certificates += QSslCertificate::fromData(pem, QSsl::Pem);
        // Replaces the system's authorities rather than adding to them.
        d->tls.setCaCertificates(certificates);
    }
    d->manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpsTransport::~HttpsTransport() = default;

std::unique_ptr<HttpsTransport::Transfer> HttpsTransport::get(const QUrl& url, qint64 limit, DataHandler onData,
                                                              Completion onDone)
{
    // Shared by the Transfer and the callbacks, so a callback can still read it after the Transfer
    // is gone.
    auto live = std::make_shared<bool>(true);
    auto transfer = std::make_unique<ReplyTransfer>(live);
    if (!appcast::isHttps(url)) {
        // Refused before any connection is made.
        QTimer::singleShot(0, &d->manager, [live, onDone = std::move(onDone)] {
            if (*live)
                onDone(Outcome::Insecure);
        });
        return transfer;
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(d->tls);
    // As the request starts on https, a redirect down to http fails with InsecureRedirectError,
    // which the finished handler reports as Insecure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The exact bytes are signed: nothing may be decoded on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = d->manager.get(request);
    transfer->attach(reply);

    struct State {
        qint64 received = 0;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    // Ends the transfer at most once. The flags are set and the signals cut before the abort,
    // which would otherwise re-enter the finished handler. The reply is deleted later because this
    // runs inside its own signals. onDone comes last, so it may destroy the Transfer.
    auto finish = [live, state, reply, onDone](Outcome outcome) {
        if (state->done || !*live)
            return;
        state->done = true;
        *live = false;
        reply->disconnect();
        if (outcome != Outcome::Completed)
            reply->abort();
        reply->deleteLater();
        onDone(outcome);
    };

    // An announced length over the limit ends the transfer before the body is read. Without that
    // header, only the count in drain applies.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, finish] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            finish(Outcome::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [finish](const QUrl& target) {
        if (!appcast::isHttps(target))
            finish(Outcome::Insecure);
    });
    // False once the transfer ended (stopped, too large).
    auto drain = [reply, limit, state, live, onData, finish] {
        while (!state->done && *live && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(qMin<qint64>(reply->bytesAvailable(), 1 << 16));
            if (chunk.isEmpty())
                break;
            state->received += chunk.size();
            // Checked before the chunk is handed on, so onData never gets more than limit bytes.
            // With a limit of 100000, chunks of 65536 and 34464 pass; one more byte ends as
            // TooLarge.
            if (state->received > limit) {
                finish(Outcome::TooLarge);
                return false;
            }
            if (!onData(chunk)) {
                // The owner stopped it; it hears of no outcome.
                state->done = true;
                *live = false;
                reply->disconnect();
                reply->abort();
                reply->deleteLater();
                return false;
            }
        }
        return !state->done && *live;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finish, drain] {
        // This case and the 404 and 410 statuses also set a reply error, so they must be tested
        // before the general error check turns them into Failed.
        if (reply->error() == QNetworkReply::InsecureRedirectError) {
            finish(Outcome::Insecure);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 404 || status == 410) {
            finish(Outcome::NotFound);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(Outcome::Failed);
            return;
        }
        // Whatever the redirect policy let through, the body must come from https.
        if (!appcast::isHttps(reply->url())) {
            finish(Outcome::Insecure);
            return;
        }
        // Bytes may still be buffered when finished arrives. A false result means the transfer has
        // already ended, so nothing more is reported.
        if (!drain())
            return;
        // A status such as 304 carries no network error but is still no success here.
        finish(status >= 200 && status < 300 ? Outcome::Completed : Outcome::Failed);
    });
    return transfer;
}

} // namespace tovarine::hostkit
