/*
 * Holds the values needed to describe and unlock a protected store: its identifier, its key, the
 * recovery key a user types, the wrapped key and descriptor kept as JSON, and the outcome of a
 * verification. The two key types check their input on construction and throw an encryption error,
 * so an existing object has passed its check. The JSON readers check form only and throw decoding
 * errors. No encryption or verification takes place here; the code supplies the data for it.
 */
#include "model/ProtectedStore.h"

#include "foundation/PrivacySafeError.h"
#include "model/Identifiers.h"
#include "foundation/JsonCoding.h"
#include "foundation/RawValue.h"
#include "model/TextRules.h"

#include <limits>

namespace tovarine {

namespace {

// A user-perceived character counts as a letter or a number by its base scalar.
bool isLetterOrNumber(const QString& grapheme)
{
    if (grapheme.isEmpty())
        return false;
    // Characters outside the basic plane take two code units, which are joined before the test.
    // Only this first scalar counts, so "E" followed by a combining accent passes as a letter. An
    // unpaired surrogate is tested as it stands and fails.
    const char32_t base = grapheme.at(0).isHighSurrogate() && grapheme.size() > 1
                              ? QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1))
                              : grapheme.at(0).unicode();
    return QChar::isLetter(base) || QChar::isNumber(base);
}

// Used for both directions and for the list of all reasons; the order here is not tied to any
// priority in this code.
const RawValueEntry<LockedStoreReason> reasonTexts[] = {
    {LockedStoreReason::MissingKeychainMaterial, "missingKeychainMaterial"},
    {LockedStoreReason::IncorrectKey, "incorrectKey"},
    {LockedStoreReason::CorruptStore, "corruptStore"},
    {LockedStoreReason::UnsupportedFormat, "unsupportedFormat"},
    {LockedStoreReason::ResetRequired, "resetRequired"},
};

// Reuses Identifier for its text rules, while callers deal in plain QUuid values.
struct StoreIDTag;
using StoreID = Identifier<StoreIDTag>;

const QString algorithmKey = QStringLiteral("algorithm");
const QString saltKey = QStringLiteral("salt");
const QString nonceKey = QStringLiteral("nonce");
const QString ciphertextKey = QStringLiteral("ciphertext");
const QString storeIDKey = QStringLiteral("storeID");
const QString formatVersionKey = QStringLiteral("formatVersion");
const QString verificationNonceKey = QStringLiteral("verificationNonce");
const QString verificationCiphertextKey = QStringLiteral("verificationCiphertext");
const QString recoveryWrappedKeyKey = QStringLiteral("recoveryWrappedKey");

} // namespace

QString protectedStoreIDText(const QUuid& storeID)
{
    return StoreID(storeID).text();
}

std::optional<QUuid> protectedStoreIDFromText(QStringView text)
{
    if (const auto id = StoreID::fromText(text))
        return id->rawValue();
    return std::nullopt;
}

ProtectedStoreKey::ProtectedStoreKey(QByteArrayView data)
    : m_data(data)
{
    // An exact match is required; shorter data is not padded and longer data is not cut.
    if (data.size() != byteCount)
        throw PrivacySafeError::encryptionFailed(QStringLiteral("protected-store-key-size"));
}

ProtectedStoreKey ProtectedStoreKey::generated(const RandomDataSource& source)
{
    QByteArray bytes = source(byteCount);
    try {
        // The constructor throws if the source delivers the wrong number of bytes. The temporary
        // buffer is therefore wiped on both paths, and on success only after the key has been
        // built from it.
        ProtectedStoreKey key(bytes);
        wipe(bytes);
        return key;
    } catch (...) {
        wipe(bytes);
        throw;
    }
}

RecoveryKey::RecoveryKey(const QString& text)
    : m_rawValue(normalize(text))
{
    // The length is measured on the normalized text, so separators do not help to reach the
    // minimum: "ab-cd" counts as four.
    if (text::graphemeCount(m_rawValue) < minimumLength || !isValid(m_rawValue))
        throw PrivacySafeError::encryptionFailed(QStringLiteral("recovery-key-format"));
}

QString RecoveryKey::normalize(const QString& text)
{
    QString result;
    // Upper-casing comes before the split because it can change the length: "ß" becomes "SS".
    // Everything but letters and numbers is dropped, so "abcd-1234" and "ABCD 1234" both give
    // "ABCD1234", and the dashes of groupedDisplayValue() may be typed back.
    for (const QString& grapheme : text::graphemes(text.toUpper())) {
        if (isLetterOrNumber(grapheme))
            result += grapheme;
    }
    return result;
}

bool RecoveryKey::isValid(const QString& text)
{
    // Judges the text as given, without normalizing: a dash or a space makes it invalid, although
    // the constructor would accept the same text and strip it.
    const QStringList graphemes = text::graphemes(text);
    if (graphemes.size() < minimumLength)
        return false;
    for (const QString& grapheme : graphemes) {
        if (!isLetterOrNumber(grapheme))
            return false;
    }
    return true;
}

QString RecoveryKey::groupedDisplayValue() const
{
    const QStringList graphemes = text::graphemes(m_rawValue);
    QStringList groups;
    // The last group may be shorter, as mid() stops at the end of the list: ten graphemes give
    // groups of 4, 4 and 2.
    for (qsizetype start = 0; start < graphemes.size(); start += 4)
        groups.append(graphemes.mid(start, 4).join(QString()));
    return groups.join(QLatin1Char('-'));
}

QJsonObject WrappedProtectedStoreKey::toJson() const
{
    return {{algorithmKey, algorithm},
            {saltKey, json::encodeBytes(salt)},
            {nonceKey, json::encodeBytes(nonce)},
            {ciphertextKey, json::encodeBytes(ciphertext)}};
}

WrappedProtectedStoreKey WrappedProtectedStoreKey::fromJson(const QJsonObject& object)
{
    // The values are filled in by position, and salt, nonce and ciphertext are all read as bytes,
    // so a swapped pair would compile unnoticed.
    return {json::requireString(object, algorithmKey), json::requireBytes(object, saltKey),
            json::requireBytes(object, nonceKey), json::requireBytes(object, ciphertextKey)};
}

QJsonObject ProtectedStoreDescriptor::toJson() const
{
    QJsonObject object{{storeIDKey, protectedStoreIDText(storeID)},
                       {formatVersionKey, formatVersion},
                       {verificationNonceKey, json::encodeBytes(verificationNonce)},
                       {verificationCiphertextKey, json::encodeBytes(verificationCiphertext)}};
    // The recovery key is the one optional member; fromJson reads it with the matching
    // decodeOptional.
    json::putOptional(object, recoveryWrappedKeyKey, recoveryWrappedKey,
                      [](const WrappedProtectedStoreKey& key) { return key.toJson(); });
    return object;
}

ProtectedStoreDescriptor ProtectedStoreDescriptor::fromJson(const QJsonObject& object)
{
    const auto storeID = protectedStoreIDFromText(json::requireString(object, storeIDKey));
    // The member was present as a string but is not a 36-character UUID.
    if (!storeID)
        throw json::DecodingError(json::DecodingError::Reason::DataCorrupted, storeIDKey);
    // The limits make the conversion to int lossless. Any int passes as a format version, so
    // deciding whether it is supported is left to the caller.
    return {*storeID,
            int(json::requireInteger(object, formatVersionKey, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max())),
            json::requireBytes(object, verificationNonceKey), json::requireBytes(object, verificationCiphertextKey),
            json::decodeOptional<WrappedProtectedStoreKey>(
                object, recoveryWrappedKeyKey, [](const QJsonValue& value, const QString& key) {
                    return WrappedProtectedStoreKey::fromJson(json::decodeObject(value, key));
                })};
}

QString rawValue(LockedStoreReason reason)
{
    return rawValueIn(reasonTexts, reason);
}

std::optional<LockedStoreReason> lockedStoreReasonFromRawValue(QStringView text)
{
    return fromRawValueIn(reasonTexts, text);
}

const QList<LockedStoreReason>& allLockedStoreReasons()
{
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const QList<LockedStoreReason> reasons = casesIn(reasonTexts);
    return reasons;
}

ProtectedStoreVerificationStatus ProtectedStoreVerificationStatus::unlocked(const QUuid& storeID, int formatVersion)
{
    // The constructor receives only the case; each factory then sets just the fields that belong
    // to it, here the store's identity and version, and for a locked store the reason.
    ProtectedStoreVerificationStatus status(Case::Unlocked);
    status.m_storeID = storeID;
    status.m_formatVersion = formatVersion;
    return status;
}

ProtectedStoreVerificationStatus ProtectedStoreVerificationStatus::locked(LockedStoreReason reason)
{
    ProtectedStoreVerificationStatus status(Case::Locked);
    status.m_reason = reason;
    return status;
}

ProtectedStoreVerificationStatus ProtectedStoreVerificationStatus::uninitialized()
{
    return ProtectedStoreVerificationStatus(Case::Uninitialized);
}

} // namespace tovarine
