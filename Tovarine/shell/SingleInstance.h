#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace tovarine {

/// One running instance per user. Starts are serialised by a lock file; the first
/// listens on a local socket in the private temporary folder, and a later start asks
/// it to "reopen" and is told to exit. A socket left by a killed instance blocks
/// nothing: no one answers on it, so the next start removes it and listens. Main
/// thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        /// This process is the instance; it now listens for later starts.
        Primary,
        /// Another instance runs (asked to reopen, or too busy to answer): exit with status 0.
        Secondary,
        /// Neither: the folder or the lock could not be used. Run on alone.
        Unavailable,
    };

    /// `folder`: where the lock and the socket live (the private temporary folder).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// `handOver()`, then `listen()` when no one else runs.
    Role start();

    /// Asks a running instance to reopen; waits while another start holds the lock (at
    /// most a few seconds). Needs no application object, so a later start hands over
    /// without setting up a user interface it would never show. Primary: no one runs,
    /// and this start keeps its turn until `listen()` or its end.
    Role handOver();
    /// After `handOver()` said Primary: listens for later starts and gives up the turn.
    /// Needs the application object. Primary, or Unavailable when it cannot listen.
    Role listen();

    QString socketPath() const;

Q_SIGNALS:
    /// A later start asked this instance to show itself.
    void reopenRequested();

private:
    void onNewConnection();

    QString m_folder;
    /// Held from a Primary `handOver()` to `listen()`.
    std::unique_ptr<QLockFile> m_turn;
    std::unique_ptr<QLocalServer> m_server;
};

/// One process per store: an advisory lock on "store.lock" (0600) in the store's own
/// folder, held for the life of this object. Starts that see different runtime folders
/// (su, ssh, cron) never meet on the instance socket, but they do meet here.
class StoreLock final {
public:
    enum class Result {
        /// This process holds the store.
        Held,
        /// Another process holds it: leave the store alone.
        HeldElsewhere,
        /// The lock file could not be used; `error` says why.
        Unavailable,
    };

    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    /// Never waits. `folder` must exist.
    Result tryLock(const QString& folder, QString* error = nullptr);

private:
    int m_descriptor = -1;
};

} // namespace tovarine
