#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// Texts of an enumeration whose cases are 0..N-1 in declaration order, kept in
// one array per text kind (raw value, title, ...) indexed by the case.
namespace tovarine::enumtexts {

template <class E, std::size_t N>
QString text(const std::array<QStringView, N>& texts, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? texts[index].toString() : QString();
}

/// The case whose text equals `text` exactly (case-sensitive), or no value.
template <class E, std::size_t N>
std::optional<E> find(const std::array<QStringView, N>& texts, QStringView text)
{
    for (std::size_t index = 0; index < N; ++index) {
        if (texts[index] == text)
            return static_cast<E>(index);
    }
    return std::nullopt;
}

template <class E, std::size_t N>
QList<E> allCases()
{
    QList<E> cases;
    cases.reserve(static_cast<qsizetype>(N));
    for (std::size_t index = 0; index < N; ++index)
        cases.append(static_cast<E>(index));
    return cases;
}

} // namespace tovarine::enumtexts
