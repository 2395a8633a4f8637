#pragma once

#include "foundation/Error.h"
#include "foundation/Date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <limits>
#include <optional>

// The persisted JSON rules shared by every value: dates as seconds since
// 2001-01-01 UTC, bytes as Base64, absent optionals left out, strict decoding
// (a missing or ill-typed member, an unknown enumeration text or an integer
// out of range fails the whole value) unless a value gives its own fallback.
namespace tovarine::json {

/// A decoding failure. Its description names the key, never the value.
class DecodingError final : public Error {
public:
    enum class Reason { KeyNotFound = 0, TypeMismatch, DataCorrupted };

    DecodingError(Reason reason, QString key);

    Reason reason() const { return m_reason; }
    const QString& key() const { return m_key; }

    QString typeName() const override { return QStringLiteral("TovarineCore.JsonDecodingError"); }
    QString domain() const override { return typeName(); }
    qint64 code() const override { return static_cast<qint64>(m_reason); }
    QString localizedDescription() const override;
    QString description() const override { return localizedDescription(); }

private:
    Reason m_reason;
    QString m_key;
};

// Whole documents.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);
QByteArray serialize(const QJsonObject& object);
QByteArray serialize(const QJsonArray& array);

// Encoding of shared shapes.
QJsonValue encodeDate(Date date);
QJsonValue encodeBytes(const QByteArray& bytes);
/// A bare UUID as its 36-character upper-case text (not the identifier object form).
QJsonValue encodeUuid(const QUuid& uuid);

// Decoding of single values; `key` only names the member in the error.
QString decodeString(const QJsonValue& value, const QString& key);
bool decodeBool(const QJsonValue& value, const QString& key);
double decodeDouble(const QJsonValue& value, const QString& key);
qint64 decodeInteger(const QJsonValue& value, const QString& key, qint64 min = std::numeric_limits<qint64>::min(),
                     qint64 max = std::numeric_limits<qint64>::max());
Date decodeDate(const QJsonValue& value, const QString& key);
/// Canonical RFC 4648 Base64 only (standard alphabet, padded, no white space).
QByteArray decodeBytes(const QJsonValue& value, const QString& key);
/// A 36-character UUID text in either case.
QUuid decodeUuid(const QJsonValue& value, const QString& key);
QJsonObject decodeObject(const QJsonValue& value, const QString& key);
QJsonArray decodeArray(const QJsonValue& value, const QString& key);

/// The member `key`; throws KeyNotFound when it is missing or null.
QJsonValue require(const QJsonObject& object, const QString& key);
/// The member `key`, or no value when it is missing or null.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key);

inline QString requireString(const QJsonObject& o, const QString& key)
{
    return decodeString(require(o, key), key);
}
inline bool requireBool(const QJsonObject& o, const QString& key)
{
    return decodeBool(require(o, key), key);
}
inline double requireDouble(const QJsonObject& o, const QString& key)
{
    return decodeDouble(require(o, key), key);
}
inline qint64 requireInteger(const QJsonObject& o, const QString& key, qint64 min = std::numeric_limits<qint64>::min(),
                             qint64 max = std::numeric_limits<qint64>::max())
{
    return decodeInteger(require(o, key), key, min, max);
}
inline Date requireDate(const QJsonObject& o, const QString& key)
{
    return decodeDate(require(o, key), key);
}
inline QByteArray requireBytes(const QJsonObject& o, const QString& key)
{
    return decodeBytes(require(o, key), key);
}
inline QJsonObject requireObject(const QJsonObject& o, const QString& key)
{
    return decodeObject(require(o, key), key);
}
inline QJsonArray requireArray(const QJsonObject& o, const QString& key)
{
    return decodeArray(require(o, key), key);
}

/// Decodes an optional member with `decode`, leaving a missing or null member absent.
template <class T, class Decode>
std::optional<T> decodeOptional(const QJsonObject& object, const QString& key, Decode decode)
{
    if (auto value = optional(object, key))
        return decode(*value, key);
    return std::nullopt;
}

/// An enumeration from its raw text: an unknown text fails the decode.
template <class E>
E decodeEnum(const QJsonValue& value, const QString& key, std::optional<E> (*fromRawValue)(QStringView))
{
    const QString text = decodeString(value, key);
    if (auto result = fromRawValue(text))
        return *result;
    throw DecodingError(DecodingError::Reason::DataCorrupted, key);
}

template <class E>
E requireEnum(const QJsonObject& o, const QString& key, std::optional<E> (*fromRawValue)(QStringView))
{
    return decodeEnum<E>(require(o, key), key, fromRawValue);
}

/// Sets `key` only when the optional holds a value.
template <class T, class Encode>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value, Encode encode)
{
    if (value)
        object.insert(key, encode(*value));
}

// Optional members of the common shapes: written only when present, and read as
// absent when missing or null (a present member of the wrong type still fails).
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<double>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<Date>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QByteArray>& value);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key);
std::optional<Date> optionalDate(const QJsonObject& object, const QString& key);
std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key);

} // namespace tovarine::json
