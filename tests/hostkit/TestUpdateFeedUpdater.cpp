/*
 * Drives the software updater from end to end against local web servers, with recording fakes in
 * place of its delegate, its user interface, its scheduler and its clock. A test lays signed feed
 * and archive replies on an HTTPS server, builds a harness over them, starts the updater and then
 * asks for a check or runs the scheduled ones. The fakes share one call log, so the tests can
 * compare which notifications came and in what order, beside the requests the servers saw and the
 * files left on disk. Servers and folders are new for each test, while the certificate authorities
 * and the signing key last for the whole run. Replies have to be in place before a check begins,
 * and a test waits for the cycle to finish before it looks at the results.
 */
#include "HostKit/SoftwareUpdate.h"
#include "support/FileMode.h"
#include "support/LocalWebServer.h"
#include "support/ManualScheduler.h"
#include "support/TestTls.h"
#include "support/UpdaterFakes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine::hostkit;
using namespace tovarine::test;

namespace {

// Feeds are built around this number: 57 counts as newer, 56 as equal and 55 as older.
constexpr qint64 kRunningBuild = 56;
// The last part of the path is also the name under which the tests expect the saved file in the
// download folder.
const QString kArchivePath = QStringLiteral("/archive/Tovarine-0.3.0.tar.gz");

// Makes a reply that doesn't say its length up front, so the receiver can't refuse it from a
// header and has to count the bytes as they come.
LocalWebServer::Response unannounced(QByteArray body)
{
    auto response = LocalWebServer::Response::ok(std::move(body));
    response.announceLength = false;
    return response;
}

// Gives the same 200000 bytes on each call, so a feed's length and signature match an archive
// served separately. The i / 251 term shifts the pattern so that it doesn't simply repeat after
// 256 bytes: byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 once cut to eight bits.
QByteArray archiveBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += char(i * 7 + i / 251);
    return bytes;
}

/// One updater over the fakes, as a test makes it.
struct Harness {
    // The log comes first because the three fakes below are built on it. The controller stands
    // after everything it refers to, and since members are destroyed in reverse order, it goes
    // before the fakes, the revealer and the scheduler do.
    UpdaterCallLog log;
    RecordingUpdaterDelegate delegate{log};
    RecordingUserDriverDelegate driverDelegate{log};
    ScriptedUserDriver driver{log};
    FakeFileRevealer revealer;
    ManualScheduler scheduler;
    // Time stands still unless a test assigns a new value here. It is a whole second, so nothing
    // is lost when a check time is stored as seconds since the epoch.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<StandardUpdaterController> controller;
    int dateChanges = 0;

    // Replaces the scheduler and clock of the given configuration with the harness's own and then
    // builds the controller. Both lambdas capture this, so a harness must stay where it was made.
    // A test sets up the fakes before the check that uses them, and calls this before updater(),
    // which dereferences the controller.
    void make(UpdaterConfiguration configuration)
    {
        configuration.scheduler = scheduler.function();
        // Reads the member at each call instead of copying it once, which is what lets a test move
        // time forward after the updater is made.
        configuration.clock = [this] { return now; };
        controller =
            createStandardUpdaterController(std::move(configuration), delegate, driverDelegate, driver, revealer);
        controller->updater().addLastUpdateCheckDateObserver([this] { ++dateChanges; });
    }
    UpdateFeedUpdater& updater() { return controller->updater(); }
};

} // namespace

// Holds the fixture and the tests. Qt Test runs initTestCase once, then init, one test or data
// row, and cleanup in turn, so the servers and the temporary folder are never shared between two
// rows. A harness is local to its test and is therefore gone before cleanup takes the servers
// away.
class TestUpdateFeedUpdater final : public QObject {
    Q_OBJECT

    TestCertificateAuthority m_authority;
    // Signs the certificate of a server that the configuration doesn't trust, since
    // configuration() lists the certificate of m_authority alone.
    TestCertificateAuthority m_otherAuthority;
    TestSigningKey m_key;
    std::unique_ptr<LocalWebServer> m_https;
    std::unique_ptr<LocalWebServer> m_plain;
    std::unique_ptr<LocalWebServer> m_untrusted;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Just a path: init doesn't create the folder. A test that needs something in it beforehand
    // has to make it first.
    QString downloads() const { return m_dir->filePath(QStringLiteral("Downloads")); }
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("Tovarine.conf")); }

    // Hidden and system files are listed too, so a partial download left under a dotted name would
    // show up as well. A folder that doesn't exist gives an empty list, the same as an empty one.
    QStringList downloadedFiles() const
    {
        return QDir(downloads())
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Builds a feed whose one complete item describes the given archive by its length and
    // signature. The archive passed here is the one the feed promises; a test may serve other
    // bytes at kArchivePath to make the two disagree. The URL comes from m_https, so this can be
    // called only after init. The extra keys "generator" and "mirror" check that unknown entries
    // do no harm.
    QByteArray feed(const QString& version, const QByteArray& archive) const
    {
        QJsonObject item{
            {QStringLiteral("version"), version},
            {QStringLiteral("displayVersion"), QStringLiteral("0.3.0")},
            {QStringLiteral("releaseNotes"), QStringLiteral("https://example.invalid/notes")},
            {QStringLiteral("archive"),
             QJsonObject{{QStringLiteral("url"), m_https->url(kArchivePath)},
                         {QStringLiteral("length"), double(archive.size())},
                         {QStringLiteral("signature"), QString::fromLatin1(m_key.sign(archive).toBase64())},
                         {QStringLiteral("mirror"), QStringLiteral("ignored")}}}};
        // An incomplete item beside it is skipped, whatever its version.
        QJsonObject incomplete{{QStringLiteral("version"), QStringLiteral("99")},
                               {QStringLiteral("displayVersion"), QStringLiteral("9.9")}};
        // The default toJson() output is indented and puts a space after each colon. The "another
        // format" scenario searches for that exact spelling, so switching to compact output would
        // leave its replacement without effect.
        return QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                         {QStringLiteral("generator"), QStringLiteral("test")},
                                         {QStringLiteral("items"), QJsonArray{incomplete, item}}})
            .toJson();
    }

    // Serves the bytes and, at the same path with ".sig" added, their signature in Base64 with a
    // line end. The signature covers the exact bytes, so whoever changes the feed text has to do
    // it before this call unless a mismatch is wanted.
    void serveFeed(const QString& path, const QByteArray& bytes)
    {
        m_https->setResponse(path, LocalWebServer::Response::ok(bytes));
        m_https->setResponse(path + QStringLiteral(".sig"),
                             LocalWebServer::Response::ok(m_key.sign(bytes).toBase64() + '\n'));
    }

    // Describes a working setup that trusts the test authority and keeps settings and downloads
    // within the temporary folder. Tests change single fields of the result; the scheduler and the
    // clock are filled in by Harness::make.
    UpdaterConfiguration configuration(const QString& feedURL) const
    {
        UpdaterConfiguration configuration;
        configuration.feedURL = feedURL;
        configuration.publicKey = QString::fromLatin1(m_key.publicKeyBase64());
        configuration.buildNumber = kRunningBuild;
        configuration.settingsFilePath = settingsFile();
        configuration.downloadFolder = downloads();
        configuration.trustedCertificates = {m_authority.certificatePem};
        return configuration;
    }

    // Runs the event loop until the delegate has counted this many finished cycles, or 20 seconds
    // have passed. The count runs on over a harness's life, so the second cycle is awaited with 2,
    // not with 1. On a timeout the macro returns from this helper alone: the test is marked as
    // failed, but its next lines still run.
    static void waitForCycles(Harness& harness, int cycles)
    {
        QTRY_COMPARE_WITH_TIMEOUT(harness.delegate.finishedCycles, cycles, 20000);
    }

private Q_SLOTS:
    // The authorities must be filled before the first init, which hands pointers to their server
    // identities to the new web servers.
    void initTestCase()
    {
        m_authority = TestCertificateAuthority::make("Tovarine Test");
        m_otherAuthority = TestCertificateAuthority::make("Someone Else");
        // The usual umask, under which a file made without care is open to others' reading.
        ::umask(022);
    }

    // New servers start with no replies and no recorded requests, so the tests can compare whole
    // request lists and counts. If a check here fails, Qt Test skips the test function itself.
    void init()
    {
        m_https = std::make_unique<LocalWebServer>(&m_authority.server);
        m_plain = std::make_unique<LocalWebServer>();
        m_untrusted = std::make_unique<LocalWebServer>(&m_otherAuthority.server);
        QVERIFY(m_https->isListening() && m_plain->isListening() && m_untrusted->isListening());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // Lets go of a reply still held back, as the cancelled download leaves one, before its
        // server is destroyed.
        m_https->releaseHeld();
        m_https.reset();
        m_plain.reset();
        m_untrusted.reset();
        m_dir.reset();
    }

    // A finishCode of 0 stands for a cycle that ends without an error. The scenario text picks the
    // branch in checkOutcomes and can differ from the row's name, as with "untrusted". A text that
    // matches no branch runs with the working replies, which is how "newer" gets its result; a
    // misspelt one would do the same.
    void checkOutcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("finishCode");
        QTest::addColumn<bool>("archiveRequested");
        QTest::addColumn<bool>("checkCompleted");

        QTest::newRow("newer") << "newer" << 0 << true << true;
        QTest::newRow("equal") << "equal" << 1001 << false << true;
        QTest::newRow("older") << "older" << 1001 << false << true;
        QTest::newRow("signature missing") << "signature missing" << 2004 << false << false;
        QTest::newRow("signature wrong") << "signature wrong" << 2004 << false << false;
        QTest::newRow("feed too big") << "feed too big" << 2003 << false << false;
        QTest::newRow("bad JSON") << "bad JSON" << 2005 << false << false;
        QTest::newRow("another format") << "another format" << 2005 << false << false;
        QTest::newRow("http feed") << "http feed" << 2001 << false << false;
        QTest::newRow("redirect to http") << "redirect to http" << 2001 << false << false;
        QTest::newRow("redirect to https") << "redirect to https" << 0 << true << true;
        QTest::newRow("certificate not from the test CA") << "untrusted" << 2002 << false << false;
        // From here on the feed itself is good, so the check counts as completed and its time is
        // kept, although the download then fails.
        QTest::newRow("archive one byte longer") << "archive longer" << 3002 << true << true;
        QTest::newRow("archive longer, length unannounced") << "archive longer unannounced" << 3002 << true << true;
        QTest::newRow("archive one byte shorter") << "archive shorter" << 3002 << true << true;
        QTest::newRow("archive one byte changed") << "archive changed" << 3003 << true << true;
    }

    void checkOutcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(int, finishCode);
        QFETCH(bool, archiveRequested);
        QFETCH(bool, checkCompleted);

        const QByteArray archive = archiveBytes();
        QString feedURL = m_https->url(QStringLiteral("/feed.json"));
        // What the delegate answers when asked for the feed, checked at each check.
        QString delegateFeedURL;
        // Lays out a complete, working update first. Each branch below then replaces a single part
        // of it, so a refusal can be traced to that part. The plain server offers a newer build
        // too, so an updater that followed http would have something to find.
        serveFeed(QStringLiteral("/feed.json"), feed(QStringLiteral("57"), archive));
        m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(archive));
        m_plain->setResponse(QStringLiteral("/feed.json"),
                             LocalWebServer::Response::ok(feed(QStringLiteral("57"), archive)));

        if (scenario == QLatin1String("equal")) {
            serveFeed(QStringLiteral("/feed.json"), feed(QString::number(kRunningBuild), archive));
        } else if (scenario == QLatin1String("older")) {
            serveFeed(QStringLiteral("/feed.json"), feed(QString::number(kRunningBuild - 1), archive));
        } else if (scenario == QLatin1String("signature missing")) {
            m_https->setResponse(QStringLiteral("/feed.json.sig"),
                                 LocalWebServer::Response::withStatus(404, "missing"));
        } else if (scenario == QLatin1String("signature wrong")) {
            // A well-formed signature by the right key, but over other bytes, so it can be refused
            // only by comparing it with the feed.
            m_https->setResponse(QStringLiteral("/feed.json.sig"),
                                 LocalWebServer::Response::ok(m_key.sign("other bytes").toBase64()));
        } else if (scenario == QLatin1String("feed too big")) {
            QByteArray big = feed(QStringLiteral("57"), archive);
            // Pads the feed with spaces to 1048577 bytes, one more than 1 MiB. White space after
            // the document keeps it valid JSON, and serveFeed signs the padded bytes, so size is
            // the one thing wrong. The order matters: the second setResponse replaces the reply
            // that serveFeed laid down, while the signature stays.
            big += QByteArray((1 << 20) + 1 - big.size(), ' ');
            serveFeed(QStringLiteral("/feed.json"), big);
            m_https->setResponse(QStringLiteral("/feed.json"), unannounced(big));
        } else if (scenario == QLatin1String("bad JSON")) {
            // The signature over the cut-off text is valid, so the row gets past verification and
            // reaches the JSON reader. The next branch likewise signs the feed after its format
            // number is changed.
            serveFeed(QStringLiteral("/feed.json"), "{\"format\":1,\"items\":[");
        } else if (scenario == QLatin1String("another format")) {
            serveFeed(QStringLiteral("/feed.json"),
                      feed(QStringLiteral("57"), archive).replace("\"format\": 1", "\"format\": 2"));
        } else if (scenario == QLatin1String("http feed")) {
            // The configured address stays https so that start() succeeds. The http address comes
            // from the delegate and is met only when the check runs, which gives 2001 instead of a
            // failed start.
            delegateFeedURL = m_plain->url(QStringLiteral("/feed.json"));
        } else if (scenario == QLatin1String("redirect to http")) {
            m_https->setResponse(QStringLiteral("/feed.json"),
                                 LocalWebServer::Response::redirect(m_plain->url(QStringLiteral("/feed.json"))));
        } else if (scenario == QLatin1String("redirect to https")) {
            // The feed and its signature are both moved, since the signature is looked for beside
            // the configured address.
            feedURL = m_https->url(QStringLiteral("/moved"));
            m_https->setResponse(QStringLiteral("/moved"),
                                 LocalWebServer::Response::redirect(m_https->url(QStringLiteral("/feed.json"))));
            m_https->setResponse(QStringLiteral("/moved.sig"),
                                 LocalWebServer::Response::redirect(m_https->url(QStringLiteral("/feed.json.sig"))));
        } else if (scenario == QLatin1String("untrusted")) {
            feedURL = m_untrusted->url(QStringLiteral("/feed.json"));
        } else if (scenario == QLatin1String("archive longer")) {
            m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(archive + 'x'));
        } else if (scenario == QLatin1String("archive longer unannounced")) {
            m_https->setResponse(kArchivePath, unannounced(archive + 'x'));
        } else if (scenario == QLatin1String("archive shorter")) {
            // Announces and sends 199999 bytes where the feed promises 200000.
            m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(archive.chopped(1)));
        } else if (scenario == QLatin1String("archive changed")) {
            QByteArray changed = archive;
            // Flips the lowest bit of byte 100000. The length still matches the feed, so the
            // signature has to catch it, hence 3003 where the wrong lengths give 3002.
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
            m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(changed));
        }

        Harness harness;
        harness.driver.choice = UpdateUserDriver::UpdateChoice::Download;
        harness.delegate.feedURL = delegateFeedURL;
        harness.make(configuration(feedURL));
        QVERIFY(harness.updater().start(nullptr));
        QVERIFY(harness.updater().canCheckForUpdates());
        harness.controller->checkForUpdates();
        waitForCycles(harness, 1);

        // The first number is 0 for a check the user asked for and 1 for a background one. Finish
        // code 2004 thus expects "didFinishUpdateCycle:0:2004", and 0 expects
        // "didFinishUpdateCycle:0:none". Comparing the whole list also proves that the cycle
        // finished once.
        const QString expectedFinish = QStringLiteral("didFinishUpdateCycle:0:%1")
                                           .arg(finishCode ? QString::number(finishCode) : QStringLiteral("none"));
        QCOMPARE(harness.log.calls(QStringLiteral("didFinishUpdateCycle")), QStringList{expectedFinish});
        QCOMPARE(harness.log.calls().constLast(), QStringLiteral("dismissUpdateSession"));
        QCOMPARE(m_https->requests().contains(kArchivePath), archiveRequested);
        // The plain server must not even be connected to. For the untrusted server the requests
        // are compared instead, because a connection has to be opened before its certificate can
        // be refused.
        QCOMPARE(m_plain->connections(), 0);
        QCOMPARE(m_untrusted->requests(), QStringList());

        // The time of a check is kept only once the feed was fetched, verified and read.
        QCOMPARE(harness.updater().lastUpdateCheckDate().has_value(), checkCompleted);
        QCOMPARE(harness.dateChanges, checkCompleted ? 1 : 0);
        // Reads the file through a separate QSettings object, so what is checked is what the
        // updater has written and not what it remembers.
        const QVariant stored = QSettings(settingsFile(), QSettings::IniFormat).value("updaterLastCheckTime");
        QCOMPARE(stored.isValid(), checkCompleted);
        if (checkCompleted) {
            // The updater's first write makes the app's settings file, private as every write of it keeps it.
            QCOMPARE(fileMode(settingsFile()), 0600);
            QCOMPARE(stored.toDouble(), double(harness.now.toSecsSinceEpoch()));
            QCOMPARE(*harness.updater().lastUpdateCheckDate(), harness.now);
        }

        if (finishCode == 0) {
            QCOMPARE(downloadedFiles(), QStringList{QStringLiteral("Tovarine-0.3.0.tar.gz")});
            QCOMPARE(harness.driver.savedPath, QDir(downloads()).filePath(QStringLiteral("Tovarine-0.3.0.tar.gz")));
        } else {
            // After a failure the folder must hold nothing, neither a finished archive nor a
            // partial one.
            QCOMPARE(downloadedFiles(), QStringList());
            QCOMPARE(harness.driver.savedPath, QString());
        }
        // Finding no newer build has a code of its own, yet it isn't treated as a failure: the
        // user is told, and didAbort isn't called. The other codes abort and show an error, and a
        // failed download is reported besides only when the archive had been asked for.
        if (finishCode == 1001) {
            QCOMPARE(harness.log.calls(QStringLiteral("didNotFindUpdate")), QStringList{"didNotFindUpdate:1001"});
            QCOMPARE(harness.log.calls(QStringLiteral("showUpdateNotFound")).size(), 1);
            QCOMPARE(harness.log.calls(QStringLiteral("didAbort")), QStringList());
        } else if (finishCode != 0) {
            QCOMPARE(harness.log.calls(QStringLiteral("didAbort")),
                     QStringList{QStringLiteral("didAbort:%1").arg(finishCode)});
            QCOMPARE(harness.log.calls(QStringLiteral("showUpdaterError")),
                     QStringList{QStringLiteral("showUpdaterError:%1").arg(finishCode)});
            QCOMPARE(harness.log.calls(QStringLiteral("failedToDownloadUpdate")).size(), archiveRequested ? 1 : 0);
        }
    }

    void validDownloadIsSavedBesideAnExistingFile()
    {
        const QByteArray archive = archiveBytes();
        serveFeed(QStringLiteral("/feed.json"), feed(QStringLiteral("57"), archive));
        m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(archive));
        QVERIFY(QDir().mkpath(downloads()));
        const QString existing = QDir(downloads()).filePath(QStringLiteral("Tovarine-0.3.0.tar.gz"));
        {
            // The inner scope closes the file, so its text is on disk before the updater looks at
            // the folder.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file");
        }

        Harness harness;
        harness.driver.choice = UpdateUserDriver::UpdateChoice::Download;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QVERIFY(harness.updater().start(nullptr));
        harness.controller->checkForUpdates();
        waitForCycles(harness, 1);

        // The number goes before the whole ".tar.gz" and not just before ".gz".
        const QString saved = QDir(downloads()).filePath(QStringLiteral("Tovarine-0.3.0-2.tar.gz"));
        QCOMPARE(harness.driver.savedPath, saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == archive);
        QCOMPARE(fileMode(saved), 0600);
        QFile earlier(existing);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("the user's own file"));
        // The list is sorted by name, and "-" sorts before ".", so the numbered file comes first.
        QCOMPARE(downloadedFiles(),
                 (QStringList{QStringLiteral("Tovarine-0.3.0-2.tar.gz"), QStringLiteral("Tovarine-0.3.0.tar.gz")}));
        QCOMPARE(harness.revealer.paths(), QStringList{saved});
        QCOMPARE(harness.driver.shownItem->releaseNotesURL, QUrl(QStringLiteral("https://example.invalid/notes")));
        QCOMPARE(harness.driver.lastProgress, (std::pair<qint64, qint64>{archive.size(), archive.size()}));

        // Compares the complete log, so an added, missing or reordered call fails here. The two
        // modal alert calls enclose the message about the verified download, and the session is
        // dismissed after the cycle is reported as finished.
        QCOMPARE(harness.log.calls(),
                 (QStringList{"didFindValidUpdate:57", "willHandleShowingUpdate:1:57:1", "showUpdateFound:57:0.3.0:1",
                              "showDownloadStarted:57", "willShowModalAlert", "showDownloadedAndVerified:57",
                              "didShowModalAlert", "didFinishUpdateCycle:0:none", "willFinishUpdateSession",
                              "dismissUpdateSession"}));
    }

    void laterEndsTheCycleWithoutError()
    {
        const QByteArray archive = archiveBytes();
        serveFeed(QStringLiteral("/feed.json"), feed(QStringLiteral("57"), archive));
        m_https->setResponse(kArchivePath, LocalWebServer::Response::ok(archive));

        Harness harness;
        // Makes the driver keep the updater's answer callback in pendingChoice instead of calling
        // it, so the session stays open until the test answers.
        harness.driver.answersUpdate = false;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QVERIFY(harness.updater().start(nullptr));
        harness.controller->checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(harness.driver.pendingChoice != nullptr, 20000);

        // A check while the update is shown brings it forward and starts nothing.
        QVERIFY(!harness.updater().canCheckForUpdates());
        harness.controller->checkForUpdates();
        QCOMPARE(harness.log.calls().mid(harness.log.calls().size() - 2),
                 (QStringList{"showUpdateInFocus", "didReceiveUserAttention:57"}));

        // Answers twice on purpose. The first answer ends the cycle, and the second must have no
        // effect, or the archive would be requested.
        harness.driver.pendingChoice(UpdateUserDriver::UpdateChoice::Later);
        harness.driver.pendingChoice(UpdateUserDriver::UpdateChoice::Download);
        waitForCycles(harness, 1);
        // Gives a wrongly started download or a second finish 50 ms to appear; without the pause
        // the checks below could pass too early.
        QTest::qWait(50);
        QCOMPARE(harness.log.calls(QStringLiteral("didFinishUpdateCycle")), QStringList{"didFinishUpdateCycle:0:none"});
        QVERIFY(!m_https->requests().contains(kArchivePath));
        QCOMPARE(m_https->requests().count(QStringLiteral("/feed.json")), 1);
        QCOMPARE(downloadedFiles(), QStringList());
    }

    void cancelMidDownloadRemovesThePartialFile()
    {
        const QByteArray archive = archiveBytes();
        serveFeed(QStringLiteral("/feed.json"), feed(QStringLiteral("57"), archive));
        auto held = LocalWebServer::Response::ok(archive);
        // Holds the reply back after 5000 of its 200000 bytes. The download therefore can't
        // complete before the driver cancels, which it does once a first byte has been reported.
        held.holdAfter = 5000;
        m_https->setResponse(kArchivePath, held);

        Harness harness;
        harness.driver.choice = UpdateUserDriver::UpdateChoice::Download;
        harness.driver.cancelAfterBytes = 1;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QVERIFY(harness.updater().start(nullptr));
        harness.controller->checkForUpdates();
        waitForCycles(harness, 1);

        QCOMPARE(harness.log.calls(QStringLiteral("userDidCancelDownload")).size(), 1);
        // Cancelling is reported as error 4007 at the end of the cycle, but not through didAbort,
        // which is kept for failures.
        QCOMPARE(harness.log.calls(QStringLiteral("didFinishUpdateCycle")), QStringList{"didFinishUpdateCycle:0:4007"});
        QVERIFY(harness.delegate.lastError->is(UpdaterErrorCode::UserCancelled));
        QCOMPARE(harness.log.calls(QStringLiteral("didAbort")), QStringList());
        QCOMPARE(downloadedFiles(), QStringList());
        QCOMPARE(harness.revealer.paths(), QStringList());
    }

    void userCheckJoinsARunningBackgroundCheck()
    {
        const QByteArray archive = archiveBytes();
        serveFeed(QStringLiteral("/feed.json"), feed(QString::number(kRunningBuild), archive));
        // Must equal the feed signed just above byte for byte, because the signature served there
        // is still the one in use. The same arguments to feed() see to that.
        auto held = LocalWebServer::Response::ok(feed(QString::number(kRunningBuild), archive));
        held.holdAfter = 10;
        m_https->setResponse(QStringLiteral("/feed.json"), held);

        Harness harness;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QVERIFY(harness.updater().start(nullptr));
        QCOMPARE(harness.scheduler.delays(), QList<double>{60});
        harness.scheduler.runAll();
        // The feed has been asked for and its signature not yet, so the background check is known
        // to be under way when the user's check arrives.
        QTRY_COMPARE_WITH_TIMEOUT(m_https->requests(), QStringList{"/feed.json"}, 20000);

        // A running background check doesn't stop the user from asking, unlike an update already
        // on show.
        QVERIFY(harness.updater().canCheckForUpdates());
        harness.controller->checkForUpdates();
        m_https->releaseHeld();
        waitForCycles(harness, 1);

        // One request for each path shows that the user's check took over the running fetch. The
        // cycle then ends with kind 0, and its result is shown, which a purely background check
        // wouldn't do.
        QCOMPARE(m_https->requests(), (QStringList{"/feed.json", "/feed.json.sig"}));
        QCOMPARE(harness.log.calls(QStringLiteral("didFinishUpdateCycle")), QStringList{"didFinishUpdateCycle:0:1001"});
        QCOMPARE(harness.log.calls(QStringLiteral("showUpdateNotFound")).size(), 1);
    }

    void automaticChecksFollowTheSchedule()
    {
        const QByteArray archive = archiveBytes();
        serveFeed(QStringLiteral("/feed.json"), feed(QString::number(kRunningBuild), archive));

        Harness harness;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QCOMPARE(harness.updater().updateCheckInterval(), 21600.0);
        QVERIFY(harness.updater().automaticallyChecksForUpdates());
        QVERIFY(!harness.updater().lastUpdateCheckDate());
        // Making the updater and reading its defaults writes nothing to disk.
        QVERIFY(!QFile::exists(settingsFile()));
        QCOMPARE(harness.scheduler.size(), 0);

        QVERIFY(harness.updater().start(nullptr));
        // Starting again succeeds but must not schedule a second look, so a single delay of 60
        // seconds is expected.
        QVERIFY(harness.updater().start(nullptr));
        QCOMPARE(harness.scheduler.delays(), QList<double>{60});
        QCOMPARE(m_https->requests(), QStringList());

        // None completed: due at the first look.
        const QDateTime started = harness.now;
        harness.scheduler.runAll();
        // The next look is scheduled as the check begins, before the cycle has finished. The delay
        // is the full interval of 21600 seconds, or six hours.
        QCOMPARE(harness.scheduler.delays(), QList<double>{21600});
        waitForCycles(harness, 1);
        QCOMPARE(harness.log.calls(QStringLiteral("didFinishUpdateCycle")), QStringList{"didFinishUpdateCycle:1:1001"});
        // Nothing is shown for a background check that found nothing.
        QCOMPARE(harness.log.calls(QStringLiteral("showUpdateNotFound")), QStringList());
        QCOMPARE(harness.updater().lastUpdateCheckDate(), started);

        // 1000 s later: not due, looked at again when it will be.
        harness.now = started.addSecs(1000);
        // Running the scheduler doesn't move the clock; the test sets both by hand. With 1000
        // seconds gone, 21600 - 1000 = 20600 remain.
        harness.scheduler.runAll();
        QCOMPARE(harness.scheduler.delays(), QList<double>{20600});
        QCOMPARE(m_https->requests().count(QStringLiteral("/feed.json")), 1);

        // Off: nothing checked however old the last check.
        harness.now = started.addSecs(21600);
        harness.updater().setAutomaticallyChecksForUpdates(false);
        harness.scheduler.runAll();
        // Looks go on while checking is off, so turning it on again needs no new start.
        QCOMPARE(harness.scheduler.delays(), QList<double>{21600});
        QCOMPARE(m_https->requests().count(QStringLiteral("/feed.json")), 1);

        // On again and the interval passed: checked.
        harness.updater().setAutomaticallyChecksForUpdates(true);
        // Exactly 21600 seconds have passed since the first check, so an interval that has just
        // run out already counts as due.
        harness.scheduler.runAll();
        waitForCycles(harness, 2);
        QCOMPARE(m_https->requests().count(QStringLiteral("/feed.json")), 2);
        QCOMPARE(harness.updater().lastUpdateCheckDate(), harness.now);
    }

    void aStoredCheckTimeDefersTheFirstAutomaticCheck()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // The temporary QSettings writes the file when it is destroyed at the end of the
        // statement, before the updater is made and reads it. The local time has to equal the
        // harness's starting time for the sums below to hold.
        QSettings(settingsFile(), QSettings::IniFormat)
            .setValue("updaterLastCheckTime", double(now.addSecs(-21000).toSecsSinceEpoch()));

        Harness harness;
        harness.make(configuration(m_https->url(QStringLiteral("/feed.json"))));
        QCOMPARE(harness.updater().lastUpdateCheckDate(), now.addSecs(-21000));
        QVERIFY(harness.updater().start(nullptr));
        harness.scheduler.runAll();
        // The stored check is 21000 seconds old, so 21600 - 21000 = 600 remain and no request is
        // made.
        QCOMPARE(harness.scheduler.delays(), QList<double>{600});
        QCOMPARE(m_https->requests(), QStringList());
    }

    void startNeedsAnHttpsFeedAndAKey_data()
    {
        QTest::addColumn<QString>("feedURL");
        QTest::addColumn<QString>("publicKey");
        // A real key for the rows where the feed address is at fault, so that the key can't be the
        // reason for the refusal.
        const QString key = QString::fromLatin1(TestSigningKey().publicKeyBase64());
        QTest::newRow("no feed") << QString() << key;
        QTest::newRow("http feed") << QStringLiteral("http://127.0.0.1/feed.json") << key;
        QTest::newRow("no key") << QStringLiteral("https://127.0.0.1/feed.json") << QString();
        // Correct Base64 that decodes to 31 bytes, so the length must be checked after decoding.
        // The row below has characters outside the Base64 alphabet instead.
        QTest::newRow("short key") << QStringLiteral("https://127.0.0.1/feed.json")
                                   << QString::fromLatin1(QByteArray(31, 'k').toBase64());
        QTest::newRow("key not Base64") << QStringLiteral("https://127.0.0.1/feed.json") << QStringLiteral("@@@@");
    }

    void startNeedsAnHttpsFeedAndAKey()
    {
        QFETCH(QString, feedURL);
        QFETCH(QString, publicKey);
        // The local variable hides the method of the same name, hence the explicit this.
        UpdaterConfiguration configuration = this->configuration(feedURL);
        configuration.publicKey = publicKey;
        Harness harness;
        harness.make(configuration);
        UpdaterError error;
        QVERIFY(!harness.updater().start(&error));
        QVERIFY(error.is(UpdaterErrorCode::NotConfigured));
        QVERIFY(!harness.updater().canCheckForUpdates());
        // Asking for a check after a failed start must do nothing. The short wait below lets
        // queued work run before the log is found empty.
        harness.controller->checkForUpdates();
        QCOMPARE(harness.scheduler.size(), 0);
        QTest::qWait(50);
        QCOMPARE(harness.log.calls(), QStringList());
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop for the servers and
// timers without needing a display. The .moc file is included below because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateFeedUpdater)
#include "TestUpdateFeedUpdater.moc"
