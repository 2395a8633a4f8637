#include "diagnostics/DurableDiagnosticJournal.h"

#include "HostKit/AppFolders.h"
#include "diagnostics/PrivacyLogger.h"
#include "foundation/JsonCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace tovarine {

namespace {

const QString kFileName = QStringLiteral("diagnostic-breadcrumbs.json");

// How long the worker gathers events after the first one before it writes them all: a burst
// costs one write, and a steady stream at most a few dozen writes a second.
constexpr std::chrono::milliseconds kGatheringTime{20};

// The file's keys.
const QString kDate = QStringLiteral("date");
const QString kLevel = QStringLiteral("level");
const QString kCategory = QStringLiteral("category");
const QString kOperation = QStringLiteral("operation");
const QString kMetadata = QStringLiteral("metadata");
const QString kCleanExit = QStringLiteral("cleanExit");
const QString kBreadcrumbs = QStringLiteral("breadcrumbs");

/// None when there is no file or it cannot be read whole.
std::optional<DurableDiagnosticJournalSnapshot> load(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return DurableDiagnosticJournalSnapshot::decode(file.readAll());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QJsonObject DurableDiagnosticBreadcrumb::toJson() const
{
    QJsonObject entries;
    for (const auto& [key, value] : metadata)
        entries.insert(key, value);
    return {{kDate, json::encodeDate(date)},
            {kLevel, level},
            {kCategory, category},
            {kOperation, operation},
            {kMetadata, entries}};
}

DurableDiagnosticBreadcrumb DurableDiagnosticBreadcrumb::fromJson(const QJsonObject& object)
{
    DurableDiagnosticBreadcrumb crumb;
    crumb.date = json::requireDate(object, kDate);
    crumb.level = json::requireString(object, kLevel);
    crumb.category = json::requireString(object, kCategory);
    crumb.operation = json::requireString(object, kOperation);
    const QJsonObject entries = json::requireObject(object, kMetadata);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        crumb.metadata.emplace(it.key(), json::decodeString(it.value(), kMetadata));
    return crumb;
}

QByteArray DurableDiagnosticJournalSnapshot::encode() const
{
    QJsonArray crumbs;
    for (const DurableDiagnosticBreadcrumb& crumb : breadcrumbs)
        crumbs.append(crumb.toJson());
    return json::serialize(QJsonObject{{kCleanExit, cleanExit}, {kBreadcrumbs, crumbs}});
}

DurableDiagnosticJournalSnapshot DurableDiagnosticJournalSnapshot::decode(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    DurableDiagnosticJournalSnapshot snapshot;
    snapshot.cleanExit = json::requireBool(object, kCleanExit);
    const QJsonArray crumbs = json::requireArray(object, kBreadcrumbs);
    for (const QJsonValue& crumb : crumbs)
        snapshot.breadcrumbs.append(DurableDiagnosticBreadcrumb::fromJson(json::decodeObject(crumb, kBreadcrumbs)));
    return snapshot;
}

DurableDiagnosticJournal::DurableDiagnosticJournal(std::optional<QString> filePath, FileWriter writer)
    : m_writer(writer ? std::move(writer) : [](const QString& path, const QByteArray& bytes) {
        // Written to a temporary file and renamed over, so a reader never sees half a journal.
        hostkit::writePrivateFileAtomically(path, bytes);
    })
{
    if (filePath) {
        m_filePath = *filePath;
        m_prepareFolder = [folder = QFileInfo(*filePath).absolutePath()] {
            return hostkit::ensurePrivateFolder(folder);
        };
    } else if (const auto data = hostkit::appDataFolder()) {
        m_filePath = *data + QLatin1Char('/') + kFileName;
        m_prepareFolder = [] { return hostkit::appDataFolder().has_value(); };
    } else if (const auto temporary = hostkit::privateTemporaryFolder()) {
        // Never a shared, guessable path: only the private per-user folder will do.
        m_filePath = *temporary + QLatin1Char('/') + kFileName;
        m_prepareFolder = [] { return hostkit::privateTemporaryFolder().has_value(); };
    } else {
        m_prepareFolder = [] { return false; };
    }
    const std::optional<DurableDiagnosticJournalSnapshot> loaded = load(m_filePath);
    m_snapshot = loaded.value_or(DurableDiagnosticJournalSnapshot{});
    m_fileHoldsSession = loaded && !loaded->cleanExit;
    m_hadUncleanPriorExit = !m_snapshot.cleanExit && !m_snapshot.breadcrumbs.isEmpty();
    try {
        m_worker = std::thread([this] { writeUntilStopped(); });
        m_workerProcess = getpid();
    } catch (const std::system_error&) {
        // No thread to be had: every change is then written by the caller that made it.
    }
}

DurableDiagnosticJournal::~DurableDiagnosticJournal()
{
    if (!hasWorker()) {
        flush();
        // A child forked after the worker started holds a handle to a thread it does not have.
        if (m_worker.joinable())
            new std::thread(std::move(m_worker));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_worker.join();
}

bool DurableDiagnosticJournal::hasWorker() const
{
    return m_worker.joinable() && m_workerProcess == getpid();
}

const std::shared_ptr<DurableDiagnosticJournal>& DurableDiagnosticJournal::shared()
{
    // Never destroyed, so logging during process exit stays safe; what the worker has not
    // yet written when the process exits normally is written then.
    static const auto* instance = [] {
        auto* journal = new std::shared_ptr<DurableDiagnosticJournal>(std::make_shared<DurableDiagnosticJournal>());
        std::atexit([] { shared()->flush(); });
        return journal;
    }();
    return *instance;
}

const QList<QString>& DurableDiagnosticJournal::breadcrumbMetadataAllowlist()
{
    static const QList<QString> keys{QStringLiteral("result"),
                                     QStringLiteral("status"),
                                     QStringLiteral("kind"),
                                     QStringLiteral("visible"),
                                     QStringLiteral("active"),
                                     QStringLiteral("containerReady"),
                                     QStringLiteral("autoBackupEnabled"),
                                     QStringLiteral("networkTransport"),
                                     QStringLiteral("count"),
                                     QStringLiteral("durationBucket"),
                                     QStringLiteral("sizeBucket")};
    return keys;
}

bool DurableDiagnosticJournal::keepsCategory(AppLogCategory category)
{
    switch (category) {
    case AppLogCategory::Startup:
    case AppLogCategory::Capture:
    case AppLogCategory::Ui:
    case AppLogCategory::Maintenance:
    case AppLogCategory::FocusAudit:
        return true;
    default:
        return false;
    }
}

void DurableDiagnosticJournal::log(const AppLogEvent& event)
{
    if (!keepsCategory(event.category()))
        return;
    DurableDiagnosticBreadcrumb crumb{event.date(),
                                      rawValue(event.level()),
                                      rawValue(event.category()),
                                      PrivacyLogger::sanitizeToken(event.operation()),
                                      {}};
    for (const QString& key : breadcrumbMetadataAllowlist()) {
        if (const auto it = event.metadata().find(key); it != event.metadata().end())
            crumb.metadata.emplace(key, it->second);
    }
    std::lock_guard lock(m_mutex);
    m_snapshot.breadcrumbs.append(std::move(crumb));
    if (m_snapshot.breadcrumbs.size() > capacity)
        m_snapshot.breadcrumbs.remove(0, m_snapshot.breadcrumbs.size() - capacity);
    changedLocked();
}

void DurableDiagnosticJournal::markCleanExit()
{
    {
        std::lock_guard lock(m_mutex);
        m_fileHoldsSession = false;
        m_snapshot.cleanExit = true;
        changedLocked();
    }
    flush();
}

void DurableDiagnosticJournal::beginSession()
{
    {
        std::lock_guard lock(m_mutex);
        // Every logger built over the default sinks begins the session again: only a
        // change of the flag is worth a synced write that the caller waits for.
        if (m_fileHoldsSession)
            return;
        m_snapshot.cleanExit = false;
        changedLocked();
    }
    flush();
    std::lock_guard lock(m_mutex);
    m_fileHoldsSession = !m_snapshot.cleanExit;
}

void DurableDiagnosticJournal::flush()
{
    std::unique_lock lock(m_mutex);
    if (!hasWorker()) {
        if (m_writtenChanges != m_changes) {
            save(m_snapshot);
            m_writtenChanges = m_takenChanges = m_changes;
        }
        return;
    }
    const quint64 changes = m_changes;
    if (m_writtenChanges >= changes)
        return;
    ++m_flushWaiters;
    m_changed.notify_one();
    m_written.wait(lock, [&] { return m_writtenChanges >= changes; });
    --m_flushWaiters;
}

void DurableDiagnosticJournal::changedLocked()
{
    const bool firstSinceTaken = m_changes == m_takenChanges;
    ++m_changes;
    if (!hasWorker()) {
        save(m_snapshot);
        m_writtenChanges = m_takenChanges = m_changes;
    } else if (firstSinceTaken) {
        // Only the worker's first wait needs waking: while it gathers or writes, it comes back by itself.
        m_changed.notify_one();
    }
}

void DurableDiagnosticJournal::writeUntilStopped()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_changes != m_takenChanges; });
        if (m_changes == m_takenChanges)
            return;
        // Events that follow within a moment go into the same write, unless someone waits for it.
        m_changed.wait_for(lock, kGatheringTime, [&] { return m_stopping || m_flushWaiters > 0; });
        const quint64 changes = m_changes;
        m_takenChanges = changes;
        const DurableDiagnosticJournalSnapshot snapshot = m_snapshot;
        lock.unlock();
        save(snapshot);
        lock.lock();
        m_writtenChanges = changes;
        m_written.notify_all();
    }
}

bool DurableDiagnosticJournal::hadUncleanPriorExit() const
{
    std::lock_guard lock(m_mutex);
    return m_hadUncleanPriorExit;
}

QList<DurableDiagnosticBreadcrumb> DurableDiagnosticJournal::priorBreadcrumbs() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot.breadcrumbs;
}

void DurableDiagnosticJournal::save(const DurableDiagnosticJournalSnapshot& snapshot) const
{
    if (m_filePath.isEmpty() || !m_prepareFolder())
        return;
    m_writer(m_filePath, snapshot.encode());
}

} // namespace tovarine
