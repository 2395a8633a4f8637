#pragma once

#include "HostKit/SoftwareUpdate.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QLabel;

class QProgressBar;
class QPushButton;

namespace tovarine {

// The updater's windows. Their class names begin with the updater's window prefix
// (see isSoftwareUpdateWindow); alerts are plain message boxes.

/// A newer build: what it is, its release notes, Download and Later. Closing it by
/// its window is Later.
class UpdaterUpdateFoundDialog final : public QDialog {
    Q_OBJECT

public:
    UpdaterUpdateFoundDialog(const hostkit::UpdateItem& item, const QString& currentVersion, QWidget* parent = nullptr);

    QPushButton& downloadButton() const { return *m_download; }
    QPushButton& laterButton() const { return *m_later; }
    /// Absent when the feed names no release notes.
    QPushButton* releaseNotesButton() const { return m_releaseNotes; }

Q_SIGNALS:
    void downloadRequested();
    void laterRequested();
    void releaseNotesRequested();

protected:
    void done(int result) override;

private:
    QPushButton* m_download = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_releaseNotes = nullptr;
    bool m_answered = false;
};

/// The archive being downloaded, with Cancel. Closing it by its window cancels.
class UpdaterProgressDialog final : public QDialog {
    Q_OBJECT

public:
    explicit UpdaterProgressDialog(const hostkit::UpdateItem& item, QWidget* parent = nullptr);

    void setProgress(qint64 receivedBytes, qint64 expectedBytes);
    QProgressBar& progressBar() const { return *m_bar; }
    QLabel& detailLabel() const { return *m_detail; }
    QPushButton& cancelButton() const { return *m_cancel; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void done(int result) override;

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};

/// The updater's dialogs on screen. One window at a time; every reply is given at
/// most once, and none after the session was dismissed. Main thread only.
class UpdateFeedUserDriver final : public hostkit::UpdateUserDriver {
public:
    /// `currentVersion` is the running build's version as shown; `openURL` opens a
    /// page in the browser.
    UpdateFeedUserDriver(QString currentVersion, std::function<void(const QUrl&)> openURL);
    ~UpdateFeedUserDriver() override;
    UpdateFeedUserDriver(const UpdateFeedUserDriver&) = delete;
    UpdateFeedUserDriver& operator=(const UpdateFeedUserDriver&) = delete;

    void showUpdateFound(const hostkit::UpdateItem& item, const hostkit::UpdateUserState& state,
                         std::function<void(UpdateChoice)> reply) override;
    void showDownloadStarted(const hostkit::UpdateItem& item, std::function<void()> cancel) override;
    void showDownloadProgress(qint64 receivedBytes, qint64 expectedBytes) override;
    void showDownloadedAndVerified(const hostkit::UpdateItem& item, const QString& savedPath,
                                   std::function<void()> acknowledgement) override;
    void showUpdateNotFound(std::function<void()> acknowledgement) override;
    void showUpdaterError(const hostkit::UpdaterError& error, std::function<void()> acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateSession() override;

    /// The window shown now, if any.
    QWidget* currentWindow() const { return m_window; }

private:
    void replace(QWidget* window);
    void showAlert(const QString& title, const QString& text, QMessageBox::Icon icon,
                   std::function<void()> acknowledgement);

    QString m_currentVersion;
    std::function<void(const QUrl&)> m_openURL;
    QPointer<QWidget> m_window;
    QPointer<UpdaterProgressDialog> m_progress;
};

} // namespace tovarine
