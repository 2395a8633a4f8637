#pragma once

// Ed25519 signature checks over OpenSSL, for the Linux implementations only.

#include <QByteArray>

namespace tovarine::hostkit::ed25519 {

inline constexpr int kPublicKeySize = 32;
inline constexpr int kSignatureSize = 64;

/// True when `key` is a raw 32-byte public key OpenSSL accepts.
bool isValidPublicKey(const QByteArray& key);

/// True only when `signature` is a valid signature of the `size` bytes at `data`
/// under `publicKey`; every malformed input is false.
bool verify(const QByteArray& publicKey, const QByteArray& signature, const uchar* data, qint64 size);

} // namespace tovarine::hostkit::ed25519
