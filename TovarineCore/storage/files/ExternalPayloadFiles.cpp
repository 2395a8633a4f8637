/*
 * Stores large clip payloads as encrypted files outside the database and hands out references made
 * of a relative path and the plaintext size. A policy decides which payloads go there, a path
 * strategy builds relative paths and checks them before use, and the store does the file work.
 * Writing has two steps: stageWrite seals the bytes into a staging file, then commit renames it to
 * a versioned name and returns the reference to keep. Reading, removing and the existence check
 * all resolve the reference through the path strategy first, so a path that fails its checks never
 * reaches the file.
 */
#include "storage/files/ExternalPayloadFiles.h"

#include "foundation/PrivacySafeError.h"
#include "foundation/RawValue.h"
#include "storage/files/PrivateFiles.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <sys/mman.h>

namespace tovarine {

namespace {

// These texts become part of the file names built below, so changing one changes where new files
// are placed.
const RawValueEntry<ExternalPayloadComponent> componentTexts[] = {
    {ExternalPayloadComponent::Payload, "payload"},
    {ExternalPayloadComponent::Preview, "preview"},
};

const QString stagingDirectoryName = QStringLiteral(".staging");

QString fileName(ExternalPayloadComponent component)
{
    return rawValue(component) + QStringLiteral(".bin");
}

// "<folder name>/<first two characters>/<lower-case id>/<name>"
QString pathInClipFolder(const QString& payloadDirectoryName, const ClipID& clipID, const QString& name)
{
    // Lower-casing comes before the cut, so both folder levels agree: an id starting "AB12" lies
    // in "ab", in a folder starting "ab12".
    const QString id = clipID.text().toLower();
    return QStringList{payloadDirectoryName, id.left(2), id, name}.join(QLatin1Char('/'));
}

// `path` with every symbolic link resolved; the pieces that do not exist yet are kept
// as they are. None when an existing piece cannot be resolved (a dangling link).
std::optional<QString> resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // Climbs until a piece exists. For "/data/x/y.bin" with only "/data" present, missing grows to
    // "y.bin", then "x", "y.bin", and existing ends as "/data". A dangling link also stops the
    // climb: it does not exist but is a link, so it is not mistaken for a piece still to be
    // created.
    for (QFileInfo info(existing); !info.exists() && !info.isSymLink(); info = QFileInfo(existing)) {
        const QString parent = info.path();
        // The root is its own parent, and without this check the loop would not end there.
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, which is how a dangling link
    // shows up here.
    if (canonical.isEmpty())
        return std::nullopt;
    // If the canonical part is "/", the join gives a double slash, which cleanPath folds into one.
    return QDir::cleanPath(missing.isEmpty() ? canonical
                                             : canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

// The separator is part of the comparison, so "/data/app2" is not inside "/data/app". A base that
// already ends in a slash, such as the root, gets no second one. Both paths should be resolved
// beforehand, as this compares text only.
bool isInside(const QString& path, const QString& base)
{
    return path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

/// Room for `size` bytes about to be written whole. Faulting in tens of megabytes page by page
/// costs more than opening them, so the whole huge pages inside a large buffer are asked to be
/// backed as such where the system allows it; the advice changes nothing else.
QByteArray bufferToFill(qint64 size)
{
    // The bytes are uninitialized, so the caller must fill the whole buffer before using any of
    // it.
    QByteArray buffer(size, Qt::Uninitialized);
#ifdef MADV_HUGEPAGE
    constexpr quintptr hugePage = quintptr(2) << 20;
    // Start rounds up and end rounds down to 2 MiB, so that no page shared with other memory is
    // advised. A 10 MiB buffer at address 3 MiB gives 4 to 12 MiB, four huge pages.
    const quintptr start = (quintptr(buffer.data()) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (quintptr(buffer.data()) + quintptr(size)) & ~(hugePage - 1);
    // A small buffer may contain no whole huge page, and end can even lie below start, where the
    // unsigned difference would wrap. The result of madvise is ignored because the buffer works
    // with ordinary pages too.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
    return buffer;
}

// For cleanup while another error is on its way: the result is dropped, so a file that is already
// gone or cannot be removed does not hide that error.
void removeQuietly(const QString& path)
{
    QFile::remove(path);
}

// A `PrivacySafeError` passes unchanged; any other failure becomes `replacement`.
template <class Body> auto guarded(const PrivacySafeError& replacement, Body&& body)
{
    try {
        return body();
    } catch (const PrivacySafeError&) {
        throw;
    } catch (...) {
        throw replacement;
    }
}

} // namespace

QString rawValue(ExternalPayloadComponent component)
{
    return rawValueIn(componentTexts, component);
}

std::optional<ExternalPayloadComponent> externalPayloadComponentFromRawValue(QStringView text)
{
    return fromRawValueIn(componentTexts, text);
}

const QList<ExternalPayloadComponent>& allExternalPayloadComponents()
{
    static const QList<ExternalPayloadComponent> components = casesIn(componentTexts);
    return components;
}

bool ExternalPayloadStoragePolicy::shouldExternalize(const ClipPayload& payload) const
{
    // Images go out whatever their size when the switch is on. When it is off they fall to the
    // next check and stay in the database like other kinds that are not files.
    if (externalizesImages && payload.kind == ClipKind::Image)
        return true;
    if (payload.kind != ClipKind::File)
        return false;
    // The threshold is inclusive: a file payload of exactly that many bytes is stored externally.
    return payload.data.size() >= largeBinaryPayloadByteThreshold;
}

ExternalPayloadPathStrategy::ExternalPayloadPathStrategy(QString applicationSupportDirectory,
                                                         QString payloadDirectoryName)
    : m_applicationSupportDirectory(std::move(applicationSupportDirectory))
    , m_payloadDirectoryName(std::move(payloadDirectoryName))
{
}

ExternalPayloadPathStrategy ExternalPayloadPathStrategy::production()
{
    // Takes the folder that holds the database file, so payloads lie beside the database.
    return ExternalPayloadPathStrategy(QFileInfo(SQLiteDatabase::productionPath()).absolutePath());
}

QString ExternalPayloadPathStrategy::payloadRootURL() const
{
    return m_applicationSupportDirectory + QLatin1Char('/') + m_payloadDirectoryName;
}

ExternalPayloadReference
ExternalPayloadPathStrategy::reference(const ClipID& clipID, ExternalPayloadComponent component, qint64 byteSize) const
{
    // Gives the fixed name without a generation, for example "payload.bin", whereas committed
    // writes use versionPath. Nothing is looked up on disk, and the size is taken as given.
    return {pathInClipFolder(m_payloadDirectoryName, clipID, fileName(component)), byteSize};
}

QString ExternalPayloadPathStrategy::versionPath(const ClipID& clipID, ExternalPayloadComponent component,
                                                 const QString& generation) const
{
    return pathInClipFolder(m_payloadDirectoryName, clipID,
                            rawValue(component) + QLatin1Char('-') + generation + QStringLiteral(".bin"));
}

QString ExternalPayloadPathStrategy::url(const QString& relativePath) const
{
    // Empty pieces are kept so that they can be refused: a leading, trailing or doubled slash each
    // leaves one.
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // At least two pieces are needed, so the payload folder itself is not a valid target for
    // reading or removal.
    bool valid = pieces.size() >= 2 && pieces.first() == m_payloadDirectoryName;
    for (const QString& piece : pieces) {
        valid = valid && !piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String("..") &&
                !piece.contains(QLatin1Char('\\'));
    }
    if (!valid)
        throw PrivacySafeError::invalidState(QStringLiteral("external-payload-invalid-path"));

    const QString location = m_applicationSupportDirectory + QLatin1Char('/') + pieces.join(QLatin1Char('/'));
    // Pieces cannot climb out by name; a symbolic link inside the folder still could.
    const auto base = resolvedPath(m_applicationSupportDirectory);
    // Both sides are resolved, because the support folder may itself be reached through a link.
    // Comparing a resolved file with an unresolved base would then refuse valid paths.
    const auto resolved = resolvedPath(location);
    if (!base || !resolved || !isInside(*resolved, *base))
        throw PrivacySafeError::invalidState(QStringLiteral("external-payload-escaped-path"));
    // Returns the path as built, not its resolved form. The resolved one serves only for the
    // check.
    return QDir::cleanPath(location);
}

EncryptedExternalPayloadStore::EncryptedExternalPayloadStore(ExternalPayloadPathStrategy pathStrategy,
                                                             std::shared_ptr<const PayloadEncrypting> encryptor)
    : m_pathStrategy(std::move(pathStrategy))
    , m_encryptor(std::move(encryptor))
{
}

QString EncryptedExternalPayloadStore::stagingDirectory() const
{
    // Staging lies under the payload root because rename cannot move a file from one file system
    // to another.
    return m_pathStrategy.payloadRootURL() + QLatin1Char('/') + stagingDirectoryName;
}

QString EncryptedExternalPayloadStore::newGeneration()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

ExternalPayloadReference EncryptedExternalPayloadStore::reference(const ClipID& clipID,
                                                                  ExternalPayloadComponent component,
                                                                  qint64 byteSize) const
{
    return m_pathStrategy.reference(clipID, component, byteSize);
}

ExternalPayloadStagedWrite EncryptedExternalPayloadStore::stageWrite(const QByteArray& plaintext, const ClipID& clipID,
                                                                     ExternalPayloadComponent component) const
{
    // The staged file and the version it becomes share their random part.
    const QString generation = newGeneration();
    const QString relativePath = m_pathStrategy.versionPath(clipID, component, generation);
    const QString staged = stagingDirectory() + QLatin1Char('/') + generation + QStringLiteral(".tmp");
    try {
        return guarded(PrivacySafeError::persistenceFailed(QStringLiteral("external-payload-stage-write")), [&] {
            // The folder must exist before the staged file can be written, and it is ensured on
            // each write, so no separate setup call is needed.
            makePrivateFolder(stagingDirectory());
            const QByteArray sealed = m_encryptor->encrypt(plaintext);
            writePrivateFileAtomically(staged, sealed);
            // Both sizes are kept because they differ in meaning: commit puts the plaintext size
            // in the reference, and read compares it with the decrypted length.
            return ExternalPayloadStagedWrite{component, relativePath, staged, sealed.size(), plaintext.size()};
        });
    } catch (...) {
        // Runs for a failure at any step, even before the file was created, so a failed stage does
        // not leave its file behind if it can be removed.
        removeQuietly(staged);
        throw;
    }
}

ExternalPayloadReference EncryptedExternalPayloadStore::commit(const ExternalPayloadStagedWrite& staged) const
{
    try {
        return guarded(PrivacySafeError::persistenceFailed(QStringLiteral("external-payload-commit")), [&] {
            const QString destination = m_pathStrategy.url(staged.relativePath);
            // rename does not create folders, so the clip's folder has to be there first.
            makePrivateFolder(QFileInfo(destination).path());
            // The version's name is new, so no committed file is replaced: a process killed
            // before the row that names this version commits leaves the earlier file intact.
            if (std::rename(QFile::encodeName(staged.temporaryURL).constData(),
                            QFile::encodeName(destination).constData()) != 0)
                throw PlatformError(QStringLiteral("TovarineCore.PrivateFiles"), errno,
                                    QStringLiteral("Moving the staged file into place failed"));
            return ExternalPayloadReference{staged.relativePath, staged.plaintextByteSize};
        });
    } catch (...) {
        // A failed commit gives up the staged file, so the same staged value cannot be committed
        // again. The caller has to stage the payload anew.
        removeQuietly(staged.temporaryURL);
        throw;
    }
}

ExternalPayloadReference EncryptedExternalPayloadStore::write(const QByteArray& plaintext, const ClipID& clipID,
                                                              ExternalPayloadComponent component) const
{
    return commit(stageWrite(plaintext, clipID, component));
}

QByteArray EncryptedExternalPayloadStore::read(const ExternalPayloadReference& reference) const
{
    return guarded(PrivacySafeError::persistenceFailed(QStringLiteral("external-payload-read")), [&] {
        QFile file(m_pathStrategy.url(reference));
        // Checked apart from opening, so that a missing file gets its own code, which guarded
        // passes on unchanged.
        if (!file.exists())
            throw PrivacySafeError::invalidState(QStringLiteral("external-payload-missing-file"));
        if (!file.open(QIODevice::ReadOnly))
            throw PlatformError(QStringLiteral("TovarineCore.PrivateFiles"), file.error(), file.errorString());
        // Payloads run to tens of megabytes: one read into a buffer of the file's size (readAll()
        // grows its buffer as it reads, into fresh memory every time), opened where it lies.
        QByteArray sealed = bufferToFill(file.size());
        // A short read and the error value -1 both fail this comparison, so uninitialized bytes at
        // the end of the buffer never reach decryption.
        if (file.read(sealed.data(), sealed.size()) != sealed.size())
            throw PlatformError(QStringLiteral("TovarineCore.PrivateFiles"), file.error(), file.errorString());
        // The sealed buffer is given away here and must not be used afterwards.
        QByteArray plaintext = m_encryptor->decryptInPlace(std::move(sealed));
        // The row's size tells whether the file holds the version the row was written with.
        if (plaintext.size() != reference.byteSize)
            throw PrivacySafeError::invalidState(QStringLiteral("external-payload-size-mismatch"));
        return plaintext;
    });
}

void EncryptedExternalPayloadStore::remove(const ExternalPayloadReference& reference) const
{
    guarded(PrivacySafeError::persistenceFailed(QStringLiteral("external-payload-delete")), [&] {
        QFile file(m_pathStrategy.url(reference));
        // A file that is already gone counts as removed, so a repeated removal succeeds. An
        // invalid path still throws.
        if (file.exists() && !file.remove())
            throw PlatformError(QStringLiteral("TovarineCore.PrivateFiles"), file.error(), file.errorString());
    });
}

bool EncryptedExternalPayloadStore::exists(const ExternalPayloadReference& reference) const
{
    // Never throws: a path that url refuses is reported as not existing, so false does not tell a
    // missing file from a bad reference.
    try {
        return QFileInfo::exists(m_pathStrategy.url(reference));
    } catch (...) {
        return false;
    }
}

QMap<QString, QString>
EncryptedExternalPayloadStore::sanitizedDiagnostics(const ExternalPayloadReference& reference) const
{
    // Reports the number of path pieces instead of the path, which would contain the clip's id. A
    // versioned path of folder, two characters, id and file name gives 4.
    return {{QStringLiteral("payloadStorage"), QStringLiteral("external")},
            {QStringLiteral("relativePathDepth"),
             QString::number(reference.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts).size())},
            {QStringLiteral("byteSize"), QString::number(reference.byteSize)},
            {QStringLiteral("exists"), exists(reference) ? QStringLiteral("true") : QStringLiteral("false")}};
}

} // namespace tovarine
