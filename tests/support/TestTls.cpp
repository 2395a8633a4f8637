/*
 * Makes short-lived keys, certificates and signatures for tests through OpenSSL and hands them out
 * as plain bytes. The certificate path runs from newKey to newCertificate, which adds extensions
 * and signs, and then to PEM through an in-memory BIO. The authority has to exist first, because
 * the server certificate takes its issuer name, key identifier and signature from it. OpenSSL
 * objects are owned by Ptr, so they are freed when require throws midway.
 */
#include "support/TestTls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tovarine::test {

namespace {

// One deleter serves the OpenSSL types used here: the overload for the pointer's type picks the
// matching free function.
struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
template <class T> using Ptr = std::unique_ptr<T, Free>;

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

Ptr<EVP_PKEY> newKey()
{
    Ptr<EVP_PKEY> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC key");
    return key;
}

// The context names issuer and subject because "hash" and "keyid" are computed from them. The
// subject's public key must therefore be set before "hash" is added, and the issuer must already
// carry its key identifier before "keyid" is.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const Ptr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// A null issuer makes a self-signed authority certificate; otherwise issuer and issuerKey belong
// together, since the name comes from one and the signature from the other.
Ptr<X509> newCertificate(EVP_PKEY* key, const QByteArray& name, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    Ptr<X509> certificate(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    require(certificate && X509_set_version(certificate.get(), 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Begins an hour in the past, so a peer whose clock runs slightly behind still accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.constData()),
                               -1, -1, 0);
    require(X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : subject) == 1, "issuer");
    require(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    X509* signer = issuer ? issuer : certificate.get();
    if (!issuer) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients that connect by address match it against this entry, not against the common
        // name.
        addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all fields and extensions set above. Success
    // is the signature's size, hence > 0 and not == 1.
    require(X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return certificate;
}

QByteArray readAll(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The BIO owns the memory behind data; QByteArray copies it, so the result outlives the BIO.
    return QByteArray(data, int(size));
}

QByteArray pemOf(X509* certificate)
{
    const Ptr<BIO> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    return readAll(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    const Ptr<BIO> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted.
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return readAll(bio.get());
}

} // namespace

TestCertificateAuthority TestCertificateAuthority::make(const QByteArray& name)
{
    const Ptr<EVP_PKEY> authorityKey = newKey();
    const Ptr<X509> authority = newCertificate(authorityKey.get(), name + " CA", nullptr, nullptr, 1);
    const Ptr<EVP_PKEY> serverKey = newKey();
    const Ptr<X509> server = newCertificate(serverKey.get(), "127.0.0.1", authority.get(), authorityKey.get(), 2);
    return {pemOf(authority.get()), {pemOf(server.get()), keyPem(serverKey.get())}};
}

TestSigningKey::TestSigningKey()
{
    const Ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    require(key != nullptr, "Ed25519 key");
    // Goes in as the buffer's capacity and comes back as the bytes written, so it is set again
    // before the second call.
    size_t size = 32;
    m_privateKey.resize(32);
    m_publicKey.resize(32);
    require(EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(m_privateKey.data()), &size) ==
                    1 &&
                size == 32,
            "raw private key");
    size = 32;
    require(EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(m_publicKey.data()), &size) == 1 &&
                size == 32,
            "raw public key");
}

QByteArray TestSigningKey::sign(const QByteArray& message) const
{
    const Ptr<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(m_privateKey.constData()), 32));
    const Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing; it also takes the message in one
    // call, not in pieces.
    require(key && context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1,
            "sign init");
    QByteArray signature(64, '\0');
    size_t size = 64;
    require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1 &&
                size == 64,
            "sign");
    return signature;
}

} // namespace tovarine::test
