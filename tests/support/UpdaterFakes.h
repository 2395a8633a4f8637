/*
 * Fakes for the updater's callbacks and for the file revealer, which note what they were asked and
 * answer as the test has set them up. The two delegates and the user driver write to one
 * UpdaterCallLog held by reference, so the log must outlive them and shows the order of calls
 * across all three. That log takes no lock and expects its calls from one thread, while
 * FakeFileRevealer guards its list with a mutex. The public fields are the test's controls and
 * results.
 */
#pragma once

#include "HostKit/FileReveal.h"
#include "HostKit/SoftwareUpdate.h"

#include <QStringList>

#include <mutex>

namespace tovarine::test {

/// The calls into the updater's delegates and user driver, in order, as
/// "<name>[:<detail>...]"; errors are given by their code, "none" when absent.
class UpdaterCallLog final {
public:
    void record(const QString& call) { m_calls << call; }
    QStringList calls() const { return m_calls; }
    /// The calls whose name (the part before the first ':') is `name`.
    QStringList calls(const QString& name) const
    {
        QStringList result;
        for (const QString& call : m_calls) {
            // Compares the whole first section, so "didAbort:5" matches "didAbort" but not "did";
            // a call without a colon is its own name.
            if (call.section(QLatin1Char(':'), 0, 0) == name)
                result << call;
        }
        return result;
    }
    void clear() { m_calls.clear(); }

    static QString code(const std::optional<hostkit::UpdaterError>& error)
    {
        return error ? QString::number(error->code) : QStringLiteral("none");
    }

private:
    QStringList m_calls;
};

// Logs the updater's delegate calls and keeps the outcome of the latest cycle. Being asked for the
// feed URL is answered but not logged.
class RecordingUpdaterDelegate final : public hostkit::UpdaterDelegate {
public:
    explicit RecordingUpdaterDelegate(UpdaterCallLog& log)
        : m_log(log)
    {
    }

    QString feedURLString() override { return feedURL; }
    void didFindValidUpdate(const hostkit::UpdateItem& item) override
    {
        m_log.record(QStringLiteral("didFindValidUpdate:") + item.version);
    }
    void didNotFindUpdate(const std::optional<hostkit::UpdaterError>& error) override
    {
        m_log.record(QStringLiteral("didNotFindUpdate:") + UpdaterCallLog::code(error));
    }
    void failedToDownloadUpdate(const hostkit::UpdateItem& item, const hostkit::UpdaterError& error) override
    {
        m_log.record(QStringLiteral("failedToDownloadUpdate:%1:%2").arg(item.version).arg(error.code));
    }
    void userDidCancelDownload() override { m_log.record(QStringLiteral("userDidCancelDownload")); }
    void didAbort(const hostkit::UpdaterError& error) override
    {
        m_log.record(QStringLiteral("didAbort:") + QString::number(error.code));
    }
    void didFinishUpdateCycle(hostkit::UpdateCheckKind kind, const std::optional<hostkit::UpdaterError>& error) override
    {
        // The kind is logged as its enum number, so expected strings in tests depend on the order
        // of the enumerators.
        m_log.record(QStringLiteral("didFinishUpdateCycle:%1:%2").arg(int(kind)).arg(UpdaterCallLog::code(error)));
        ++finishedCycles;
        lastError = error;
    }

    /// What the feed request answers (empty: the configured feed).
    QString feedURL;
    // Goes up once per finished cycle, with or without an error, so a test can wait for the next
    // one.
    int finishedCycles = 0;
    // Overwritten by each finished cycle; empty after one that ended without an error.
    std::optional<hostkit::UpdaterError> lastError;

private:
    UpdaterCallLog& m_log;
};

// Logs the calls around the driver's dialogs; flags are written as 1 or 0, as in
// "willHandleShowingUpdate:1:2.0:0" for version 2.0 handled in a check the user did not start.
class RecordingUserDriverDelegate final : public hostkit::UpdateUserDriverDelegate {
public:
    explicit RecordingUserDriverDelegate(UpdaterCallLog& log)
        : m_log(log)
    {
    }

    void willShowModalAlert() override { m_log.record(QStringLiteral("willShowModalAlert")); }
    void didShowModalAlert() override { m_log.record(QStringLiteral("didShowModalAlert")); }
    void willHandleShowingUpdate(bool handle, const hostkit::UpdateItem& item,
                                 const hostkit::UpdateUserState& state) override
    {
        m_log.record(QStringLiteral("willHandleShowingUpdate:%1:%2:%3")
                         .arg(handle ? 1 : 0)
                         .arg(item.version)
                         .arg(state.userInitiated ? 1 : 0));
    }
    void didReceiveUserAttention(const hostkit::UpdateItem& item) override
    {
        m_log.record(QStringLiteral("didReceiveUserAttention:") + item.version);
    }
    void willFinishUpdateSession() override { m_log.record(QStringLiteral("willFinishUpdateSession")); }

private:
    UpdaterCallLog& m_log;
};

/// Dialogs that answer as told: the update found gets `choice`; alerts are
/// acknowledged at once; the download is cancelled once `cancelAfterBytes` arrived.
class ScriptedUserDriver final : public hostkit::UpdateUserDriver {
public:
    explicit ScriptedUserDriver(UpdaterCallLog& log)
        : m_log(log)
    {
    }

    void showUpdateFound(const hostkit::UpdateItem& item, const hostkit::UpdateUserState& state,
                         std::function<void(UpdateChoice)> reply) override
    {
        m_log.record(QStringLiteral("showUpdateFound:%1:%2:%3")
                         .arg(item.version, item.displayVersion)
                         .arg(state.userInitiated ? 1 : 0));
        shownItem = item;
        // Either answers within this call or keeps the reply, so the test can look at the open
        // dialog and answer later through pendingChoice.
        if (answersUpdate)
            reply(choice);
        else
            pendingChoice = std::move(reply);
    }
    void showDownloadStarted(const hostkit::UpdateItem& item, std::function<void()> cancel) override
    {
        m_log.record(QStringLiteral("showDownloadStarted:") + item.version);
        // Kept for showDownloadProgress; a new download replaces the callback of the one before.
        m_cancel = std::move(cancel);
    }
    void showDownloadProgress(qint64 received, qint64 expected) override
    {
        // Progress is kept here and not logged, as the number of reports varies with how the data
        // arrives.
        lastProgress = {received, expected};
        // Emptying m_cancel before the call makes the cancel happen once, even if it leads back
        // here. With cancelAfterBytes at 100, a report of 60 does nothing, 120 cancels, and 180
        // finds no callback left.
        if (cancelAfterBytes >= 0 && received >= cancelAfterBytes && m_cancel)
            std::exchange(m_cancel, nullptr)();
    }
    void showDownloadedAndVerified(const hostkit::UpdateItem& item, const QString& path,
                                   std::function<void()> acknowledgement) override
    {
        m_log.record(QStringLiteral("showDownloadedAndVerified:") + item.version);
        savedPath = path;
        // Acknowledged last, so the log and savedPath are already set for whatever the updater
        // does in response.
        acknowledgement();
    }
    void showUpdateNotFound(std::function<void()> acknowledgement) override
    {
        m_log.record(QStringLiteral("showUpdateNotFound"));
        acknowledgement();
    }
    void showUpdaterError(const hostkit::UpdaterError& error, std::function<void()> acknowledgement) override
    {
        m_log.record(QStringLiteral("showUpdaterError:") + QString::number(error.code));
        acknowledgement();
    }
    void showUpdateInFocus() override { m_log.record(QStringLiteral("showUpdateInFocus")); }
    void dismissUpdateSession() override { m_log.record(QStringLiteral("dismissUpdateSession")); }

    bool answersUpdate = true;
    UpdateChoice choice = UpdateChoice::Later;
    // Set only while answersUpdate is false; the test calls it to give the answer.
    std::function<void(UpdateChoice)> pendingChoice;
    // Negative means no cancelling; 0 cancels at the first progress report.
    qint64 cancelAfterBytes = -1;
    std::optional<hostkit::UpdateItem> shownItem;
    // Stays at -1, -1 until progress is reported, which tells "no report" from a report of 0
    // bytes.
    std::pair<qint64, qint64> lastProgress{-1, -1};
    QString savedPath;

private:
    UpdaterCallLog& m_log;
    std::function<void()> m_cancel;
};

/// Records every path it is asked to reveal; answers `succeeds`. Any thread.
class FakeFileRevealer final : public hostkit::FileRevealer {
public:
    bool reveal(const QString& path, QString* error) override
    {
        const std::lock_guard guard(m_mutex);
        m_paths << path;
        // The error text is written only on failure and only if the caller passed somewhere to put
        // it. The path is recorded in either case.
        if (!succeeds && error)
            *error = QStringLiteral("no file manager");
        return succeeds;
    }
    QStringList paths() const
    {
        const std::lock_guard guard(m_mutex);
        return m_paths;
    }

    bool succeeds = true;

private:
    mutable std::mutex m_mutex;
    QStringList m_paths;
};

} // namespace tovarine::test
