#pragma once

#include "model/ClipPayload.h"
#include "model/Identifiers.h"
#include "model/PayloadStorageDescriptor.h"
#include "storage/crypto/PayloadEncryption.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tovarine {

/// Which file of a clip: "payload.bin" or "preview.bin".
enum class ExternalPayloadComponent { Payload, Preview };

QString rawValue(ExternalPayloadComponent component);
std::optional<ExternalPayloadComponent> externalPayloadComponentFromRawValue(QStringView text);
const QList<ExternalPayloadComponent>& allExternalPayloadComponents();

/// An encrypted file written into the staging folder and not yet moved into place.
struct ExternalPayloadStagedWrite {
    ExternalPayloadComponent component;
    QString relativePath;
    /// The staged file's absolute path.
    QString temporaryURL;
    qint64 encryptedByteSize = 0;
    qint64 plaintextByteSize = 0;

    friend bool operator==(const ExternalPayloadStagedWrite&, const ExternalPayloadStagedWrite&) = default;
};

/// Which payloads go to a file: images (when enabled) and file lists from the threshold up.
struct ExternalPayloadStoragePolicy {
    static constexpr qint64 defaultLargeBinaryPayloadByteThreshold = 262144;

    qint64 largeBinaryPayloadByteThreshold = defaultLargeBinaryPayloadByteThreshold;
    bool externalizesImages = true;

    bool shouldExternalize(const ClipPayload& payload) const;
};

/// Relative paths of payload files, and their locations under the folder that holds
/// the database, refusing any path that could lead out of the payload folder.
class ExternalPayloadPathStrategy final {
public:
    static constexpr char defaultPayloadDirectoryName[] = "Payloads";

    /// `applicationSupportDirectory` is the folder that holds the database file.
    explicit ExternalPayloadPathStrategy(
        QString applicationSupportDirectory,
        QString payloadDirectoryName = QString::fromLatin1(defaultPayloadDirectoryName));
    /// The folder of the production database. Throws what locating that folder throws.
    static ExternalPayloadPathStrategy production();

    const QString& applicationSupportDirectory() const { return m_applicationSupportDirectory; }
    const QString& payloadDirectoryName() const { return m_payloadDirectoryName; }
    QString payloadRootURL() const;

    /// "<folder name>/<first two characters>/<lower-case id>/<payload.bin|preview.bin>": the clip's file
    /// as stores written before versioned names keep it. Never fails.
    ExternalPayloadReference reference(const ClipID& clipID, ExternalPayloadComponent component, qint64 byteSize) const;
    /// One stored version of the clip's file, in the same folder: "payload-<generation>.bin" or
    /// "preview-<generation>.bin". Each write takes a fresh generation, so a commit never
    /// replaces a file that a committed row may still name.
    QString versionPath(const ClipID& clipID, ExternalPayloadComponent component, const QString& generation) const;
    /// The file's absolute path. Throws `PrivacySafeError` invalidState
    /// "external-payload-invalid-path" for a path that is not the folder name followed by
    /// non-empty pieces without ".", ".." or a backslash, and "external-payload-escaped-path"
    /// when the location, with every symbolic link resolved, lies outside the base folder.
    QString url(const QString& relativePath) const;
    QString url(const ExternalPayloadReference& reference) const { return url(reference.relativePath); }

private:
    QString m_applicationSupportDirectory;
    QString m_payloadDirectoryName;
};

/// The encrypted payload-file store. Writing is two-phase so that a repository can
/// stage the file, write its row and commit the file inside one transaction.
class ExternalPayloadStoring {
public:
    virtual ~ExternalPayloadStoring() = default;

    virtual ExternalPayloadReference reference(const ClipID& clipID, ExternalPayloadComponent component,
                                               qint64 byteSize) const = 0;
    /// Seals and writes into the staging folder, for a new version of the clip's file (its
    /// `relativePath`). Throws the encryptor's error, or persistenceFailed
    /// "external-payload-stage-write"; nothing is left staged on failure.
    virtual ExternalPayloadStagedWrite stageWrite(const QByteArray& plaintext, const ClipID& clipID,
                                                  ExternalPayloadComponent component) const = 0;
    /// Moves the staged file to its version's path, a name no other file has. Throws a path
    /// error or persistenceFailed "external-payload-commit"; the staged file is removed on failure.
    virtual ExternalPayloadReference commit(const ExternalPayloadStagedWrite& staged) const = 0;
    /// `stageWrite` then `commit`.
    virtual ExternalPayloadReference write(const QByteArray& plaintext, const ClipID& clipID,
                                           ExternalPayloadComponent component) const = 0;
    /// The plaintext. Throws a path error, invalidState "external-payload-missing-file", the
    /// encryptor's "decrypt-payload", invalidState "external-payload-size-mismatch" when the
    /// plaintext is not `reference.byteSize` long, or persistenceFailed "external-payload-read".
    virtual QByteArray read(const ExternalPayloadReference& reference) const = 0;
    /// Removes the file when it exists. Throws a path error or persistenceFailed "external-payload-delete".
    virtual void remove(const ExternalPayloadReference& reference) const = 0;
    /// False for a missing file and for a path that fails validation. Never throws.
    virtual bool exists(const ExternalPayloadReference& reference) const = 0;
    /// Four entries, none holding a path or a name: "payloadStorage", "relativePathDepth",
    /// "byteSize", "exists".
    virtual QMap<QString, QString> sanitizedDiagnostics(const ExternalPayloadReference& reference) const = 0;
};

/// Payload files sealed by the payload encryptor: 0600 files in 0700 folders.
class EncryptedExternalPayloadStore final : public ExternalPayloadStoring {
public:
    EncryptedExternalPayloadStore(ExternalPayloadPathStrategy pathStrategy,
                                  std::shared_ptr<const PayloadEncrypting> encryptor);

    const ExternalPayloadPathStrategy& pathStrategy() const { return m_pathStrategy; }

    ExternalPayloadReference reference(const ClipID& clipID, ExternalPayloadComponent component,
                                       qint64 byteSize) const override;
    ExternalPayloadStagedWrite stageWrite(const QByteArray& plaintext, const ClipID& clipID,
                                          ExternalPayloadComponent component) const override;
    ExternalPayloadReference commit(const ExternalPayloadStagedWrite& staged) const override;
    ExternalPayloadReference write(const QByteArray& plaintext, const ClipID& clipID,
                                   ExternalPayloadComponent component) const override;
    QByteArray read(const ExternalPayloadReference& reference) const override;
    void remove(const ExternalPayloadReference& reference) const override;
    bool exists(const ExternalPayloadReference& reference) const override;
    QMap<QString, QString> sanitizedDiagnostics(const ExternalPayloadReference& reference) const override;

    /// The folder staged files are written to.
    QString stagingDirectory() const;

private:
    /// A fresh random name part, for a staged file and the version it becomes.
    static QString newGeneration();

    ExternalPayloadPathStrategy m_pathStrategy;
    std::shared_ptr<const PayloadEncrypting> m_encryptor;
};

} // namespace tovarine
