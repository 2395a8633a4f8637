#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace tovarine {

/// One case of an enumeration and its persisted text.
template <class E> struct RawValueEntry {
    E value;
    const char* text;
};

/// The text of `value` in `table`; every case must be listed.
template <class E, std::size_t N> QString rawValueIn(const RawValueEntry<E> (&table)[N], E value)
{
    for (const auto& entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

/// The case whose text equals `text` exactly (case-sensitive), or no value.
template <class E, std::size_t N> std::optional<E> fromRawValueIn(const RawValueEntry<E> (&table)[N], QStringView text)
{
    for (const auto& entry : table) {
        if (text == QLatin1String(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

/// Every case of `table`, in table order.
template <class E, std::size_t N> QList<E> casesIn(const RawValueEntry<E> (&table)[N])
{
    QList<E> cases;
    cases.reserve(static_cast<qsizetype>(N));
    for (const auto& entry : table)
        cases.append(entry.value);
    return cases;
}

} // namespace tovarine
