#pragma once

#include "HostKit/KeyStore.h"
#include "assembly/AppContainer.h"
#include "diagnostics/PrivacyLogger.h"
#include "storage/crypto/SecretKeyStores.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

// Containers over the production places of a private home: every binary points the
// data, settings and runtime folders at temporary ones before its first container,
// since the key store is chosen once per process from them.
namespace tovarine::test {

class ContainerHome final {
public:
    ContainerHome()
    {
        for (const char* name : {"data", "config", "runtime"}) {
            QDir().mkpath(m_home.filePath(QString::fromLatin1(name)));
            QFile::setPermissions(m_home.filePath(QString::fromLatin1(name)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        use();
    }

    /// Points the data, settings and runtime folders here (the constructor does): a test of
    /// two homes switches between them. The key store stays the one chosen first.
    void use() const
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("runtime"))));
    }

    QString path(const QString& relative) const { return m_home.filePath(relative); }
    /// The app's data folder, where the production database lives.
    QString dataFolder() const { return path(QStringLiteral("data/com.hollbeck.tovarine")); }
    QString runtimeFolder() const { return path(QStringLiteral("runtime/com.hollbeck.tovarine")); }

    static std::shared_ptr<hostkit::KeyStore> keychain() { return systemKeyStore(PrivacyLogger::noop()); }

    static bool hasKeyItem(const QString& account) { return keyItem(account) != QByteArray("-"); }
    static bool hasKeyItem(const char* account) { return hasKeyItem(QString::fromLatin1(account)); }
    /// The item of this store's key `account`.
    static bool hasKeyItem(const char* account, const QUuid& storeID)
    {
        return hasKeyItem(storeKeyAccount(QString::fromLatin1(account), storeID));
    }

    /// The secret of the item, "-" when there is none.
    static QByteArray keyItem(const QString& account)
    {
        QByteArray secret;
        QString error;
        const auto status = keychain()->find(QString::fromLatin1(keyStoreService), account, &secret, &error);
        return status == hostkit::KeyStoreStatus::Success ? secret : QByteArray("-");
    }

    /// The legacy items (named by account alone) are the same for every store: every case
    /// starts without them. With `storeID`, that store's items go as well.
    static void removeKeyItems(const std::optional<QUuid>& storeID = std::nullopt)
    {
        for (const char* account : {protectedStoreKeyAccount, payloadKeyAccount}) {
            QString error;
            keychain()->remove(QString::fromLatin1(keyStoreService), QString::fromLatin1(account), &error);
            if (storeID) {
                keychain()->remove(QString::fromLatin1(keyStoreService),
                                   storeKeyAccount(QString::fromLatin1(account), *storeID), &error);
            }
        }
    }

    /// Everything of the production store, its key items and the settings go; the file key store stays.
    void reset() const
    {
        removeKeyItems();
        const QDir data(dataFolder());
        for (const QString& name : data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name == QStringLiteral("Keys"))
                continue;
            const QString entry = data.filePath(name);
            if (QFileInfo(entry).isDir())
                QDir(entry).removeRecursively();
            else
                QFile::remove(entry);
        }
        QDir(path(QStringLiteral("config"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("config")));
        QDir(runtimeFolder()).removeRecursively();
    }

private:
    QTemporaryDir m_home;
};

} // namespace tovarine::test
