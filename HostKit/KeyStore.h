#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tovarine::hostkit {

enum class KeyStoreStatus {
    /// Done; for `find`, the item was found.
    Success,
    /// The item is certainly absent.
    NotFound,
    /// `add` found an item of that service and account and changed nothing.
    Duplicate,
    /// Anything else: a locked or refused store, an unreachable service, an unreadable file.
    /// Nothing is known about the item; `error` says why.
    Error,
};

/// A store of small binary secrets on this device, one per service and account.
/// Operations never prompt the user and may be called from any thread.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    /// "secret-service", "file" or "in-memory".
    virtual QString kind() const = 0;

    /// The secret of the item into `secret`: Success, NotFound or Error.
    virtual KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString* error) = 0;
    /// Creates the item: Success, Duplicate (the stored secret stays) or Error.
    virtual KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                               QString* error) = 0;
    /// Replaces the secret of the item: Success, NotFound or Error.
    virtual KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                                  QString* error) = 0;
    /// Removes the item: Success, NotFound or Error.
    virtual KeyStoreStatus remove(const QString& service, const QString& account, QString* error) = 0;
};

/// The Secret Service of the session bus (default collection), items keyed by the
/// attributes "service" and "account". A locked collection is an error. Adds are
/// serialized across this user's processes by a lock file in the private temporary folder.
std::shared_ptr<KeyStore> makeSecretServiceKeyStore();

/// A file "keys.json" (0600) in `folder` (created 0700), written atomically; for
/// sessions without any Secret Service.
std::shared_ptr<KeyStore> makeFileKeyStore(const QString& folder);

/// Items kept in this process only.
std::shared_ptr<KeyStore> makeInMemoryKeyStore();

/// Whether the session bus has a Secret Service, running or startable on demand.
/// False only when there is certainly none (no session bus, or nobody serves the name).
bool secretServiceExists();

struct KeyStoreChoice {
    std::shared_ptr<KeyStore> store;
    /// Set when the file store was chosen or TOVARINE_KEY_STORE held an unknown value:
    /// a sentence for the caller to log once as a warning.
    QString warning;
};

/// The one place that picks the store. `forced` is the value of TOVARINE_KEY_STORE:
/// "secret-service" or "file" forces that store; otherwise the Secret Service is
/// used unless `exists` says there is none, and then the file store in
/// `fileStoreFolder`.
KeyStoreChoice chooseKeyStore(const QString& forced, const QString& fileStoreFolder,
                              const std::function<bool()>& exists = secretServiceExists);

} // namespace tovarine::hostkit
