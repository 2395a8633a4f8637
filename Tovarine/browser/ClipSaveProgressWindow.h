#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tovarine {

/// The small window a long save shows: how many of its files are done.
class ClipSaveProgressWindow final : public QWidget {
    Q_OBJECT

public:
    explicit ClipSaveProgressWindow(int fileCount, QWidget* parent = nullptr);

    void setFilesDone(int count);
    /// "1 of 3 files saved"; "Saving..." for one file.
    QString statusText() const;

private:
    int m_fileCount;
    int m_filesDone = 0;
    QLabel* m_status;
    QProgressBar* m_bar;
};

} // namespace tovarine
