#include "services/LocalClipCombineService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace tovarine {

void LocalClipCombineService::waitForPasteSequenceInterval(double seconds)
{
    if (!(seconds > 0))
        return;
    // Whole milliseconds, rounded up, so a wait is never shorter than asked.
    const double milliseconds = std::ceil(seconds * 1000.0);
    const int bounded =
        milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(milliseconds);
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        QThread::msleep(static_cast<unsigned long>(bounded));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(bounded, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tovarine
