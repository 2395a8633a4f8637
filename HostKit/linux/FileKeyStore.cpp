/*
 * Keeps secrets, each under a service and account pair, in one JSON file inside a private folder.
 * Changes go through one routine that takes the in-process mutex, then the lock file, reads the
 * items, applies an edit and saves them; lookups take only the mutex and read. Reading without the
 * lock file works because a save replaces the file whole, so a reader meets the old contents or
 * the new. No items are held in memory between calls: each call reads the file again.
 */
#include "HostKit/KeyStore.h"

#include "HostKit/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLockFile>

#include <cstring>
#include <mutex>

namespace tovarine::hostkit {

namespace {

constexpr char fileName[] = "keys.json";
constexpr char lockFileName[] = "keys.lock";
// load refuses a file with another number, so raising this makes existing files count as damaged
// unless load learns to read them.
constexpr int formatVersion = 1;

void wipe(QByteArray& bytes)
{
    // explicit_bzero is not optimized away, as a plain memset before a release may be. data()
    // detaches shared bytes first, so a caller who got the same secret from find keeps it intact.
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

struct Item {
    QString service;
    QString account;
    QByteArray secret;
};

// The items read from the file; their secrets are wiped when the list goes.
struct Items final : QList<Item> {
    Items() = default;
    // Not copyable, so a list is handed on by reference and ends in the one destructor that wipes
    // it.
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items()
    {
        for (Item& item : *this)
            wipe(item.secret);
    }
};

// Secrets are kept in one small file: the whole file is read, changed and replaced
// atomically under a lock, so two processes never lose each other's items.
class FileKeyStore final : public KeyStore {
public:
    explicit FileKeyStore(QString folder)
        : m_folder(std::move(folder))
    {
    }

    QString kind() const override { return QStringLiteral("file"); }

    KeyStoreStatus find(const QString& service, const QString& account, QByteArray* secret, QString* error) override
    {
        std::lock_guard lock(m_mutex);
        Items items;
        if (!load(&items, error))
            return KeyStoreStatus::Error;
        const qsizetype index = indexOf(items, service, account);
        if (index < 0)
            return KeyStoreStatus::NotFound;
        // With a null `secret` the call only tells whether the item exists; on NotFound or Error
        // the caller's bytes stay as they were.
        if (secret)
            *secret = items[index].secret;
        return KeyStoreStatus::Success;
    }

    KeyStoreStatus add(const QString& service, const QString& account, const QByteArray& secret,
                       QString* error) override
    {
        return change(error, [&](QList<Item>& items) {
            // The check and the append run under the same locks, so two processes adding the same
            // pair cannot both succeed.
            if (indexOf(items, service, account) >= 0)
                return KeyStoreStatus::Duplicate;
            items.append({service, account, secret});
            return KeyStoreStatus::Success;
        });
    }

    KeyStoreStatus update(const QString& service, const QString& account, const QByteArray& secret,
                          QString* error) override
    {
        return change(error, [&](QList<Item>& items) {
            const qsizetype index = indexOf(items, service, account);
            if (index < 0)
                return KeyStoreStatus::NotFound;
            items[index].secret = secret;
            return KeyStoreStatus::Success;
        });
    }

    KeyStoreStatus remove(const QString& service, const QString& account, QString* error) override
    {
        return change(error, [&](QList<Item>& items) {
            const qsizetype index = indexOf(items, service, account);
            if (index < 0)
                return KeyStoreStatus::NotFound;
            items.removeAt(index);
            return KeyStoreStatus::Success;
        });
    }

private:
    QString filePath() const { return m_folder + QLatin1Char('/') + QLatin1String(fileName); }

    static qsizetype indexOf(const QList<Item>& items, const QString& service, const QString& account)
    {
        // Both parts must match exactly, case included; -1 tells the callers that no item has the
        // pair.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].service == service && items[i].account == account)
                return i;
        }
        return -1;
    }

    // Loads, applies `edit`, and writes back only when it reports Success.
    template <class Edit> KeyStoreStatus change(QString* error, Edit edit)
    {
        std::lock_guard lock(m_mutex);
        // The folder must exist before the lock file can be created in it.
        if (!ensurePrivateFolder(m_folder, error))
            return KeyStoreStatus::Error;
        QLockFile fileLock(m_folder + QLatin1Char('/') + QLatin1String(lockFileName));
        // Waits at most 5000 ms for another process, then gives up with Error before the key file
        // is read or written.
        if (!fileLock.tryLock(5000)) {
            fail(error, QStringLiteral("The key file is locked by another process"));
            return KeyStoreStatus::Error;
        }
        // Read only once the lock is held, so the edit works on what the last process to save left
        // behind.
        Items items;
        if (!load(&items, error))
            return KeyStoreStatus::Error;
        const KeyStoreStatus status = edit(items);
        if (status == KeyStoreStatus::Success && !save(items, error))
            return KeyStoreStatus::Error;
        return status;
    }

    // A missing file holds no items; any other failure to read it is an error, so that a
    // damaged file never passes for an empty one.
    bool load(Items* items, QString* error) const
    {
        // Without a folder of its own the store must not fall back to some relative or root path.
        if (!QDir::isAbsolutePath(m_folder))
            return fail(error, QStringLiteral("The key folder is unknown"));
        QFile file(filePath());
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("Cannot read the key file: ") + file.errorString());
        QByteArray bytes = file.readAll();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        // Wiped before the checks below, so their early returns leave no raw copy in this buffer.
        wipe(bytes);
        const QJsonObject root = document.object();
        // object() of a non-object is empty, and toInt() of a missing or non-numeric value is 0,
        // so both fail the comparison with 1.
        if (!document.isObject() || root.value(QLatin1String("formatVersion")).toInt() != formatVersion ||
            !root.value(QLatin1String("items")).isArray())
            return fail(error, QStringLiteral("The key file is damaged"));
        for (const QJsonValue& value : root.value(QLatin1String("items")).toArray()) {
            const QJsonObject object = value.toObject();
            const QJsonValue service = object.value(QLatin1String("service"));
            const QJsonValue account = object.value(QLatin1String("account"));
            // A stray character makes the decoding fail; skipping it could quietly yield a
            // different secret.
            const auto secret = QByteArray::fromBase64Encoding(
                object.value(QLatin1String("secret")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // One malformed item fails the whole load; passing over it would let the next save
            // drop it from the file for good.
            if (!service.isString() || !account.isString() || !object.value(QLatin1String("secret")).isString() ||
                !secret)
                return fail(error, QStringLiteral("The key file is damaged"));
            items->append({service.toString(), account.toString(), *secret});
        }
        return true;
    }

    bool save(const QList<Item>& items, QString* error) const
    {
        QJsonArray array;
        for (const Item& item : items) {
            // Base64, because a secret may hold bytes that are not valid text: the single byte
            // 0xFF is stored as "/w==".
            array.append(QJsonObject{{QStringLiteral("service"), item.service},
                                     {QStringLiteral("account"), item.account},
                                     {QStringLiteral("secret"), QString::fromLatin1(item.secret.toBase64())}});
        }
        QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("formatVersion"), formatVersion},
                                                     {QStringLiteral("items"), array}})
                               .toJson(QJsonDocument::Compact);
        QString reason;
        const bool written = writePrivateFileAtomically(filePath(), bytes, &reason);
        wipe(bytes);
        if (!written)
            return fail(error, QStringLiteral("Cannot write the key file: ") + reason);
        return true;
    }

    QString m_folder;
    std::mutex m_mutex;
};

} // namespace

std::shared_ptr<KeyStore> makeFileKeyStore(const QString& folder)
{
    // Does not touch the disk: a relative folder shows up as an Error only when the store is first
    // used.
    return std::make_shared<FileKeyStore>(folder);
}

} // namespace tovarine::hostkit
