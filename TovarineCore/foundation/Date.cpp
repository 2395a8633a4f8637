/*
 * Converts Date to and from QDateTime and reads the system clock.
 */
#include "foundation/Date.h"

#include <chrono>

namespace tovarine {

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return Date(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(sinceEpoch).count());
}

QDateTime Date::toDateTime() const
{
    // The cast cuts toward zero to whole milliseconds: 1.2345 seconds becomes 1234.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_seconds * 1000.0), Qt::UTC);
}

} // namespace tovarine
