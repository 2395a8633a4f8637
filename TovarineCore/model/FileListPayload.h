#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tovarine {

/// The content of a file clip: the copied URLs in clipboard order, and the
/// clipboard's legacy file-name list (a property list of paths) when there was one.
class FileListPayload final {
public:
    static constexpr qint64 currentVersion = 1;
    /// The largest legacy file-name list read, in bytes: far beyond any real selection of
    /// files. A binary list's strings together (one count per reference) stay within it too.
    static constexpr qsizetype maximumLegacyFilenamesDataSize = 16 * 1024 * 1024;

    /// File URLs are stored standardized (no "." or ".." segments); other URLs
    /// and the order stay as given. Never fails; an empty list is accepted.
    explicit FileListPayload(const QList<QUrl>& fileURLs, std::optional<QByteArray> legacyFilenamesData = std::nullopt,
                             qint64 version = currentVersion);

    /// A payload from a legacy file-name list in XML or binary property-list
    /// form: a root array of path strings, blank ones skipped, relative ones
    /// resolved against the current directory. No value when the bytes are not
    /// such a list, hold no usable path or exceed maximumLegacyFilenamesDataSize.
    static std::optional<FileListPayload> fromLegacyFilenamesData(const QByteArray& data);

    /// Reads the stored JSON form. Throws json::DecodingError for malformed
    /// JSON, a missing or ill-typed member, a URL or Base64 text that does not
    /// parse; PrivacySafeError invalidState "decode-file-list-payload" for a
    /// version other than 1 or an empty list. Each URL is held as its written form
    /// reads back, so the payload's encodedData() reads back as the same payload.
    static FileListPayload fromData(const QByteArray& data);

    /// The stored JSON form: "version", "fileURLs", and "legacyFilenamesData" only when present.
    QByteArray encodedData() const;

    /// The capture fingerprint's input: "file-list-v<version>", then per URL a
    /// 0x00 byte and its NFC path (file URLs) or absolute string (others).
    QByteArray fingerprintData() const;
    /// The one file's name, else "<n> Files".
    QString displayTitle() const;
    /// Up to three names joined with ", ", then ", +<n> more".
    QString displaySummary() const;
    /// Each URL's path on its own line.
    QString plainTextRepresentation() const;
    /// Each URL's last path component, in order ("/" for the root).
    QStringList lastPathComponents() const;

    qint64 version() const { return m_version; }
    const QList<QUrl>& fileURLs() const { return m_fileURLs; }
    const std::optional<QByteArray>& legacyFilenamesData() const { return m_legacyFilenamesData; }

    friend bool operator==(const FileListPayload&, const FileListPayload&) = default;

private:
    struct Unchanged {};
    FileListPayload(Unchanged, qint64 version, QList<QUrl> fileURLs, std::optional<QByteArray> legacyFilenamesData);

    qint64 m_version;
    QList<QUrl> m_fileURLs;
    std::optional<QByteArray> m_legacyFilenamesData;
};

} // namespace tovarine
