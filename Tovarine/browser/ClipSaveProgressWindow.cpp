/*
 * Shows how far a save has come, as a line of text above a bar. The constructor fixes the total;
 * each later `setFilesDone` call updates bar and text from one clamped count, so the two agree.
 */
#include "browser/ClipSaveProgressWindow.h"

#include "style/TextStyles.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tovarine {

namespace {

constexpr int kWidth = 280;
constexpr int kInset = 14;

} // namespace

// The floor of 1 keeps the bar's range from becoming 0 to 0, which Qt draws as an endless busy
// indicator.
ClipSaveProgressWindow::ClipSaveProgressWindow(int fileCount, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_fileCount(std::max(1, fileCount))
    , m_status(new QLabel(this))
    , m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Saving Clip"));
    // The window comes up without taking the keyboard focus from the user's current one.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(textFont(TextStyle::Callout, std::nullopt, font()));
    layout->addWidget(m_status);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, m_fileCount);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    setFixedWidth(kWidth);
    setFilesDone(0);
}

void ClipSaveProgressWindow::setFilesDone(int count)
{
    // With 3 files, 5 becomes 3 and -1 becomes 0.
    m_filesDone = std::clamp(count, 0, m_fileCount);
    m_bar->setValue(m_filesDone);
    m_status->setText(statusText());
}

QString ClipSaveProgressWindow::statusText() const
{
    if (m_fileCount == 1)
        return QStringLiteral("Saving...");
    return QStringLiteral("%1 of %2 files saved").arg(m_filesDone).arg(m_fileCount);
}

} // namespace tovarine
