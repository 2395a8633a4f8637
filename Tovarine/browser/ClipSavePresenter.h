#pragma once

#include "browser/ClipSavePresenting.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>

namespace tovarine {

class ClipSaveProgressWindow;

/// Saves clips: the destination is asked for on the main thread, then the write or the
/// copies run as one job on a worker thread, jobs one at a time in the order asked.
/// A job still running after `progressDelay` shows a small progress window. `done`
/// runs on the main thread once the job (or the cancelled question) is over; a job
/// that failed then also shows a message window that stays until the user closes it
/// (the studio is hidden while saving): which file could not be saved, and why in the
/// user's words (the folder cannot be written to, the disk is full, the file to copy
/// cannot be read).
///
/// Copies are named "<base>-<k><ext>" after the file's position k, then
/// "<base>-<k>-<n><ext>" from n = 2 while a name is taken; they never replace anything,
/// and a name taken between the check and the copy moves on to the next number. The
/// base is reduced to a name directly inside the chosen folder (see ClipSaveNames.h).
/// Destroying the presenter cancels the running job (its partial file goes, the
/// destination stays as it was) and drops those waiting. It waits at most `quitWait`
/// for the job to stop: a job held where cancelling cannot reach (an open on a hung
/// mount) is left to end on its own thread, which then touches nothing of the presenter.
class ClipSavePresenter final : public QObject, public ClipSavePresenting {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds progressDelay{500};
    static constexpr std::chrono::milliseconds quitWait{500};

    ClipSavePresenter(std::shared_ptr<ClipSaveDestinationPresenting> destinationPresenter,
                      std::shared_ptr<ClipSaveWriting> writer, QObject* parent = nullptr);
    ~ClipSavePresenter() override;

    void save(const ClipSaveItem& item, Done done, Cancelled cancelled = {}) override;
    /// Asks for a file, then writes the data there; "save-write-data" when that fails.
    void saveData(const ClipSaveDataItem& item, Done done, Cancelled cancelled = {});
    /// "save-empty-file-list" before any question; asks for a folder, then copies.
    void saveFiles(const ClipSaveFileItem& item, Done done, Cancelled cancelled = {});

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
    struct Job {
        quint64 id;
        int fileCount;
        Work work;
    };
    struct Link;

    void enqueue(int fileCount, Work work, Done done);
    void startNextJob();
    void onJobProgress(quint64 job, int filesDone);
    /// What the failure window says: which file, then why.
    struct FailureText {
        QString title;
        QString reason;
    };

    void onJobFinished(quint64 job, const std::optional<PrivacySafeError>& error, const FailureText& text);
    void onProgressDelayPassed();
    void showFailure(const FailureText& text);

    std::shared_ptr<ClipSaveDestinationPresenting> m_destinationPresenter;
    std::shared_ptr<ClipSaveWriting> m_writer;
    quint64 m_nextJob = 1;
    std::deque<Job> m_waitingJobs;
    // Kept here, on the main thread, so what a caller's callback holds never goes on a
    // job's thread.
    QHash<quint64, Done> m_doneCalls;
    quint64 m_runningJob = 0;
    int m_runningFileCount = 0;
    int m_runningFilesDone = 0;
    QTimer m_progressDelay;
    std::unique_ptr<ClipSaveProgressWindow> m_progressWindow;
    // Shared with the running job's thread, which may outlive the presenter.
    std::shared_ptr<Link> m_link;
    QPointer<QWidget> m_windowParent;
    QPointer<QMessageBox> m_failureWindow;
};

} // namespace tovarine
