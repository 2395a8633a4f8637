#pragma once

#include "diagnostics/AppLogEvent.h"
#include "foundation/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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
/// 0700 folder) after every change. It never reports an error: a file that cannot
/// be read counts as empty, and a failed write leaves the file as it was.
class DurableDiagnosticJournal final : public AppLogSink {
public:
    static constexpr qsizetype capacity = 80;

    /// Loads `filePath`; without one, "diagnostic-breadcrumbs.json" in the app's data
    /// folder, else in the private temporary folder (with neither, nothing is saved).
    explicit DurableDiagnosticJournal(std::optional<QString> filePath = std::nullopt);
    DurableDiagnosticJournal(const DurableDiagnosticJournal&) = delete;
    DurableDiagnosticJournal& operator=(const DurableDiagnosticJournal&) = delete;

    /// The process-wide journal at the default location, made on first use and never destroyed.
    static const std::shared_ptr<DurableDiagnosticJournal>& shared();

    /// The metadata keys a breadcrumb keeps (exact match).
    static const QList<QString>& breadcrumbMetadataAllowlist();
    static bool keepsCategory(AppLogCategory category);

    const QString& filePath() const { return m_filePath; }

    void log(const AppLogEvent& event) override;
    void markCleanExit();
    void beginSession();
    /// Whether the previous run ended uncleanly: the flag as loaded, before this run
    /// marked itself, was false and the loaded journal held breadcrumbs.
    bool hadUncleanPriorExit() const;
    /// A copy of the live breadcrumbs, oldest first.
    QList<DurableDiagnosticBreadcrumb> priorBreadcrumbs() const;

private:
    void saveLocked() const;

    QString m_filePath;
    std::function<bool()> m_prepareFolder;
    mutable std::mutex m_mutex; // guards m_snapshot and every file write
    DurableDiagnosticJournalSnapshot m_snapshot;
    bool m_hadUncleanPriorExit = false;
};

} // namespace tovarine
