#pragma once

#include "diagnostics/AppLogEvent.h"
#include "foundation/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tovarine {

/// One kept event: no message, no error, only allow-listed metadata.
struct DurableDiagnosticBreadcrumb {
    Date date;
    QString level;
    QString category;
    QString operation;
    std::map<QString, QString> metadata;

    QJsonObject toJson() const;
    /// Throws `json::DecodingError` when a key is missing or ill-typed.
    static DurableDiagnosticBreadcrumb fromJson(const QJsonObject& object);

    friend bool operator==(const DurableDiagnosticBreadcrumb&, const DurableDiagnosticBreadcrumb&) = default;
};

/// The whole journal file.
struct DurableDiagnosticJournalSnapshot {
    bool cleanExit = false;
    QList<DurableDiagnosticBreadcrumb> breadcrumbs; // oldest first

    /// Compact UTF-8 JSON.
    QByteArray encode() const;
    /// Throws `json::DecodingError` for anything but a complete, well-typed snapshot.
    static DurableDiagnosticJournalSnapshot decode(const QByteArray& bytes);

    friend bool operator==(const DurableDiagnosticJournalSnapshot&, const DurableDiagnosticJournalSnapshot&) = default;
};

/// A log sink that survives restarts: the newest breadcrumbs of a few categories
/// and a clean-exit flag in one small JSON file, rewritten atomically (0600, in a
/// 0700 folder). A kept event costs its caller only the append: a worker thread
/// rewrites the file a moment later, with every event kept meanwhile in one write.
/// The flag's changes return once written. It never reports an error: a file that
/// cannot be read counts as empty, and a failed write leaves the file as it was.
class DurableDiagnosticJournal final : public AppLogSink {
public:
    static constexpr qsizetype capacity = 80;

    /// Writes the whole file at `path`; its failure is ignored.
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;

    /// Loads `filePath`; without one, "diagnostic-breadcrumbs.json" in the app's data
    /// folder, else in the private temporary folder (with neither, nothing is saved).
    /// `writer` replaces the private atomic write (tests gate and count writes with it).
    explicit DurableDiagnosticJournal(std::optional<QString> filePath = std::nullopt, FileWriter writer = {});
    /// Writes what is still pending, then stops the worker.
    ~DurableDiagnosticJournal() override;
    DurableDiagnosticJournal(const DurableDiagnosticJournal&) = delete;
    DurableDiagnosticJournal& operator=(const DurableDiagnosticJournal&) = delete;

    /// The process-wide journal at the default location, made on first use and never
    /// destroyed; what it still holds is written when the process exits normally.
    static const std::shared_ptr<DurableDiagnosticJournal>& shared();

    /// The metadata keys a breadcrumb keeps (exact match).
    static const QList<QString>& breadcrumbMetadataAllowlist();
    static bool keepsCategory(AppLogCategory category);

    const QString& filePath() const { return m_filePath; }

    /// Appends and returns; the worker writes the file soon after.
    void log(const AppLogEvent& event) override;
    /// Sets the flag and returns once the file holds it (or its write failed).
    void markCleanExit();
    /// Clears the flag and returns once the file holds it (or its write failed); writes
    /// nothing when the file already holds a cleared flag.
    void beginSession();
    /// Returns once every change made before the call has been written (or its write failed).
    void flush();
    /// Whether the previous run ended uncleanly: the flag as loaded, before this run
    /// marked itself, was false and the loaded journal held breadcrumbs.
    bool hadUncleanPriorExit() const;
    /// A copy of the live breadcrumbs, oldest first.
    QList<DurableDiagnosticBreadcrumb> priorBreadcrumbs() const;

private:
    /// Whether this process runs the worker (a forked child does not).
    bool hasWorker() const;
    /// Counts one change and wakes the worker (without one, writes); the caller holds m_mutex.
    void changedLocked();
    void writeUntilStopped();
    void save(const DurableDiagnosticJournalSnapshot& snapshot) const;

    QString m_filePath;
    std::function<bool()> m_prepareFolder;
    FileWriter m_writer;
    mutable std::mutex m_mutex; // guards everything below; never held during a write
    std::condition_variable m_changed;
    std::condition_variable m_written;
    DurableDiagnosticJournalSnapshot m_snapshot;
    bool m_hadUncleanPriorExit = false;
    /// The file already holds this run's mark (a cleared flag), as loaded or as written.
    bool m_fileHoldsSession = false;
    quint64 m_changes = 0;
    quint64 m_takenChanges = 0; // the changes the worker has taken for writing
    quint64 m_writtenChanges = 0;
    int m_flushWaiters = 0;
    bool m_stopping = false;
    std::thread m_worker; // started last, once every member it reads exists
    qint64 m_workerProcess = 0;
};

} // namespace tovarine
