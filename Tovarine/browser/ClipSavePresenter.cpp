#include "browser/ClipSavePresenter.h"

#include "browser/ClipSaveNames.h"
#include "browser/ClipSaveProgressWindow.h"
#include "diagnostics/PrivacyLogger.h"

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovarine {

namespace {

const QString kWriteData = QStringLiteral("save-write-data");
const QString kEmptyFileList = QStringLiteral("save-empty-file-list");
const QString kMissingSourceFile = QStringLiteral("save-missing-source-file");
const QString kCopyFile = QStringLiteral("save-copy-file");

/// Past this many taken names the folder is not one to number into.
constexpr int kMaximumNumber = 100000;

/// Copies one source into `folder` (canonical) under the first free candidate name.
void copyInto(ClipSaveWriting& writer, const QString& folder, const QString& source, const QString& base, int position)
{
    const QString suffix = savenames::suffixOf(QFileInfo(source).fileName());
    for (int number = 1; number <= kMaximumNumber; ++number) {
        const QString candidate = QDir(folder).filePath(savenames::candidateName(base, position, number, suffix));
        // A reduced name has no separator, so this holds; checked all the same, since a
        // name that left the folder would write where the user never chose.
        if (QFileInfo(candidate).absolutePath() != folder)
            throw PrivacySafeError::platformFailed(kCopyFile);
        if (writer.exists(candidate))
            continue;
        bool copied = false;
        try {
            copied = writer.copyItem(source, candidate);
        } catch (...) {
            throw PrivacySafeError::platformFailed(kCopyFile);
        }
        if (copied)
            return;
        // Taken since the check: on to the next number.
    }
    throw PrivacySafeError::platformFailed(kCopyFile);
}

} // namespace

/// What the presenter and its job's thread share. The thread reaches the presenter only
/// through `owner`, under the lock, and only to post to it; `owner` is cleared before
/// the presenter goes, and what was already posted is dropped with it.
struct ClipSavePresenter::Link {
    std::mutex mutex;
    std::condition_variable jobEnded;
    ClipSavePresenter* owner = nullptr;
    // Threads not yet ended: one finishing may overlap the next one's start.
    int runningThreads = 0;

    /// Has `call(owner)` run on the main thread, unless the presenter is gone.
    template <typename Call> void post(Call call)
    {
        const std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [owner = owner, call = std::move(call)] { call(owner); }, Qt::QueuedConnection);
    }
};

ClipSavePresenter::ClipSavePresenter(std::shared_ptr<ClipSaveDestinationPresenting> destinationPresenter,
                                     std::shared_ptr<ClipSaveWriting> writer, QObject* parent)
    : QObject(parent)
    , m_destinationPresenter(std::move(destinationPresenter))
    , m_writer(std::move(writer))
    , m_link(std::make_shared<Link>())
{
    m_link->owner = this;
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(progressDelay);
    connect(&m_progressDelay, &QTimer::timeout, this, &ClipSavePresenter::onProgressDelayPassed);
}

ClipSavePresenter::~ClipSavePresenter()
{
    // A quit must not wait for a save of gigabytes: the running one stops and removes
    // its partial file, and those not started never start. Nor may it wait for ever for
    // a job stuck in a call that cancelling cannot interrupt: that one is left behind.
    m_waitingJobs.clear();
    m_writer->cancel();
    std::unique_lock lock(m_link->mutex);
    m_link->jobEnded.wait_for(lock, quitWait, [this] { return m_link->runningThreads == 0; });
    m_link->owner = nullptr;
    delete m_failureWindow;
}

void ClipSavePresenter::save(const ClipSaveItem& item, Done done)
{
    if (const auto* data = std::get_if<ClipSaveDataItem>(&item))
        saveData(*data, std::move(done));
    else
        saveFiles(std::get<ClipSaveFileItem>(item), std::move(done));
}

void ClipSavePresenter::saveData(const ClipSaveDataItem& item, Done done)
{
    const std::optional<QString> path = m_destinationPresenter->chooseSaveURL(item);
    if (!path) {
        enqueue(0, {}, std::move(done));
        return;
    }
    enqueue(
        1,
        [writer = m_writer, data = item.data, path = *path](const std::function<void(int)>& filesDone) {
            try {
                writer->writeData(data, path);
            } catch (...) {
                throw PrivacySafeError::platformFailed(kWriteData);
            }
            filesDone(1);
        },
        std::move(done));
}

void ClipSavePresenter::saveFiles(const ClipSaveFileItem& item, Done done)
{
    if (item.sourceURLs.isEmpty()) {
        enqueue(
            0, [](const std::function<void(int)>&) { throw PrivacySafeError::invalidState(kEmptyFileList); },
            std::move(done));
        return;
    }
    const std::optional<QString> folder = m_destinationPresenter->chooseFolder(item);
    if (!folder) {
        enqueue(0, {}, std::move(done));
        return;
    }
    QStringList sources;
    for (const QUrl& url : item.sourceURLs)
        sources.append(url.isLocalFile() ? url.toLocalFile() : QString());
    enqueue(
        int(sources.size()),
        [writer = m_writer, sources, folder = *folder,
         base = item.defaultBasename](const std::function<void(int)>& filesDone) {
            // Candidates are built in the folder's canonical form, so a folder reached
            // through a link is the folder it leads to.
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            if (canonicalFolder.isEmpty())
                throw PrivacySafeError::platformFailed(kCopyFile);
            for (qsizetype index = 0; index < sources.size(); ++index) {
                const QString& source = sources[index];
                if (source.isEmpty() || !writer->exists(source))
                    throw PrivacySafeError::invalidState(kMissingSourceFile);
                copyInto(*writer, canonicalFolder, source, base, int(index + 1));
                filesDone(int(index + 1));
            }
        },
        std::move(done));
}

QWidget* ClipSavePresenter::progressWindow() const
{
    return m_progressWindow.get();
}

void ClipSavePresenter::setWindowParent(QWidget* parent)
{
    m_windowParent = parent;
}

QMessageBox* ClipSavePresenter::failureWindow() const
{
    return m_failureWindow;
}

void ClipSavePresenter::enqueue(int fileCount, Work work, Done done)
{
    const quint64 job = m_nextJob++;
    m_doneCalls.insert(job, std::move(done));
    m_waitingJobs.push_back({job, fileCount, std::move(work)});
    if (m_runningJob == 0)
        startNextJob();
}

void ClipSavePresenter::startNextJob()
{
    if (m_waitingJobs.empty())
        return;
    Job job = std::move(m_waitingJobs.front());
    m_waitingJobs.pop_front();
    m_runningJob = job.id;
    m_runningFileCount = job.fileCount;
    m_runningFilesDone = 0;
    if (!job.work) {
        // Nothing to write, but `done` still comes later and in its turn.
        QMetaObject::invokeMethod(
            this, [this, id = job.id] { onJobFinished(id, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    if (job.fileCount > 0)
        m_progressDelay.start();
    {
        const std::lock_guard lock(m_link->mutex);
        ++m_link->runningThreads;
    }
    // A thread of its own, not a pool's: a pool is waited for when it goes, and a job
    // may never end.
    std::thread([link = m_link, id = job.id, work = std::move(job.work)] {
        std::optional<PrivacySafeError> error;
        try {
            work([&link, id](int filesDone) {
                link->post([id, filesDone](ClipSavePresenter* owner) { owner->onJobProgress(id, filesDone); });
            });
        } catch (const PrivacySafeError& failure) {
            error = failure;
        } catch (...) {
            error = PrivacySafeError::platformFailed(kWriteData);
        }
        link->post([id, error](ClipSavePresenter* owner) { owner->onJobFinished(id, error); });
        const std::lock_guard lock(link->mutex);
        --link->runningThreads;
        link->jobEnded.notify_all();
    }).detach();
}

void ClipSavePresenter::onJobProgress(quint64 job, int filesDone)
{
    if (job != m_runningJob)
        return;
    m_runningFilesDone = filesDone;
    if (m_progressWindow)
        m_progressWindow->setFilesDone(filesDone);
}

void ClipSavePresenter::onJobFinished(quint64 job, const std::optional<PrivacySafeError>& error)
{
    if (job == m_runningJob) {
        m_runningJob = 0;
        m_progressDelay.stop();
        m_progressWindow.reset();
    }
    const Done done = m_doneCalls.take(job);
    if (done)
        done(error);
    if (m_runningJob == 0)
        startNextJob();
    if (error)
        showFailure(*error);
}

void ClipSavePresenter::onProgressDelayPassed()
{
    if (m_runningJob == 0 || m_progressWindow)
        return;
    m_progressWindow = std::make_unique<ClipSaveProgressWindow>(m_runningFileCount);
    m_progressWindow->setFilesDone(m_runningFilesDone);
    m_progressWindow->show();
}

void ClipSavePresenter::showFailure(const PrivacySafeError& error)
{
    // The same sentence the studio's message gives, where the user is: the studio was
    // hidden for the save, and its message is cleared when it opens next.
    const QString detail = PrivacyLogger::safeDiagnosticDescription(error);
    if (!m_failureWindow) {
        m_failureWindow = new QMessageBox(m_windowParent);
        m_failureWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_failureWindow->setObjectName(QStringLiteral("clipSaveFailure"));
        m_failureWindow->setWindowModality(Qt::NonModal);
        m_failureWindow->setIcon(QMessageBox::Warning);
        m_failureWindow->setWindowTitle(QStringLiteral("Save Failed"));
        m_failureWindow->setText(QStringLiteral("The clip could not be saved."));
        m_failureWindow->setStandardButtons(QMessageBox::Ok);
    }
    m_failureWindow->setInformativeText(detail);
    m_failureWindow->show();
    m_failureWindow->raise();
    m_failureWindow->activateWindow();
}

} // namespace tovarine
