#include "browser/ClipSavePresenter.h"

#include "browser/ClipSaveNames.h"
#include "browser/ClipSaveProgressWindow.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tovarine {

namespace {

const QString kWriteData = QStringLiteral("save-write-data");
const QString kEmptyFileList = QStringLiteral("save-empty-file-list");
const QString kMissingSourceFile = QStringLiteral("save-missing-source-file");
const QString kCopyFile = QStringLiteral("save-copy-file");

/// Past this many taken names the folder is not one to number into.
constexpr int kMaximumNumber = 100000;

/// A failed job: the error for the caller, and what the user is told of it.
struct SaveFailure {
    PrivacySafeError error;
    QString title;
    QString reason;
};

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

/// The folder at `path` as the user knows it: its name, the path itself for the root.
QString quotedFolder(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return quoted(name.isEmpty() ? path : name);
}

[[noreturn]] void failFor(PrivacySafeError error, const QString& file, const QString& reason)
{
    throw SaveFailure{std::move(error), QStringLiteral("%1 could not be saved.").arg(quoted(file)), reason};
}

QString systemText(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

QString destinationReason(int code, const QString& folder)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("The folder %1 cannot be written to.").arg(quotedFolder(folder));
    case EROFS:
        return QStringLiteral("The folder %1 is on a disk that is read-only.").arg(quotedFolder(folder));
    case ENOSPC:
        return QStringLiteral("The disk is full.");
    case EDQUOT:
        return QStringLiteral("The disk space allowed to you is used up.");
    case EFBIG:
        return QStringLiteral("The file is too large for the disk.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The folder %1 no longer exists.").arg(quotedFolder(folder));
    case EISDIR:
        return QStringLiteral("A folder of that name is in the way.");
    case ENAMETOOLONG:
        return QStringLiteral("The name is too long for the disk.");
    default:
        return QStringLiteral("The system reported: %1.").arg(systemText(code));
    }
}

QString sourceReason(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The file no longer exists.");
    case EINVAL:
        return QStringLiteral("It is neither a file nor a folder, so it cannot be copied.");
    case EACCES:
    case EPERM:
        return QStringLiteral("The file cannot be read: you are not allowed to read it.");
    default:
        return QStringLiteral("The file cannot be read (%1).").arg(systemText(code));
    }
}

/// Why the writer's call failed, for a file saved into `folder`. Call from a handler.
QString reasonForCurrentFailure(const QString& folder)
{
    const auto isSystemError = [](const std::system_error& failure) {
        return failure.code().category() == std::generic_category() ||
               failure.code().category() == std::system_category();
    };
    try {
        throw;
    } catch (const ClipSaveSourceError& failure) {
        if (isSystemError(failure))
            return sourceReason(failure.code().value());
    } catch (const std::system_error& failure) {
        if (isSystemError(failure))
            return destinationReason(failure.code().value(), folder);
    } catch (...) {
    }
    return QStringLiteral("It could not be written to the folder %1.").arg(quotedFolder(folder));
}

/// Copies one source into `folder` (canonical) under the first free candidate name;
/// `name` and `chosenFolder` are the file and folder as the user knows them.
void copyInto(ClipSaveWriting& writer, const QString& folder, const QString& source, const QString& base, int position,
              const QString& name, const QString& chosenFolder)
{
    const QString suffix = savenames::suffixOf(QFileInfo(source).fileName());
    for (int number = 1; number <= kMaximumNumber; ++number) {
        const QString candidate = QDir(folder).filePath(savenames::candidateName(base, position, number, suffix));
        // A reduced name has no separator, so this holds; checked all the same, since a
        // name that left the folder would write where the user never chose.
        if (QFileInfo(candidate).absolutePath() != folder)
            failFor(PrivacySafeError::platformFailed(kCopyFile), name,
                    QStringLiteral("Its name would leave the folder %1.").arg(quotedFolder(chosenFolder)));
        if (writer.exists(candidate))
            continue;
        bool copied = false;
        try {
            copied = writer.copyItem(source, candidate);
        } catch (...) {
            failFor(PrivacySafeError::platformFailed(kCopyFile), name, reasonForCurrentFailure(chosenFolder));
        }
        if (copied)
            return;
        // Taken since the check: on to the next number.
    }
    failFor(PrivacySafeError::platformFailed(kCopyFile), name,
            QStringLiteral("The folder %1 already holds too many files of that name.").arg(quotedFolder(chosenFolder)));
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

void ClipSavePresenter::save(const ClipSaveItem& item, Done done, Cancelled cancelled)
{
    if (const auto* data = std::get_if<ClipSaveDataItem>(&item))
        saveData(*data, std::move(done), std::move(cancelled));
    else
        saveFiles(std::get<ClipSaveFileItem>(item), std::move(done), std::move(cancelled));
}

void ClipSavePresenter::saveData(const ClipSaveDataItem& item, Done done, Cancelled cancelled)
{
    const std::optional<QString> path = m_destinationPresenter->chooseSaveURL(item);
    if (!path) {
        if (cancelled)
            cancelled();
        enqueue(0, {}, std::move(done));
        return;
    }
    enqueue(
        1,
        [writer = m_writer, data = item.data, path = *path](const std::function<void(int)>& filesDone) {
            try {
                writer->writeData(data, path);
            } catch (...) {
                const QFileInfo chosen(path);
                failFor(PrivacySafeError::platformFailed(kWriteData), chosen.fileName(),
                        reasonForCurrentFailure(chosen.absolutePath()));
            }
            filesDone(1);
        },
        std::move(done));
}

void ClipSavePresenter::saveFiles(const ClipSaveFileItem& item, Done done, Cancelled cancelled)
{
    if (item.sourceURLs.isEmpty()) {
        enqueue(
            0,
            [](const std::function<void(int)>&) {
                throw SaveFailure{PrivacySafeError::invalidState(kEmptyFileList),
                                  QStringLiteral("The clip could not be saved."),
                                  QStringLiteral("It has no files to save.")};
            },
            std::move(done));
        return;
    }
    const std::optional<QString> folder = m_destinationPresenter->chooseFolder(item);
    if (!folder) {
        if (cancelled)
            cancelled();
        enqueue(0, {}, std::move(done));
        return;
    }
    QStringList sources;
    QStringList names;
    for (const QUrl& url : item.sourceURLs) {
        sources.append(url.isLocalFile() ? url.toLocalFile() : QString());
        names.append(url.fileName());
    }
    enqueue(
        int(sources.size()),
        [writer = m_writer, sources, names, folder = *folder,
         base = item.defaultBasename](const std::function<void(int)>& filesDone) {
            // Candidates are built in the folder's canonical form, so a folder reached
            // through a link is the folder it leads to.
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            if (canonicalFolder.isEmpty())
                failFor(PrivacySafeError::platformFailed(kCopyFile), names.constFirst(),
                        QStringLiteral("The folder %1 no longer exists.").arg(quotedFolder(folder)));
            for (qsizetype index = 0; index < sources.size(); ++index) {
                const QString& source = sources[index];
                if (source.isEmpty() || !writer->exists(source))
                    failFor(PrivacySafeError::invalidState(kMissingSourceFile), names[index],
                            QStringLiteral("The file no longer exists."));
                copyInto(*writer, canonicalFolder, source, base, int(index + 1), names[index], folder);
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
            this, [this, id = job.id] { onJobFinished(id, std::nullopt, {}); }, Qt::QueuedConnection);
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
        std::optional<SaveFailure> failure;
        try {
            work([&link, id](int filesDone) {
                link->post([id, filesDone](ClipSavePresenter* owner) { owner->onJobProgress(id, filesDone); });
            });
        } catch (const SaveFailure& failed) {
            failure = failed;
        } catch (...) {
            failure = SaveFailure{PrivacySafeError::platformFailed(kWriteData),
                                  QStringLiteral("The clip could not be saved."),
                                  QStringLiteral("The save stopped before it was done.")};
        }
        link->post([id, failure](ClipSavePresenter* owner) {
            if (failure)
                owner->onJobFinished(id, failure->error, {failure->title, failure->reason});
            else
                owner->onJobFinished(id, std::nullopt, {});
        });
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

void ClipSavePresenter::onJobFinished(quint64 job, const std::optional<PrivacySafeError>& error,
                                      const FailureText& text)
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
        showFailure(text);
}

void ClipSavePresenter::onProgressDelayPassed()
{
    if (m_runningJob == 0 || m_progressWindow)
        return;
    m_progressWindow = std::make_unique<ClipSaveProgressWindow>(m_runningFileCount);
    m_progressWindow->setFilesDone(m_runningFilesDone);
    m_progressWindow->show();
}

void ClipSavePresenter::showFailure(const FailureText& text)
{
    // Told where the user is: the studio was hidden for the save. The file's name and
    // the cause go to this window only, never to the error or a log.
    if (!m_failureWindow) {
        m_failureWindow = new QMessageBox(m_windowParent);
        m_failureWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_failureWindow->setObjectName(QStringLiteral("clipSaveFailure"));
        m_failureWindow->setWindowModality(Qt::NonModal);
        m_failureWindow->setIcon(QMessageBox::Warning);
        m_failureWindow->setWindowTitle(QStringLiteral("Save Failed"));
        m_failureWindow->setStandardButtons(QMessageBox::Ok);
    }
    m_failureWindow->setText(text.title);
    m_failureWindow->setInformativeText(text.reason);
    m_failureWindow->show();
    m_failureWindow->raise();
    m_failureWindow->activateWindow();
}

} // namespace tovarine
