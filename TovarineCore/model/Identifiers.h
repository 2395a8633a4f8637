/*
 * Wraps a UUID in a template whose tag parameter exists only to make each kind of identifier a
 * separate type. Text is the common ground: JSON coding and ordering both go through the
 * upper-case text form, while equality and hashing use the UUID itself. Parsing reports failure as
 * an empty optional, which the JSON reader turns into a decoding error.
 */
#pragma once

#include "foundation/JsonCoding.h"

#include <QHash>
#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace tovarine {

/// A typed UUID identifier. Text form: the 36-character upper-case UUID;
/// JSON form: {"rawValue": "<text form>"}. Reading accepts either case.
template <class Tag> class Identifier final {
public:
    explicit Identifier(const QUuid& rawValue)
        : m_rawValue(rawValue)
    {
    }

    static Identifier random() { return Identifier(QUuid::createUuid()); }

    /// The identifier of a 36-character UUID text, or no value.
    static std::optional<Identifier> fromText(QStringView text)
    {
        // QUuid also parses the 38-character form in braces; the length test keeps that out.
        if (text.size() != 36)
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(text);
        // QUuid::fromString returns the null UUID on failure, so a null result counts as parsed
        // only when the text spells out all zeros.
        if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
            return std::nullopt;
        return Identifier(uuid);
    }

    const QUuid& rawValue() const { return m_rawValue; }
    QString text() const { return m_rawValue.toString(QUuid::WithoutBraces).toUpper(); }

    QJsonObject toJson() const { return QJsonObject{{QStringLiteral("rawValue"), text()}}; }
    static Identifier fromJson(const QJsonValue& value, const QString& key = QStringLiteral("rawValue"))
    {
        // The key passed in only labels errors; the member looked up is always "rawValue".
        const QJsonObject object = json::decodeObject(value, key);
        const QString text = json::requireString(object, QStringLiteral("rawValue"));
        if (auto id = fromText(text))
            return *id;
        throw json::DecodingError(json::DecodingError::Reason::DataCorrupted, key);
    }

    friend bool operator==(const Identifier& a, const Identifier& b) { return a.m_rawValue == b.m_rawValue; }
    // Sorting identifiers gives the same order as sorting their text forms, at the cost of
    // building two strings per comparison.
    friend bool operator<(const Identifier& a, const Identifier& b) { return a.text() < b.text(); }
    friend size_t qHash(const Identifier& id, size_t seed = 0) { return qHash(id.m_rawValue, seed); }

private:
    QUuid m_rawValue;
};

// The tags need no definition, since they are used only as template arguments.
struct ClipIDTag;
struct UserClipCategoryIDTag;
struct GroupedClipItemIDTag;
struct ExpansionShortcutAssignmentIDTag;

using ClipID = Identifier<ClipIDTag>;
using UserClipCategoryID = Identifier<UserClipCategoryIDTag>;
using GroupedClipItemID = Identifier<GroupedClipItemIDTag>;
using ExpansionShortcutAssignmentID = Identifier<ExpansionShortcutAssignmentIDTag>;

} // namespace tovarine

template <class Tag> struct std::hash<tovarine::Identifier<Tag>> {
    size_t operator()(const tovarine::Identifier<Tag>& id) const noexcept { return qHash(id); }
};
