#pragma once

#include "model/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// SHA-256, HKDF-SHA256, ChaCha20-Poly1305 and secure random bytes. Every failure
// throws `PlatformError` in the domain `crypto::errorDomain` with one of the
// codes below; nothing returns short or unauthenticated data.
namespace tovarine::crypto {

inline constexpr qsizetype keyByteCount = 32;
inline constexpr qsizetype nonceByteCount = 12;
inline constexpr qsizetype tagByteCount = 16;
/// What the combined form adds to any plaintext: nonce and tag.
inline constexpr qsizetype sealOverhead = nonceByteCount + tagByteCount;

inline constexpr char errorDomain[] = "TovarineCore.Crypto";

enum class Failure : qint64 {
    InvalidKeySize = 1,
    InvalidNonceSize,
    InvalidTagSize,
    InputTooShort,
    AuthenticationFailed,
    RandomSourceFailed,
    LibraryFailed,
};

QByteArray sha256(QByteArrayView data);

/// HKDF with SHA-256 (RFC 5869); an empty salt means the hash length of zeros.
SecureBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length);

/// `count` bytes from the system's secure generator.
QByteArray randomBytes(qsizetype count);
SecureBytes secureRandomBytes(qsizetype count);

/// ChaCha20-Poly1305 output with its parts apart.
struct SealedBox {
    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray tag;

    /// nonce ‖ ciphertext ‖ tag.
    QByteArray combined() const { return nonce + ciphertext + tag; }
};

/// Seals under a 32-byte key and a 12-byte nonce with optional associated data.
SealedBox seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData = {});
/// Seals under a fresh random nonce.
SealedBox seal(QByteArrayView key, QByteArrayView plaintext);
/// Authenticates and opens; a wrong key or any changed byte is `AuthenticationFailed`.
SecureBytes open(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag,
                 QByteArrayView associatedData = {});

/// The combined form: nonce ‖ ciphertext ‖ tag, plaintext size + 28 bytes.
QByteArray sealCombined(QByteArrayView key, QByteArrayView plaintext);
/// Opens the combined form; fewer than 28 bytes is `InputTooShort`.
SecureBytes openCombined(QByteArrayView key, QByteArrayView combined);
/// The same into plain bytes, for callers that hand the plaintext on; partly opened bytes are
/// wiped on failure.
QByteArray openCombinedBytes(QByteArrayView key, QByteArrayView combined);
/// The same, with the plaintext written over `combined`'s own buffer (copied first when it is
/// shared), so a large value is held once.
QByteArray openCombinedInPlace(QByteArrayView key, QByteArray combined);

} // namespace tovarine::crypto
