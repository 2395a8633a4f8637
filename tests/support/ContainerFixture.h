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

#include <memory>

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
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("runtime"))));
    }

    QString path(const QString& relative) const { return m_home.filePath(relative); }
    /// The app's data folder, where the production database lives.
    QString dataFolder() const { return path(QStringLiteral("data/com.hollbeck.tovarine")); }
    QString runtimeFolder() const { return path(QStringLiteral("runtime/com.hollbeck.tovarine")); }

    static std::shared_ptr<hostkit::KeyStore> keychain() { return systemKeyStore(PrivacyLogger::noop()); }

    static bool hasKeyItem(const char* account)
    {
        QByteArray secret;
        QString error;
        const auto status =
            keychain()->find(QString::fromLatin1(keyStoreService), QString::fromLatin1(account), &secret, &error);
        return status == hostkit::KeyStoreStatus::Success;
    }

    /// The item names are fixed: every case starts without them.
    static void removeKeyItems()
    {
        for (const char* account : {protectedStoreKeyAccount, payloadKeyAccount}) {
            QString error;
            keychain()->remove(QString::fromLatin1(keyStoreService), QString::fromLatin1(account), &error);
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
