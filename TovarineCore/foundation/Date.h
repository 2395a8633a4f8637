#pragma once

#include <QDateTime>

#include <compare>

namespace tovarine {

/// A point in time as seconds since 1970-01-01 UTC in a double. Stored times stay
/// doubles end to end so values read back from the database compare exactly.
class Date final {
public:
    /// Seconds between 1970-01-01 and 2001-01-01 UTC (the JSON reference date).
    static constexpr double referenceDateOffset = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds); }
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds + referenceDateOffset); }
    static Date fromDateTime(const QDateTime& dateTime);
    static Date now();

    constexpr double secondsSince1970() const { return m_seconds; }
    constexpr double secondsSinceReferenceDate() const { return m_seconds - referenceDateOffset; }
    QDateTime toDateTime() const;
    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }

    friend constexpr bool operator==(Date a, Date b) { return a.m_seconds == b.m_seconds; }
    friend constexpr std::partial_ordering operator<=>(Date a, Date b) { return a.m_seconds <=> b.m_seconds; }

private:
    constexpr explicit Date(double seconds)
        : m_seconds(seconds)
    {
    }
    double m_seconds = 0;
};

} // namespace tovarine
