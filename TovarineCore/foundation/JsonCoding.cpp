/*
 * Converts between JSON and the program's value types, refusing input of the wrong shape instead
 * of substituting defaults. Bytes are first parsed into an object or array; members are then
 * fetched with require or optional and passed to the decoder for their type. Failures found here
 * are thrown as DecodingError, whose reason separates missing members, wrong types and invalid
 * values. The encoders produce the forms the matching decoders accept, so dates, bytes and
 * identifiers must be changed on both sides together.
 */
#include "foundation/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace tovarine::json {

DecodingError::DecodingError(Reason reason, QString key)
    : m_reason(reason)
    , m_key(std::move(key))
{
}

QString DecodingError::localizedDescription() const
{
    switch (m_reason) {
    case Reason::KeyNotFound:
        return QStringLiteral("The JSON member \"%1\" is missing.").arg(m_key);
    case Reason::TypeMismatch:
        return QStringLiteral("The JSON member \"%1\" has the wrong type.").arg(m_key);
    case Reason::DataCorrupted:
        break;
    }
    // DataCorrupted leaves the switch to arrive here, as would a value outside the enumeration.
    return QStringLiteral("The JSON member \"%1\" holds an invalid value.").arg(m_key);
}

namespace {

QJsonDocument parseDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Malformed text belongs to no member, so the key is left empty.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Reason::DataCorrupted, QString());
    return document;
}

} // namespace

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    // Well-formed JSON with another top-level kind, such as an array, is a type mismatch, not
    // corrupt data.
    if (!document.isObject())
        throw DecodingError(DecodingError::Reason::TypeMismatch, QString());
    return document.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    if (!document.isArray())
        throw DecodingError(DecodingError::Reason::TypeMismatch, QString());
    return document.array();
}

QByteArray serialize(const QJsonObject& object)
{
    // Compact output has no added white space, and QJsonObject keeps its keys sorted, so insertion
    // order does not affect the bytes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray serialize(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonValue encodeDate(Date date)
{
    // Dates are written as seconds since 2001, not 1970: a date 978307260 seconds after 1970 is
    // stored as 60. decodeDate adds the offset back.
    return QJsonValue(date.secondsSinceReferenceDate());
}

QJsonValue encodeBytes(const QByteArray& bytes)
{
    return QJsonValue(QString::fromLatin1(bytes.toBase64()));
}

QJsonValue encodeUuid(const QUuid& uuid)
{
    // Qt writes the hexadecimal digits in lower case; the stored form is upper case, without
    // braces.
    return QJsonValue(uuid.toString(QUuid::WithoutBraces).toUpper());
}

QString decodeString(const QJsonValue& value, const QString& key)
{
    // The check must come first, since toString() quietly returns a null string for other types.
    // The decoders below test the type for the same reason.
    if (!value.isString())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    return value.toString();
}

bool decodeBool(const QJsonValue& value, const QString& key)
{
    // Only true and false pass; the numbers 0 and 1 are refused.
    if (!value.isBool())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    return value.toBool();
}

double decodeDouble(const QJsonValue& value, const QString& key)
{
    if (!value.isDouble())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    return value.toDouble();
}

qint64 decodeInteger(const QJsonValue& value, const QString& key, qint64 min, qint64 max)
{
    if (!value.isDouble())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    const QVariant variant = value.toVariant();
    // Integers that Qt holds as 64-bit values are taken directly. Through a double,
    // 9007199254740993 would turn into 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong) {
        const qint64 integer = variant.toLongLong();
        // The type is right but the value does not fit, so the reason is DataCorrupted: with a max
        // of 255, 300 is refused here.
        if (integer < min || integer > max)
            throw DecodingError(DecodingError::Reason::DataCorrupted, key);
        return integer;
    }
    const double number = value.toDouble();
    // A fractional number or one beyond the type's range is not an integer of that type. The
    // 64-bit bounds are checked as doubles first: the largest qint64 rounds up to 2^63 as a double,
    // and converting 2^63 back would be undefined.
    constexpr double twoTo63 = 9223372036854775808.0;
    // 2.5 fails because truncation gives 2, while a whole number held as a double, such as 3.0,
    // passes and becomes 3. NaN and infinities are refused before the cast.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -twoTo63 || number >= twoTo63)
        throw DecodingError(DecodingError::Reason::DataCorrupted, key);
    const auto integer = static_cast<qint64>(number);
    // The cast only proved that the number fits 64 bits; the caller's narrower bounds still apply.
    if (integer < min || integer > max)
        throw DecodingError(DecodingError::Reason::DataCorrupted, key);
    return integer;
}

Date decodeDate(const QJsonValue& value, const QString& key)
{
    return Date::fromSecondsSinceReferenceDate(decodeDouble(value, key));
}

QByteArray decodeBytes(const QJsonValue& value, const QString& key)
{
    const QString text = decodeString(value, key);
    const QByteArray encoded = text.toLatin1();
    // "QUI=" decodes to the two bytes of "AB". "QUJ=" differs only in unused trailing bits and is
    // refused, since those bytes encode back to "QUI=". Empty text gives empty bytes.
    auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Only canonical RFC 4648 text, which is exactly what encoding its bytes gives back: the
    // standard alphabet, "=" padding to a multiple of four, no white space, no stray bits.
    if (!result || result.decoded.toBase64() != encoded)
        throw DecodingError(DecodingError::Reason::DataCorrupted, key);
    return result.decoded;
}

QUuid decodeUuid(const QJsonValue& value, const QString& key)
{
    const QString text = decodeString(value, key);
    const QUuid uuid = QUuid::fromString(text);
    // A failed parse returns the null UUID, so null is accepted only when the text really spells
    // it out. The length test refuses the 38-character form with braces, which Qt would also
    // parse.
    if (text.size() != 36 || (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")))
        throw DecodingError(DecodingError::Reason::DataCorrupted, key);
    return uuid;
}

QJsonObject decodeObject(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    return value.toObject();
}

QJsonArray decodeArray(const QJsonValue& value, const QString& key)
{
    if (!value.isArray())
        throw DecodingError(DecodingError::Reason::TypeMismatch, key);
    return value.toArray();
}

QJsonValue require(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // A missing member reads as undefined; an explicit null is treated the same way, so both are
    // reported as KeyNotFound.
    if (value.isUndefined() || value.isNull())
        throw DecodingError(DecodingError::Reason::KeyNotFound, key);
    return value;
}

std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Uses the same test for absence as require, but reports it as an empty result instead of
    // throwing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    // An empty value writes no member at all, not a null, and leaves any member already under that
    // key untouched. The overloads below follow the same rule.
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
{
    // Stored as a 64-bit integer rather than a double, so large values keep their exact digits.
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<Date>& value)
{
    // Goes through encodeDate so the member has the 2001-based form optionalDate expects.
    if (value)
        object.insert(key, encodeDate(*value));
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QByteArray>& value)
{
    if (value)
        object.insert(key, encodeBytes(*value));
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    return decodeOptional<QString>(object, key, decodeString);
}

std::optional<double> optionalDouble(const QJsonObject& object, const QString& key)
{
    return decodeOptional<double>(object, key, decodeDouble);
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key)
{
    // decodeInteger also takes bounds, so the lambda reduces it to two arguments and leaves them
    // at their defaults.
    return decodeOptional<qint64>(object, key,
                                  [](const QJsonValue& value, const QString& k) { return decodeInteger(value, k); });
}

std::optional<Date> optionalDate(const QJsonObject& object, const QString& key)
{
    return decodeOptional<Date>(object, key, decodeDate);
}

std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key)
{
    return decodeOptional<QByteArray>(object, key, decodeBytes);
}

} // namespace tovarine::json
