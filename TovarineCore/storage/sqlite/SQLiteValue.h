#pragma once

#include "foundation/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tovarine {

/// One value as SQLite stores it: NULL, a 64-bit integer, a double, UTF-8 text or bytes.
/// Every value a statement uses reaches SQLite as a bound argument of this type.
/// Doubles (and dates, as seconds since 1970) are bound and read as doubles, exactly.
class SQLiteValue final {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SQLiteValue() = default;
    SQLiteValue(std::nullptr_t) {}
    SQLiteValue(bool value)
        : m_value(qint64(value ? 1 : 0))
    {
    }
    SQLiteValue(int value)
        : m_value(qint64(value))
    {
    }
    SQLiteValue(qint64 value)
        : m_value(value)
    {
    }
    SQLiteValue(double value)
        : m_value(value)
    {
    }
    SQLiteValue(Date date)
        : m_value(date.secondsSince1970())
    {
    }
    SQLiteValue(QString text)
        : m_value(std::move(text))
    {
    }
    SQLiteValue(QByteArray bytes)
        : m_value(std::move(bytes))
    {
    }
    /// A C string would silently become a bool; pass a QString instead.
    SQLiteValue(const char*) = delete;
    template <class T> SQLiteValue(const std::optional<T>& value)
    {
        if (value)
            *this = SQLiteValue(*value);
    }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Strict readers: a value of another storage class throws `PlatformError`
    // (an integer reads as a double; an integral double reads as an integer).
    qint64 toInt64() const;
    double toDouble() const;
    QString toText() const;
    QByteArray toBlob() const;

    friend bool operator==(const SQLiteValue&, const SQLiteValue&) = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

using SQLiteArguments = std::vector<SQLiteValue>;

/// One fetched row. Columns are found by name; a missing column or a value of the
/// wrong storage class throws `PlatformError` naming the column (never its value).
class SQLiteRow final {
public:
    SQLiteRow(std::shared_ptr<const QStringList> columns, std::vector<SQLiteValue> values);

    int columnCount() const { return int(m_values.size()); }
    const QStringList& columnNames() const { return *m_columns; }
    const SQLiteValue& at(int index) const;
    const SQLiteValue& value(const QString& column) const;

    QString text(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;
    double real(const QString& column) const;
    std::optional<double> optionalReal(const QString& column) const;
    qint64 integer(const QString& column) const;
    std::optional<qint64> optionalInteger(const QString& column) const;
    QByteArray blob(const QString& column) const;
    std::optional<QByteArray> optionalBlob(const QString& column) const;
    Date date(const QString& column) const;
    std::optional<Date> optionalDate(const QString& column) const;

private:
    template <class T, class Read> T required(const QString& column, Read read) const;
    template <class T, class Read> std::optional<T> optional(const QString& column, Read read) const;

    std::shared_ptr<const QStringList> m_columns;
    std::vector<SQLiteValue> m_values;
};

} // namespace tovarine
