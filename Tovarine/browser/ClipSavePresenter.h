#pragma once

#include "browser/ClipSavePresenting.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tovarine {

class ClipSaveProgressWindow;

/// Saves clips: the destination is asked for on the main thread, then the write or the
/// copies run as one job on a worker thread, jobs one at a time in the order asked.
/// A job still running after `progressDelay` shows a small progress window. `done`
/// runs on the main thread once the job (or the cancelled question) is over; a job
/// that failed then also shows a message window that stays until the user closes it,
/// since the studio, where the caller reports the failure, is hidden while saving.
///
/// Copies are named "<base>-<k><ext>" after the file's position k, then
/// "<base>-<k>-<n><ext>" from n = 2 while a name is taken; they never replace anything,
/// and a name taken between the check and the copy moves on to the next number. The
/// base is reduced to a name directly inside the chosen folder (see ClipSaveNames.h).
/// Destroying the presenter cancels the running job (its partial file goes, the
/// destination stays as it was) and drops those waiting.
class ClipSavePresenter final : public QObject, public ClipSavePresenting {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds progressDelay{500};

    ClipSavePresenter(std::shared_ptr<ClipSaveDestinationPresenting> destinationPresenter,
                      std::shared_ptr<ClipSaveWriting> writer, QObject* parent = nullptr);
    ~ClipSavePresenter() override;

    void save(const ClipSaveItem& item, Done done) override;
    /// Asks for a file, then writes the data there; "save-write-data" when that fails.
    void saveData(const ClipSaveDataItem& item, Done done);
    /// "save-empty-file-list" before any question; asks for a folder, then copies.
    void saveFiles(const ClipSaveFileItem& item, Done done);

    /// The progress window of the running job once it has run past `progressDelay`.
    QWidget* progressWindow() const;
    /// The window the failure messages belong to (the studio panel, so that its rules
    /// for its own windows apply to them, also while it is hidden); none: they stand
    /// alone. Held weakly.
    void setWindowParent(QWidget* parent);
    /// The message window of the last failed save while it is open.
    QMessageBox* failureWindow() const;

private:
    using Work = std::function<void(const std::function<void(int)>& filesDone)>;

    void enqueue(int fileCount, Work work, Done done);
    void onJobStarted(quint64 job, int fileCount);
    void onJobProgress(quint64 job, int filesDone);
    void onJobFinished(quint64 job, const std::optional<PrivacySafeError>& error, const Done& done);
    void onProgressDelayPassed();
    void showFailure(const PrivacySafeError& error);

    std::shared_ptr<ClipSaveDestinationPresenting> m_destinationPresenter;
    std::shared_ptr<ClipSaveWriting> m_writer;
    quint64 m_nextJob = 1;
    quint64 m_runningJob = 0;
    int m_runningFileCount = 0;
    int m_runningFilesDone = 0;
    QTimer m_progressDelay;
    std::unique_ptr<ClipSaveProgressWindow> m_progressWindow;
    QPointer<QWidget> m_windowParent;
    QPointer<QMessageBox> m_failureWindow;
    // Last: destroyed first, it waits for the running job before anything it uses goes.
    QThreadPool m_worker;
};

} // namespace tovarine
