#pragma once

#include "diagnostics/AppLogEvent.h"
#include "identity/AppBundle.h"
#include "model/BackupPreferences.h"
#include "foundation/Date.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovarine {

class DurableDiagnosticJournal;

/// Builds the plain-text diagnostic report: the build and where it runs, the last
/// backup failure, a few storage figures, the newest in-memory events and the
/// durable breadcrumbs. Locations are reduced to a class, and every line taken
/// from the in-memory log is redacted again. Holds no state; any thread.
class LocalDiagnosticReportBuilder final {
public:
    struct ProcessInfo final {
        qint64 processIdentifier = 0;
        static ProcessInfo current();
    };

    struct StorageSummary final {
        qint64 backupCount = 0;
        std::optional<qint64> databaseBytes;

        friend bool operator==(const StorageSummary&, const StorageSummary&) = default;
    };

    /// Recent events, oldest first.
    using EventsProvider = std::function<QList<AppLogEvent>()>;
    /// The journal, or null when there is none.
    using JournalProvider = std::function<std::shared_ptr<DurableDiagnosticJournal>()>;
    using NowProvider = std::function<Date()>;

    LocalDiagnosticReportBuilder(AppBundle bundle, ProcessInfo processInfo, EventsProvider eventsProvider,
                                 JournalProvider journalProvider, NowProvider nowProvider);

    /// The running build, this process, the shared ring and journal, and the clock.
    static LocalDiagnosticReportBuilder forCurrentProcess();

    /// The report text: UTF-8 lines joined by line feeds, none after the last. Never fails.
    QString makeReport(const std::optional<BackupPreferences>& backupPreferences,
                       const StorageSummary& storageSummary) const;

    /// Writes the report atomically as "Tovarine-Diagnostics-<Unix seconds>.txt", mode
    /// 0600, into `folder`, or into the private per-user temporary folder when none is
    /// given; a file of that name is replaced. Returns the file's path. Throws
    /// PlatformError when the folder or the write fails; no partial file is left.
    QString writeReport(const std::optional<BackupPreferences>& backupPreferences, const StorageSummary& storageSummary,
                        const std::optional<QString>& folder = std::nullopt) const;

    /// "Tovarine-Diagnostics-", the whole seconds since 1970 of `now`, ".txt".
    static QString reportFileName(Date now);

private:
    AppBundle m_bundle;
    ProcessInfo m_processInfo;
    EventsProvider m_eventsProvider;
    JournalProvider m_journalProvider;
    NowProvider m_nowProvider;
};

} // namespace tovarine
