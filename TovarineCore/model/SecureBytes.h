#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tovarine {

/// Bytes that are wiped when released: keys and opened plaintext. Copies are
/// deep; a moved-from value is empty.
class SecureBytes final {
public:
    SecureBytes() = default;
    /// `size` zero bytes.
    explicit SecureBytes(qsizetype size);
    explicit SecureBytes(QByteArrayView bytes);
    SecureBytes(const SecureBytes& other);
    SecureBytes& operator=(const SecureBytes& other);
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    ~SecureBytes();

    char* data() { return m_bytes.data(); }
    const char* constData() const { return m_bytes.data(); }
    qsizetype size() const { return static_cast<qsizetype>(m_bytes.size()); }
    bool isEmpty() const { return m_bytes.empty(); }
    QByteArrayView view() const { return {m_bytes.data(), size()}; }
    /// A plain copy for callers that hand the bytes on; that copy is not wiped.
    QByteArray toByteArray() const { return QByteArray(m_bytes.data(), size()); }
    /// Wipes and empties.
    void clear() noexcept;

    /// Compares in time independent of where the bytes differ.
    friend bool operator==(const SecureBytes& a, const SecureBytes& b);

private:
    std::vector<char> m_bytes;
};

/// Wipes the bytes of `bytes` (when it shares them, only its own copy) and empties it.
void wipe(QByteArray& bytes) noexcept;
/// The same for text.
void wipe(QString& text) noexcept;

} // namespace tovarine
