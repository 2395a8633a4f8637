/*
 * Runs a check for updates from end to end: the controller, the updater, the coordinator and the
 * dialogs work against a local HTTPS server, and the cases press the dialogs' buttons. init()
 * gives each case a new server and temporary folder, serveFeed() puts up a signed feed, and
 * application() builds the chain against both, so the server must exist before either is called.
 * Control passes through the event loop, so a case polls for the next dialog, and holds a response
 * back on the server when it needs to see a state in between.
 */
#include "support/LocalWebServer.h"
#include "support/ManualScheduler.h"
#include "support/StudioPanelFixture.h"
#include "support/TestSupport.h"
#include "support/TestTls.h"
#include "support/UpdaterFakes.h"

#include "shell/FeedSoftwareUpdateController.h"
#include "shell/UpdateFeedUpdaterParts.h"
#include "shell/SoftwareUpdateDialogs.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

constexpr int kTimeout = 20000;
const QString kFeedPath = QStringLiteral("/appcast.json");
const QString kArchivePath = QStringLiteral("/archive/Tovarine-0.3.0.tar.gz");

// Gives the same bytes on each run. i * 13 alone repeats every 256 bytes; i / 509 shifts the
// pattern by one every 509 bytes, so byte 509 is 6618 modulo 256, which is 218, instead of 217.
QByteArray archiveBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += char(i * 13 + i / 509);
    return bytes;
}

// Null both when no updater window is up and when another kind is, so a caller can poll until the
// dialog it wants has replaced the one before.
template <typename Window> Window* shownUpdaterWindow()
{
    return qobject_cast<Window*>(updaterModalWindow());
}

} // namespace

class TestSoftwareUpdateEndToEnd final : public QObject {
    Q_OBJECT

    TestCertificateAuthority m_authority;
    TestSigningKey m_key;
    std::unique_ptr<LocalWebServer> m_https;
    std::unique_ptr<QTemporaryDir> m_dir;
    const QByteArray m_archive = archiveBytes();

    /// The whole chain: the studio panel (shown), the coordinator, the controller
    /// over the real updater and dialogs; only the file manager is recorded.
    struct Application {
        // Members are built in this order and destroyed in reverse: the coordinator takes its
        // logger from the log, and the controller, built last, goes before the things it was
        // given.
        StudioPanelFixture panel;
        RecordingLog log;
        std::shared_ptr<SoftwareUpdateModalPresentationCoordinator> coordinator =
            std::make_shared<SoftwareUpdateModalPresentationCoordinator>(log.logger());
        // Not owned: the pointer is taken before the revealer moves into the controller's parts,
        // and serves to read what was revealed.
        FakeFileRevealer* revealer = nullptr;
        ManualScheduler scheduler;
        std::unique_ptr<FeedSoftwareUpdateController> controller;

        Application(hostkit::UpdaterConfiguration configuration, const QString& feedURL)
        {
            coordinator->setOverlayController(panel.controller);
            // Puts scheduled work into the case's hands: it runs when the case calls runAll().
            configuration.scheduler = scheduler.function();
            auto fileRevealer = std::make_unique<FakeFileRevealer>();
            revealer = fileRevealer.get();
            UpdateFeedUpdaterParts parts{
                std::move(configuration),
                std::make_unique<UpdateFeedUserDriver>(QStringLiteral("0.2.0"), [](const QUrl&) {}),
                std::move(fileRevealer)};
            AppBundle bundle;
            bundle.shortVersion = QStringLiteral("0.2.0");
            // The same build as configuration.buildNumber, 56, so a feed with 57 offers an update
            // and one with 56 does not.
            bundle.buildVersion = QStringLiteral("56");
            controller = std::make_unique<FeedSoftwareUpdateController>(
                log.logger(), coordinator, true,
                FeedSoftwareUpdateController::Links{QUrl(feedURL), QUrl(QStringLiteral("https://example.com/notes")),
                                                    QUrl(QStringLiteral("https://example.com/download"))},
                updateFeedUpdaterControllerMaker(std::move(parts)), bundle);
            // The panel is up before a check begins, so that finding it hidden later means it was
            // moved out of the way.
            panel.controller->showClipboardStudioOverlay();
        }

        SoftwareUpdateAvailability status() const { return controller->status(); }
        // Being hidden is not enough: the level must be down to 0 too, and the cases expect 25
        // again once the update is over.
        bool panelOutOfTheWay() const { return !panel.panel().isVisible() && panel.panel().level() == 0; }
    };

    // The version is the build number that decides whether there is an update; the displayed 0.3.0
    // is the same in each feed. The archive's signature is made over m_archive, whatever the
    // server later delivers. The URL comes from the running server, so init() must have made it.
    QByteArray feed(const QString& version) const
    {
        QJsonObject item{
            {QStringLiteral("version"), version},
            {QStringLiteral("displayVersion"), QStringLiteral("0.3.0")},
            {QStringLiteral("releaseNotes"), QStringLiteral("https://example.invalid/notes")},
            {QStringLiteral("archive"),
             QJsonObject{{QStringLiteral("url"), m_https->url(kArchivePath)},
                         {QStringLiteral("length"), double(m_archive.size())},
                         {QStringLiteral("signature"), QString::fromLatin1(m_key.sign(m_archive).toBase64())}}}};
        return QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("items"), QJsonArray{item}}})
            .toJson();
    }

    void serveFeed(const QString& version, qint64 holdAfter = -1)
    {
        // The signature covers these exact bytes, so the feed is built once and the same array is
        // both served and signed. A hold applies to the feed alone, not to its signature.
        const QByteArray bytes = feed(version);
        auto response = LocalWebServer::Response::ok(bytes);
        response.holdAfter = holdAfter;
        m_https->setResponse(kFeedPath, response);
        m_https->setResponse(kFeedPath + QStringLiteral(".sig"),
                             LocalWebServer::Response::ok(m_key.sign(bytes).toBase64()));
    }

    std::unique_ptr<Application> application()
    {
        hostkit::UpdaterConfiguration configuration;
        configuration.feedURL = m_https->url(kFeedPath);
        configuration.publicKey = QString::fromLatin1(m_key.publicKeyBase64());
        configuration.buildNumber = 56;
        // Settings and downloads go to the case's own folder, so what one case stores does not
        // reach the next.
        configuration.settingsFilePath = m_dir->filePath(QStringLiteral("Tovarine.conf"));
        configuration.downloadFolder = m_dir->filePath(QStringLiteral("Downloads"));
        // The server's certificate comes from the test's own authority, which no system store
        // knows, so the updater has to be told of it.
        configuration.trustedCertificates = {m_authority.certificatePem};
        return std::make_unique<Application>(std::move(configuration), m_https->url(kFeedPath));
    }

private Q_SLOTS:
    void initTestCase() { m_authority = TestCertificateAuthority::make("Tovarine Test"); }

    void init()
    {
        m_https = std::make_unique<LocalWebServer>(&m_authority.server);
        QVERIFY(m_https->isListening());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // An Application is a local of its case and so is gone by now; held responses are let go
        // before the server is destroyed.
        m_https->releaseHeld();
        m_https.reset();
        m_dir.reset();
    }

    void downloadToTheVerifiedAlert()
    {
        serveFeed(QStringLiteral("57"));
        auto archive = LocalWebServer::Response::ok(m_archive);
        // Held at 150000 of 300000 bytes, so the progress dialog stays up long enough to be looked
        // at.
        archive.holdAfter = m_archive.size() / 2;
        m_https->setResponse(kArchivePath, archive);
        auto app = application();
        QVERIFY(app->controller->isUpdaterStarted());

        app->controller->checkForUpdates();
        QCOMPARE(app->status(), SoftwareUpdateAvailability::checking());
        UpdaterUpdateFoundDialog* found = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((found = shownUpdaterWindow<UpdaterUpdateFoundDialog>()), kTimeout);
        QVERIFY(app->panelOutOfTheWay());
        QVERIFY(app->panel.controller->isPresentingUpdaterModal());
        QTRY_VERIFY(app->controller->lastUpdateCheckDate());

        found->downloadButton().click();
        UpdaterProgressDialog* progress = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((progress = shownUpdaterWindow<UpdaterProgressDialog>()), kTimeout);
        // Half the archive would read 500; 400 leaves room for what is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(progress->progressBar().value() >= 400, kTimeout);
        m_https->releaseHeld();

        QMessageBox* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownUpdaterWindow<QMessageBox>()), kTimeout);
        // The command is kept on one line: no-break spaces and a word joiner after the slash.
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Tovarine 0.3.0 was downloaded and verified. Quit Tovarine, unpack the archive and "
                                "run bash\u00A0scripts/\u2060run.sh in it. Your clips and settings are kept."));
        // The cycle is not over until the alert is acknowledged, so the status has not moved on
        // yet.
        QCOMPARE(app->status(), SoftwareUpdateAvailability::checking());
        QVERIFY(app->panelOutOfTheWay());

        alert->button(QMessageBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->status(), SoftwareUpdateAvailability::idle(), kTimeout);
        // The panel gets its level back but is not shown again by itself.
        QCOMPARE(app->panel.panel().level(), 25);
        QVERIFY(!app->panel.panel().isVisible());
        QVERIFY(!app->controller->isUserDriverUpdatePresentationActive());
        QTRY_VERIFY(!updaterModalWindow());

        const QString saved =
            QDir(m_dir->filePath(QStringLiteral("Downloads"))).filePath(QStringLiteral("Tovarine-0.3.0.tar.gz"));
        // The file manager is asked once, for the saved file, which keeps the name the archive has
        // in its URL.
        QCOMPARE(app->revealer->paths(), QStringList{saved});
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == m_archive);
        QCOMPARE(app->log.events(QStringLiteral("appcast-did-finish-update-cycle")).size(), 1);
    }

    void noUpdateShowsTheAlertThenNoUpdateFound()
    {
        serveFeed(QStringLiteral("56"));
        auto app = application();
        app->controller->checkForUpdates();
        QMessageBox* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownUpdaterWindow<QMessageBox>()), kTimeout);
        QVERIFY(alert->informativeText().contains(QStringLiteral("is the newest version available")));
        QVERIFY(app->panelOutOfTheWay());

        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app->controller->isUserDriverUpdatePresentationActive(), kTimeout);
        QCOMPARE(app->status(), SoftwareUpdateAvailability::noUpdateFound());
        QCOMPARE(app->panel.panel().level(), 25);
        QVERIFY(!m_https->requests().contains(kArchivePath));
    }

    void updateClosedByItsWindowEndsIdle()
    {
        serveFeed(QStringLiteral("57"));
        // The archive is on offer, so the missing request below shows that it was not asked for,
        // not that it could not be had.
        m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(m_archive));
        auto app = application();
        app->controller->checkForUpdates();
        UpdaterUpdateFoundDialog* found = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((found = shownUpdaterWindow<UpdaterUpdateFoundDialog>()), kTimeout);

        found->close();
        QTRY_COMPARE_WITH_TIMEOUT(app->status(), SoftwareUpdateAvailability::idle(), kTimeout);
        QCOMPARE(app->panel.panel().level(), 25);
        QVERIFY(!m_https->requests().contains(kArchivePath));
        QTRY_VERIFY(!updaterModalWindow());
    }

    void manualCheckJoinsABackgroundCheck()
    {
        // The feed stops after 10 bytes, which keeps the background check under way until
        // releaseHeld().
        serveFeed(QStringLiteral("56"), 10);
        auto app = application();
        app->scheduler.runAll();
        // The signature is not asked for while the feed is unfinished, so the list holds one path.
        QTRY_COMPARE_WITH_TIMEOUT(m_https->requests(), QStringList{kFeedPath}, kTimeout);

        // A user asking now gets the result in a dialog, though the check under way began in the
        // background.
        app->controller->checkForUpdates();
        QCOMPARE(app->status(), SoftwareUpdateAvailability::checking());
        m_https->releaseHeld();
        QMessageBox* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownUpdaterWindow<QMessageBox>()), kTimeout);
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app->controller->isUserDriverUpdatePresentationActive(), kTimeout);
        QCOMPARE(app->status(), SoftwareUpdateAvailability::noUpdateFound());
        // One fetch of the feed served both.
        QCOMPARE(m_https->requests().count(kFeedPath), 1);
    }
};

QTEST_MAIN(TestSoftwareUpdateEndToEnd)
#include "TestSoftwareUpdateEndToEnd.moc"
