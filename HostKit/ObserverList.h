#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <utility>

namespace tovarine::hostkit {

/// Callbacks kept under tokens, told in the order they were added. An observer
/// may add or remove observers (itself included) while being told: one removed
/// meanwhile is not called, one added meanwhile is first told at the next notice.
template <class... Args> class ObserverList final {
public:
    using Observer = std::function<void(Args...)>;

    /// The token that removes `observer`; never 0.
    quint64 add(Observer observer)
    {
        m_entries.append({++m_lastToken, std::move(observer)});
        return m_lastToken;
    }

    /// Unknown tokens (and 0) are ignored.
    void remove(quint64 token)
    {
        m_entries.removeIf([token](const Entry& entry) { return entry.first == token; });
    }

    void notify(Args... args) const
    {
        const QList<Entry> entries = m_entries;
        for (const auto& [token, observer] : entries) {
            if (contains(token))
                observer(args...);
        }
    }

private:
    using Entry = std::pair<quint64, Observer>;

    bool contains(quint64 token) const
    {
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [token](const Entry& entry) { return entry.first == token; });
    }

    QList<Entry> m_entries;
    quint64 m_lastToken = 0;
};

} // namespace tovarine::hostkit
