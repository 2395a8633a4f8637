/*
 * Hashes, derives keys, draws random bytes and seals data with ChaCha20-Poly1305 through OpenSSL.
 * Sealing and opening share one path: the sizes are checked, a context is loaded with key and
 * nonce, then the associated data and after it the text are fed through. The tag is read after the
 * final call when sealing and set before it when opening. The combined forms use one array laid
 * out as nonce, ciphertext, tag. Opening returns plaintext only once the tag has matched; failures
 * leave as PlatformError with a Failure code.
 */
#include "storage/crypto/Crypto.h"

#include "foundation/Error.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace tovarine::crypto {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// The library's calls take int lengths; larger buffers go through in pieces.
constexpr qsizetype maxChunk = qsizetype(1) << 30;

[[noreturn]] void fail(Failure failure, const QString& description)
{
    throw PlatformError(QString::fromLatin1(errorDomain), static_cast<qint64>(failure), description);
}

// The library's own reason, without any data: its error queue holds only codes and texts.
[[noreturn]] void failLibrary(const char* call)
{
    // Takes the oldest queued error, then drops the rest so they cannot be reported for a later,
    // unrelated failure. With nothing queued the zeroed buffer gives an empty reason.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char reason[256] = {};
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    fail(Failure::LibraryFailed, QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QLatin1String(reason)));
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytes(char* data)
{
    return reinterpret_cast<unsigned char*>(data);
}

void requireKeyAndNonce(QByteArrayView key, QByteArrayView nonce)
{
    // OpenSSL gets bare pointers without lengths for both, so a shorter view would be read past
    // its end.
    if (key.size() != keyByteCount)
        fail(Failure::InvalidKeySize, QStringLiteral("ChaCha20-Poly1305 needs a 32-byte key"));
    if (nonce.size() != nonceByteCount)
        fail(Failure::InvalidNonceSize, QStringLiteral("ChaCha20-Poly1305 needs a 12-byte nonce"));
}

// Fetched once and kept for the process: naming an algorithm at each call makes OpenSSL look
// it up again under a lock (a few microseconds per capture).
const EVP_CIPHER* chaCha20Poly1305()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (!cipher)
        failLibrary("EVP_CIPHER_fetch");
    return cipher;
}

const EVP_MD* sha256Digest()
{
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!digest)
        failLibrary("EVP_MD_fetch");
    return digest;
}

CipherContext startCipher(bool encrypting, QByteArrayView key, QByteArrayView nonce)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        failLibrary("EVP_CIPHER_CTX_new");
    // Set up in two steps: this call chooses only the cipher, because the nonce length has to be
    // set before the nonce itself is loaded.
    if (EVP_CipherInit_ex(context.get(), chaCha20Poly1305(), nullptr, nullptr, nullptr, encrypting ? 1 : 0) != 1)
        failLibrary("EVP_CipherInit_ex");
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, int(nonceByteCount), nullptr) != 1)
        failLibrary("EVP_CTRL_AEAD_SET_IVLEN");
    // The null cipher keeps the one chosen above; only key and nonce are added.
    if (EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypting ? 1 : 0) != 1)
        failLibrary("EVP_CipherInit_ex");
    return context;
}

// Runs `input` through the cipher into `output` (same size); associated data when `output` is null.
void update(EVP_CIPHER_CTX* context, QByteArrayView input, char* output)
{
    // Empty input makes no library call at all. An input of 2.5 GiB goes through as pieces of 1
    // GiB, 1 GiB and 0.5 GiB, each of which fits an int.
    for (qsizetype offset = 0; offset < input.size(); offset += maxChunk) {
        const int chunk = int(std::min(maxChunk, input.size() - offset));
        int written = 0;
        // This is a stream cipher, so each piece must yield as many bytes as it took in.
        // Associated data yields no output, so its count is not compared.
        if (EVP_CipherUpdate(context, output ? bytes(output + offset) : nullptr, &written, bytes(input) + offset,
                             chunk) != 1 ||
            (output && written != chunk))
            failLibrary("EVP_CipherUpdate");
    }
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), bytes(digest.data()), &length, sha256Digest(),
                   nullptr) != 1)
        failLibrary("EVP_Digest");
    // The buffer has room for the library's largest digest; SHA-256 fills 32 bytes and the rest is
    // cut off.
    digest.truncate(length);
    return digest;
}

// One output block is 32 bytes and HKDF allows at most 255 of them, so a length above 8160 bytes
// makes the derivation fail.
SecureBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    if (!kdf)
        failLibrary("EVP_KDF_fetch");
    std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context)
        failLibrary("EVP_KDF_CTX_new");

    // The library takes non-const pointers but only reads them.
    char digest[] = "SHA256";
    // Room for digest, key, salt, info and the end marker. The running count closes the gap when
    // salt or info is left out; a new parameter needs a larger array.
    OSSL_PARAM params[5];
    size_t count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(inputKeyMaterial.data()),
                                                        static_cast<size_t>(inputKeyMaterial.size()));
    // An absent salt and an empty one are the same by RFC 5869; the library wants it left out.
    if (!salt.isEmpty())
        params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()),
                                                            static_cast<size_t>(salt.size()));
    if (!info.isEmpty())
        params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                                            static_cast<size_t>(info.size()));
    params[count] = OSSL_PARAM_construct_end();

    SecureBytes output(length);
    if (EVP_KDF_derive(context.get(), bytes(output.data()), static_cast<size_t>(length), params) != 1)
        failLibrary("EVP_KDF_derive");
    return output;
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray output(count, '\0');
    for (qsizetype offset = 0; offset < count; offset += maxChunk) {
        const int chunk = int(std::min(maxChunk, count - offset));
        if (RAND_bytes(bytes(output.data()) + offset, chunk) != 1) {
            // Earlier pieces may already hold random bytes, so they are wiped before the throw.
            // The error queue is cleared here because this path does not go through failLibrary.
            wipe(output);
            ERR_clear_error();
            fail(Failure::RandomSourceFailed, QStringLiteral("The secure random generator failed"));
        }
    }
    return output;
}

SecureBytes secureRandomBytes(qsizetype count)
{
    QByteArray plain = randomBytes(count);
    SecureBytes result(plain);
    // The ordinary array is only a stopover, wiped so that the secret does not linger there.
    wipe(plain);
    return result;
}

SealedBox seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData)
{
    requireKeyAndNonce(key, nonce);
    CipherContext context = startCipher(true, key, nonce);
    // Associated data has to go in before the first byte of text, and in the same order when
    // opening, or the tags differ.
    update(context.get(), associatedData, nullptr);

    SealedBox box{nonce.toByteArray(), QByteArray(plaintext.size(), '\0'), QByteArray(tagByteCount, '\0')};
    update(context.get(), plaintext, box.ciphertext.data());
    int written = 0;
    // The final call completes the tag and so must come before the tag is read. It has no text
    // left to write, hence the null output.
    if (EVP_CipherFinal_ex(context.get(), nullptr, &written) != 1)
        failLibrary("EVP_CipherFinal_ex");
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, int(tagByteCount), box.tag.data()) != 1)
        failLibrary("EVP_CTRL_AEAD_GET_TAG");
    return box;
}

// Draws a new random nonce at each call, since a nonce must not repeat under one key. Sealing the
// same text twice therefore gives different bytes.
SealedBox seal(QByteArrayView key, QByteArrayView plaintext)
{
    return seal(key, randomBytes(nonceByteCount), plaintext);
}

namespace {

// Opens `ciphertext` into `output` (same size; `output` may be the ciphertext itself).
// False when the tag does not match, with `output` holding unauthenticated bytes.
bool openInto(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag,
              QByteArrayView associatedData, char* output)
{
    // Wrong sizes and library failures throw; the false result is kept for a tag that does not
    // match.
    requireKeyAndNonce(key, nonce);
    if (tag.size() != tagByteCount)
        fail(Failure::InvalidTagSize, QStringLiteral("ChaCha20-Poly1305 needs a 16-byte tag"));
    CipherContext context = startCipher(false, key, nonce);
    update(context.get(), associatedData, nullptr);
    update(context.get(), ciphertext, output);
    // The library takes the expected tag through a non-const pointer but only reads it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, int(tagByteCount), const_cast<char*>(tag.data())) !=
        1)
        failLibrary("EVP_CTRL_AEAD_SET_TAG");
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), nullptr, &written) != 1) {
        // A mismatch is an expected outcome, so its queue entry is removed; otherwise the next
        // failLibrary would report it as its own reason.
        ERR_clear_error();
        return false;
    }
    return true;
}

[[noreturn]] void failAuthentication()
{
    fail(Failure::AuthenticationFailed, QStringLiteral("ChaCha20-Poly1305 authentication failed"));
}

void requireCombinedSize(QByteArrayView combined)
{
    // The 28 bytes are a 12-byte nonce and a 16-byte tag. A value of exactly that size is valid
    // and holds an empty plaintext; a shorter one would break the slicing in the callers.
    if (combined.size() < sealOverhead)
        fail(Failure::InputTooShort, QStringLiteral("A sealed value has at least 28 bytes"));
}

} // namespace

SecureBytes open(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag,
                 QByteArrayView associatedData)
{
    SecureBytes plaintext(ciphertext.size());
    if (!openInto(key, nonce, ciphertext, tag, associatedData, plaintext.data())) {
        // The buffer already holds decrypted but unverified bytes, so it is emptied before the
        // error leaves.
        plaintext.clear();
        failAuthentication();
    }
    return plaintext;
}

QByteArray sealCombined(QByteArrayView key, QByteArrayView plaintext)
{
    return seal(key, plaintext).combined();
}

SecureBytes openCombined(QByteArrayView key, QByteArrayView combined)
{
    requireCombinedSize(combined);
    // For 40 combined bytes the nonce is bytes 0 to 11, the ciphertext 12 to 23 and the tag 24 to
    // 39.
    return open(key, combined.first(nonceByteCount), combined.sliced(nonceByteCount, combined.size() - sealOverhead),
                combined.last(tagByteCount));
}

QByteArray openCombinedBytes(QByteArrayView key, QByteArrayView combined)
{
    requireCombinedSize(combined);
    // Left uninitialized because a successful open overwrites the full length.
    QByteArray plaintext(combined.size() - sealOverhead, Qt::Uninitialized);
    if (!openInto(key, combined.first(nonceByteCount), combined.sliced(nonceByteCount, plaintext.size()),
                  combined.last(tagByteCount), {}, plaintext.data())) {
        wipe(plaintext);
        failAuthentication();
    }
    return plaintext;
}

// Decrypts inside the given array instead of a second buffer. A caller that moves its array in
// avoids a copy of the data.
QByteArray openCombinedInPlace(QByteArrayView key, QByteArray combined)
{
    requireCombinedSize(combined);
    const qsizetype plaintextSize = combined.size() - sealOverhead;
    // The non-const access detaches an array that is still shared, so another holder keeps its
    // sealed bytes. The pointer stays valid only while the array is not resized.
    char* sealed = combined.data();
    // The plaintext takes the ciphertext's place; the nonce before it and the tag after it stay as they are.
    if (!openInto(key, {sealed, nonceByteCount}, {sealed + nonceByteCount, plaintextSize},
                  {sealed + nonceByteCount + plaintextSize, tagByteCount}, {}, sealed + nonceByteCount)) {
        wipe(combined);
        failAuthentication();
    }
    // The tag goes first, while offsets still count from the nonce: 40 bytes are cut to 24, and
    // removing the nonce leaves the 12 of plaintext.
    combined.truncate(nonceByteCount + plaintextSize);
    // Dropping leading bytes moves the array's start, not its bytes.
    combined.remove(0, nonceByteCount);
    return combined;
}

} // namespace tovarine::crypto
