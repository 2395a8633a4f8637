#include "browser/ClipSavePresenter.h"

#include "browser/ClipSaveNames.h"
#include "browser/ClipSaveProgressWindow.h"
#include "diagnostics/PrivacyLogger.h"

#include <QDir>
#include <QFileInfo>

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

ClipSavePresenter::ClipSavePresenter(std::shared_ptr<ClipSaveDestinationPresenting> destinationPresenter,
                                     std::shared_ptr<ClipSaveWriting> writer, QObject* parent)
    : QObject(parent)
    , m_destinationPresenter(std::move(destinationPresenter))
    , m_writer(std::move(writer))
{
    m_worker.setMaxThreadCount(1);
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(progressDelay);
    connect(&m_progressDelay, &QTimer::timeout, this, &ClipSavePresenter::onProgressDelayPassed);
}

ClipSavePresenter::~ClipSavePresenter()
{
    // A quit must not wait for a save of gigabytes: the running one stops and removes
    // its partial file, and those not started never start.
    m_worker.clear();
    m_writer->cancel();
    m_worker.waitForDone();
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
    // Posted back to this object: queued calls to it are dropped if it goes first.
    m_worker.start([this, job, fileCount, work = std::move(work), done = std::move(done)] {
        QMetaObject::invokeMethod(
            this, [this, job, fileCount] { onJobStarted(job, fileCount); }, Qt::QueuedConnection);
        std::optional<PrivacySafeError> error;
        try {
            if (work) {
                work([this, job](int filesDone) {
                    QMetaObject::invokeMethod(
                        this, [this, job, filesDone] { onJobProgress(job, filesDone); }, Qt::QueuedConnection);
                });
            }
        } catch (const PrivacySafeError& failure) {
            error = failure;
        } catch (...) {
            error = PrivacySafeError::platformFailed(kWriteData);
        }
        QMetaObject::invokeMethod(
            this, [this, job, error, done] { onJobFinished(job, error, done); }, Qt::QueuedConnection);
    });
}

void ClipSavePresenter::onJobStarted(quint64 job, int fileCount)
{
    m_runningJob = job;
    m_runningFileCount = fileCount;
    m_runningFilesDone = 0;
    if (fileCount > 0)
        m_progressDelay.start();
}

void ClipSavePresenter::onJobProgress(quint64 job, int filesDone)
{
    if (job != m_runningJob)
        return;
    m_runningFilesDone = filesDone;
    if (m_progressWindow)
        m_progressWindow->setFilesDone(filesDone);
}

void ClipSavePresenter::onJobFinished(quint64 job, const std::optional<PrivacySafeError>& error, const Done& done)
{
    if (job == m_runningJob) {
        m_runningJob = 0;
        m_progressDelay.stop();
        m_progressWindow.reset();
    }
    if (done)
        done(error);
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
