#pragma once

#include <QByteArray>

namespace tovarine::test {

/// A certificate and its private key, both PEM.
struct TlsIdentity {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

/// A throwaway certificate authority and a server certificate it signed for
/// 127.0.0.1, made through OpenSSL (P-256 keys, valid for a day).
struct TestCertificateAuthority {
    QByteArray certificatePem;
    TlsIdentity server;

    static TestCertificateAuthority make(const QByteArray& name);
};

/// A throwaway Ed25519 key pair for signing feeds and archives.
class TestSigningKey final {
public:
    TestSigningKey();
    /// Base64 of the raw 32-byte public key.
    QByteArray publicKeyBase64() const { return m_publicKey.toBase64(); }
    /// The raw 64-byte signature of `message`.
    QByteArray sign(const QByteArray& message) const;

private:
    QByteArray m_privateKey;
    QByteArray m_publicKey;
};

} // namespace tovarine::test
