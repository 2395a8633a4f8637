/*
 * Runs makeSoftwareUpdateManager over the four mixes of feed address and public key. The
 * feed-checking controller is expected when both are set, and the disabled one when either is
 * missing. The rows supply the two settings and the expected kind; the test body builds the
 * manager, checks what both kinds share, then branches on the kind.
 */
#include "support/TestTls.h"

#include "shell/FeedSoftwareUpdateController.h"
#include "shell/SoftwareUpdateManagerFactory.h"

#include "presentation/DisabledSoftwareUpdateController.h"

#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

class TestSoftwareUpdateManagerFactory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosesByWhatTheBuildHas_data()
    {
        const QString key = QString::fromLatin1(TestSigningKey().publicKeyBase64());
        // The rows need a non-empty feed address, not a server behind it: the test reads the state
        // the controller has right after it is made.
        const QString feed = QStringLiteral("https://127.0.0.1:9/appcast.json");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("checks");
        QTest::newRow("neither") << QString() << QString() << false;
        QTest::newRow("no feed") << QString() << key << false;
        QTest::newRow("no key") << feed << QString() << false;
        QTest::newRow("both") << feed << key << true;
    }

    void choosesByWhatTheBuildHas()
    {
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(bool, checks);
        hostkit::UpdateBuildSettings build;
        build.feedURL = feed;
        build.publicKey = key;
        build.releaseNotesURL = QStringLiteral("https://example.com/notes");
        build.buildNumber = QStringLiteral("56");
        const auto manager = makeSoftwareUpdateManager(PrivacyLogger::noop(), {}, build);
        // The notes link must reach the manager in both cases, so it is compared before the
        // branch.
        QCOMPARE(manager->releaseNotesURL(), QUrl(QStringLiteral("https://example.com/notes")));
        QVERIFY(manager->manualDownloadURL().isEmpty());
        if (checks) {
            auto* controller = qobject_cast<FeedSoftwareUpdateController*>(manager.get());
            QVERIFY(controller);
            QVERIFY(controller->isUpdaterStarted());
            QCOMPARE(controller->status(), SoftwareUpdateAvailability::idle());
            QVERIFY(controller->automaticallyChecksForUpdates());
            return;
        }
        QVERIFY(qobject_cast<DisabledSoftwareUpdateController*>(manager.get()));
        const auto unavailable = SoftwareUpdateAvailability::failed(
            QStringLiteral("Updates are unavailable in this launch context. Download the latest build manually."));
        QCOMPARE(manager->status(), unavailable);
        QVERIFY(!manager->automaticallyChecksForUpdates());
        // A manual check on the disabled controller must change nothing: the status stays the same
        // failure and no check date is recorded.
        manager->checkForUpdates();
        QCOMPARE(manager->status(), unavailable);
        QCOMPARE(manager->lastUpdateCheckDate(), std::nullopt);
    }
};

QTEST_MAIN(TestSoftwareUpdateManagerFactory)
#include "TestSoftwareUpdateManagerFactory.moc"
