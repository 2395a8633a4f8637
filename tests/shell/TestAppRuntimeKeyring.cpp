/*
 * Builds AppRuntime over a store whose key lies in a keyring that has just been locked, and pins
 * the startup error it reports. The order matters: the environment picks the key store, a
 * container makes the store, the keyring is locked, and only then is the runtime constructed.
 */
#include "shell/AppRuntime.h"

#include "assembly/AppContainer.h"
#include "foundation/PrivacySafeError.h"
#include "main/MainClipboardViewModel.h"
#include "support/ContainerFixture.h"
#include "support/KeyringControl.h"

#include <QScopeGuard>
#include <QTest>

#include <memory>

// A start over the session's Secret Service while its keyring is locked.
using namespace tovarine;

class TestAppRuntimeKeyring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void lockedKeyringAsksToUnlockAndRestart();

private:
    std::unique_ptr<test::ContainerHome> m_home;
};

void TestAppRuntimeKeyring::initTestCase()
{
    qputenv("TOVARINE_KEY_STORE", "secret-service");
    m_home = std::make_unique<test::ContainerHome>();
}

void TestAppRuntimeKeyring::cleanupTestCase()
{
    m_home.reset();
}

void TestAppRuntimeKeyring::lockedKeyringAsksToUnlockAndRestart()
{
    // A store made earlier, whose key now sits in the locked keyring.
    m_home->reset();
    // The temporary is gone at the end of this statement, so this container no longer exists when
    // the keyring is locked.
    AppContainer(std::nullopt, PrivacyLogger::noop());

    QString error;
    QVERIFY2(test::lockDefaultKeyring(&error), qPrintable(error));
    // Runs on an early return from a failed check too, so later users of the session don't meet a
    // locked keyring.
    const auto unlock = qScopeGuard([] {
        QString unlockError;
        if (!test::unlockDefaultKeyring(&unlockError))
            qWarning("keyring left locked: %s", qPrintable(unlockError));
    });

    AppRuntime runtime;

    QCOMPARE(runtime.container(), nullptr);
    const QString expected = AppRuntime::startupFailurePrefix() +
                             PrivacyLogger::userFacingDescription(
                                 PrivacySafeError::encryptionFailed(QStringLiteral("read-protected-store-key"))) +
                             QStringLiteral(" Unlock your keyring, then quit Tovarine and start it again.");
    QCOMPARE(runtime.startupErrorMessage(), std::optional(expected));
    // The runtime and the list's view model must carry the same text.
    QCOMPARE(runtime.viewModel().errorMessage(), std::optional(expected));
}

QTEST_MAIN(TestAppRuntimeKeyring)
#include "TestAppRuntimeKeyring.moc"
