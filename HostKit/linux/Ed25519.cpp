/*
 * Checks Ed25519 signatures through OpenSSL's EVP calls: raw key bytes become a key object, which
 * either shows that the key is usable or feeds a one-shot verification. Owning pointers free the
 * OpenSSL objects on each return path.
 */
#include "HostKit/linux/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace tovarine::hostkit::ed25519 {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestPtr = std::unique_ptr<EVP_MD_CTX, DigestFree>;

KeyPtr publicKeyOf(const QByteArray& key)
{
    if (key.size() != kPublicKeySize)
        return nullptr;
    return KeyPtr(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size())));
}

} // namespace

bool isValidPublicKey(const QByteArray& key)
{
    return publicKeyOf(key) != nullptr;
}

bool verify(const QByteArray& publicKey, const QByteArray& signature, const uchar* data, qint64 size)
{
    // A null data pointer passes only with size 0; a negative size must be refused before the cast
    // to size_t below.
    if (signature.size() != kSignatureSize || size < 0 || (size > 0 && !data))
        return false;
    const KeyPtr key = publicKeyOf(publicKey);
    const DigestPtr context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, so it is checked in one call (no digest name).
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    static const uchar empty = 0;
    // Only 1 means a valid signature; a mismatch and an error both give false. An empty message
    // still gets a non-null address, with length 0.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), size > 0 ? data : &empty, size_t(size)) == 1;
}

} // namespace tovarine::hostkit::ed25519
