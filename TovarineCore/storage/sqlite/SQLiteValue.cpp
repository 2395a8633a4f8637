/*
 * Converts stored SQLite values to C++ types and reads typed columns out of a fetched row. The
 * named readers pass a conversion to a shared helper, which looks up the column, deals with NULL
 * and turns a failed conversion into an error that names the column. Dates go through the
 * floating-point readers. The untyped accessors return references into the row, so these must not
 * outlive it.
 */
#include "storage/sqlite/SQLiteValue.h"

#include "foundation/Error.h"

#include <sqlite3.h>

#include <cmath>

namespace tovarine {

namespace {

PlatformError mismatch(const QString& what)
{
    return PlatformError(QStringLiteral("SQLite"), SQLITE_MISMATCH, what);
}

} // namespace

qint64 SQLiteValue::toInt64() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return *integer;
    // The bounds are -2^63, which qint64 can hold, and 2^63, which it cannot, hence the strict
    // upper comparison. 3.0 reads as 3 and 3.5 throws. NaN fails the first comparison, and
    // infinity passes it but fails the range.
    if (const auto* real = std::get_if<double>(&m_value)) {
        // Only exact integers, inside the range where the conversion is defined.
        if (std::trunc(*real) == *real && *real >= -9.2233720368547758e18 && *real < 9.2233720368547758e18)
            return static_cast<qint64>(*real);
    }
    throw mismatch(QStringLiteral("value is not an integer"));
}

double SQLiteValue::toDouble() const
{
    if (const auto* real = std::get_if<double>(&m_value))
        return *real;
    // Integers beyond 2^53 in magnitude may be rounded: 2^53 + 1 reads as 2^53.
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return static_cast<double>(*integer);
    throw mismatch(QStringLiteral("value is not a number"));
}

QString SQLiteValue::toText() const
{
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    throw mismatch(QStringLiteral("value is not text"));
}

QByteArray SQLiteValue::toBlob() const
{
    if (const auto* bytes = std::get_if<QByteArray>(&m_value))
        return *bytes;
    throw mismatch(QStringLiteral("value is not a blob"));
}

// The names must be non-null and match the values in number and order, because a position found in
// one list is used directly in the other.
SQLiteRow::SQLiteRow(std::shared_ptr<const QStringList> columns, std::vector<SQLiteValue> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

const SQLiteValue& SQLiteRow::at(int index) const
{
    if (index < 0 || index >= columnCount())
        throw PlatformError(QStringLiteral("SQLite"), SQLITE_RANGE, QStringLiteral("column index out of range"));
    return m_values[size_t(index)];
}

const SQLiteValue& SQLiteRow::value(const QString& column) const
{
    // The match is case-sensitive, and when two columns share a name the first one is returned.
    const qsizetype index = m_columns->indexOf(column);
    if (index < 0)
        throw PlatformError(QStringLiteral("SQLite"), SQLITE_RANGE, QStringLiteral("no column ") + column);
    return m_values[size_t(index)];
}

template <class T, class Read> T SQLiteRow::required(const QString& column, Read read) const
{
    const SQLiteValue& v = value(column);
    // Tested apart from the conversion so that the error can tell a NULL from a wrong type.
    if (v.isNull())
        throw mismatch(QStringLiteral("column ") + column + QStringLiteral(" is NULL"));
    try {
        return read(v);
    } catch (const PlatformError&) {
        // The converter's own message does not know the column, so it is replaced by one that
        // does.
        throw mismatch(QStringLiteral("column ") + column + QStringLiteral(" has the wrong type"));
    }
}

// Only NULL gives an empty result; a missing column or a wrong type still throws.
template <class T, class Read> std::optional<T> SQLiteRow::optional(const QString& column, Read read) const
{
    if (value(column).isNull())
        return std::nullopt;
    return required<T>(column, read);
}

QString SQLiteRow::text(const QString& column) const
{
    return required<QString>(column, [](const SQLiteValue& v) { return v.toText(); });
}

std::optional<QString> SQLiteRow::optionalText(const QString& column) const
{
    return optional<QString>(column, [](const SQLiteValue& v) { return v.toText(); });
}

double SQLiteRow::real(const QString& column) const
{
    return required<double>(column, [](const SQLiteValue& v) { return v.toDouble(); });
}

std::optional<double> SQLiteRow::optionalReal(const QString& column) const
{
    return optional<double>(column, [](const SQLiteValue& v) { return v.toDouble(); });
}

qint64 SQLiteRow::integer(const QString& column) const
{
    return required<qint64>(column, [](const SQLiteValue& v) { return v.toInt64(); });
}

std::optional<qint64> SQLiteRow::optionalInteger(const QString& column) const
{
    return optional<qint64>(column, [](const SQLiteValue& v) { return v.toInt64(); });
}

QByteArray SQLiteRow::blob(const QString& column) const
{
    return required<QByteArray>(column, [](const SQLiteValue& v) { return v.toBlob(); });
}

std::optional<QByteArray> SQLiteRow::optionalBlob(const QString& column) const
{
    return optional<QByteArray>(column, [](const SQLiteValue& v) { return v.toBlob(); });
}

Date SQLiteRow::date(const QString& column) const
{
    // The number reader also accepts integers, so a column holding the integer 86400 reads as one
    // day after the start of 1970.
    return Date::fromSecondsSince1970(real(column));
}

std::optional<Date> SQLiteRow::optionalDate(const QString& column) const
{
    // This tests whether a value is present, not whether it is zero, so 0 seconds still gives the
    // start of 1970.
    if (auto seconds = optionalReal(column))
        return Date::fromSecondsSince1970(*seconds);
    return std::nullopt;
}

} // namespace tovarine
