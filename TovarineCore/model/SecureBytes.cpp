/*
 * Keeps secret bytes in a vector it owns and overwrites them before their storage is given up.
 * Destruction and both assignments go through the same clearing step, and the free functions do
 * the like for Qt's own containers.
 */
#include "model/SecureBytes.h"

#include <openssl/crypto.h>

namespace tovarine {

SecureBytes::SecureBytes(qsizetype size)
    : m_bytes(static_cast<size_t>(size), '\0')
{
}

SecureBytes::SecureBytes(QByteArrayView bytes)
    : m_bytes(bytes.begin(), bytes.end())
{
}

SecureBytes::SecureBytes(const SecureBytes& other)
    : m_bytes(other.m_bytes)
{
}

SecureBytes& SecureBytes::operator=(const SecureBytes& other)
{
    if (this != &other) {
        // Wiped first, because assigning to the vector could free or overwrite the old secret
        // without cleansing it.
        clear();
        m_bytes = other.m_bytes;
    }
    return *this;
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear();
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        // This side is empty by now, so the swap leaves the source empty.
        m_bytes.swap(other.m_bytes);
    }
    return *this;
}

SecureBytes::~SecureBytes()
{
    clear();
}

void SecureBytes::clear() noexcept
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    // Release the storage too, so a later copy never reuses unwiped capacity.
    std::vector<char>().swap(m_bytes);
}

bool operator==(const SecureBytes& a, const SecureBytes& b)
{
    // The length check comes first since CRYPTO_memcmp takes a single length for both buffers.
    return a.size() == b.size() && (a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), a.m_bytes.size()) == 0);
}

void wipe(QByteArray& bytes) noexcept
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void wipe(QString& text) noexcept
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace tovarine
