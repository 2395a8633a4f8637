/*
 * Drives a real FeedSoftwareUpdateController against a fake updater and checks the availability
 * status it publishes, the events it logs and what it asks of the presentation coordinator. Each
 * test builds a Fixture, whose factory hands the controller the fake and keeps the two delegate
 * references the controller passes in. Tests then call those delegates as the updater would, and
 * read status, log, coordinator calls and change count back. Outside a presentation a result shows
 * at once; while one is active it is held until willFinishUpdateSession. The data-driven tests
 * spell callbacks as strings that Fixture::run turns into delegate calls.
 */
#include "support/FakeStandardUpdaterController.h"
#include "support/TestSupport.h"

#include "shell/FeedSoftwareUpdateController.h"
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include <QTest>
#include <QThread>

using namespace tovarine;
using namespace tovarine::test;
using hostkit::UpdaterError;
using hostkit::UpdaterErrorCode;
using Availability = SoftwareUpdateAvailability;

// Test columns of this type travel through QVariant in addColumn and QFETCH, which needs the
// metatype. The macro has to stand outside any namespace, so the type is named in full.
Q_DECLARE_METATYPE(tovarine::SoftwareUpdateAvailability)
Q_DECLARE_METATYPE(std::optional<tovarine::hostkit::UpdaterError>)

namespace {

// The failed status is compared with this whole sentence for several error codes (2002, 2004,
// 3002, 3003, 5001), so the code must not show in the status; it appears in the log metadata
// instead.
const QString kUnable = QStringLiteral("Unable to check for updates. Download the latest build manually.");

// The message is deliberately unlike kUnable: were the controller to put the error's own text into
// the status, the comparisons with failed(kUnable) would break.
UpdaterError updaterError(UpdaterErrorCode code)
{
    return UpdaterError::updater(code, QStringLiteral("fixed sentence"));
}

// The version is the build number and displayVersion the readable one, so logs must carry
// updateBuild=57 and updateVersion=0.3.0. Both differ from the running bundle's 56 and 0.2.0, so
// mixing up the item and the bundle shows.
hostkit::UpdateItem item()
{
    hostkit::UpdateItem update;
    update.version = QStringLiteral("57");
    update.displayVersion = QStringLiteral("0.3.0");
    return update;
}

/// Counts what the delegate asked of the coordinator.
class RecordingCoordinator final : public SoftwareUpdateModalPresentationCoordinating {
public:
    void prepareForUpdaterPresentation() override { calls << QStringLiteral("prepare"); }
    void bringUpdaterWindowToFront() override { calls << QStringLiteral("front"); }
    void finishUpdaterPresentation() override { calls << QStringLiteral("finish"); }
    // Kept in call order, so tests can compare whole sequences and not just totals.
    QStringList calls;
};

// Member order matters: the controller is declared after the log and the coordinator it is given,
// so it is destroyed before them.
struct Fixture {
    RecordingLog log;
    std::shared_ptr<RecordingCoordinator> coordinator = std::make_shared<RecordingCoordinator>();
    // Non-owning. Ownership leaves with the factory's return value, and this pointer is only for
    // looking inside the fake afterwards.
    FakeStandardUpdaterController* fake = nullptr;
    // Both delegate pointers are filled in by the factory and refer to objects passed in by the
    // controller; use them only while the controller lives.
    hostkit::UpdaterDelegate* updaterDelegate = nullptr;
    hostkit::UpdateUserDriverDelegate* driverDelegate = nullptr;
    std::unique_ptr<FeedSoftwareUpdateController> controller;
    int changes = 0;
    bool changedOffMainThread = false;

    // With the defaults the updater starts without error and has no earlier check on record. Pass
    // starts as false to build the controller without starting the updater.
    explicit Fixture(bool starts = true, std::optional<UpdaterError> startError = std::nullopt,
                     std::optional<QDateTime> lastCheck = std::nullopt)
    {
        AppBundle bundle;
        bundle.shortVersion = QStringLiteral("0.2.0");
        bundle.buildVersion = QStringLiteral("56");
        // The factory captures constructor parameters by reference, so the controller has to call
        // it before this constructor returns. updater() relies on the same thing, as it
        // dereferences fake without a test.
        controller = std::make_unique<FeedSoftwareUpdateController>(
            log.logger(), coordinator, starts,
            FeedSoftwareUpdateController::Links{QUrl(QStringLiteral("https://127.0.0.1:8443/feed/appcast.json")),
                                                QUrl(QStringLiteral("https://example.com/notes")),
                                                QUrl(QStringLiteral("https://example.com/download"))},
            [&](hostkit::UpdaterDelegate& updater, hostkit::UpdateUserDriverDelegate& driver) {
                auto made = std::make_unique<FakeStandardUpdaterController>();
                // Set before the fake is handed over, because the controller may start the updater
                // within its own constructor and must then already meet the chosen error or date.
                made->fakeUpdater.startError = startError;
                made->fakeUpdater.lastCheck = lastCheck;
                fake = made.get();
                updaterDelegate = &updater;
                driverDelegate = &driver;
                return made;
            },
            bundle);
        // Connected only once the controller is built, so a notice sent during construction, for
        // instance by a failed start, is not in the count. Using the controller as context ends
        // the connection with it.
        QObject::connect(controller.get(), &SoftwareUpdateManaging::changed, controller.get(), [this] {
            ++changes;
            changedOffMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        });
    }

    FakeUpdateFeedUpdater& updater() const { return fake->fakeUpdater; }
    Availability status() const { return controller->status(); }

    // Reaches a starting status through the controller's ordinary entry points. Idle needs no
    // step, since a fresh fixture whose updater started is already idle.
    void bringTo(const Availability& status)
    {
        if (status.kind == Availability::Kind::Checking)
            controller->checkForUpdates();
        else if (status.kind == Availability::Kind::Failed)
            updaterDelegate->didAbort(updaterError(UpdaterErrorCode::FeedUnavailable));
        else if (status.kind == Availability::Kind::NoUpdateFound)
            updaterDelegate->didNotFindUpdate(std::nullopt);
        // A failed comparison returns from this helper only; the failure is recorded but the
        // calling test function goes on.
        QCOMPARE(controller->status(), status);
    }

    /// Runs one callback by name: "<callback>[:<error code>]".
    void run(const QString& callback)
    {
        // For example "abort:4007" gives the name "abort" and the code "4007", while "finish"
        // gives an empty code and so no error.
        const QString name = callback.section(QLatin1Char(':'), 0, 0);
        const QString code = callback.section(QLatin1Char(':'), 1, 1);
        // The callbacks downloadFailed and abort dereference this, so their strings must carry a
        // code. For notFound and finish the code is optional.
        const std::optional<UpdaterError> error =
            code.isEmpty() ? std::nullopt : std::optional(updaterError(UpdaterErrorCode(code.toInt())));
        if (name == QLatin1String("found"))
            updaterDelegate->didFindValidUpdate(item());
        else if (name == QLatin1String("notFound"))
            updaterDelegate->didNotFindUpdate(error);
        else if (name == QLatin1String("downloadFailed"))
            updaterDelegate->failedToDownloadUpdate(item(), *error);
        else if (name == QLatin1String("cancelled"))
            updaterDelegate->userDidCancelDownload();
        else if (name == QLatin1String("abort"))
            updaterDelegate->didAbort(*error);
        else if (name == QLatin1String("finish"))
            updaterDelegate->didFinishUpdateCycle(hostkit::UpdateCheckKind::UserInitiated, error);
        else
            QFAIL("unknown callback");
    }

    QStringList operations() const
    {
        QStringList result;
        for (const AppLogEvent& event : log.events())
            result << event.operation();
        return result;
    }
};

} // namespace

class TestFeedSoftwareUpdateController final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers both values of starts. Comparing the whole call list shows that creation starts the
    // updater but does not itself ask for a check.
    void creationConfiguresAndStartsTheUpdater()
    {
        const QDateTime stored(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC);
        Fixture f(true, std::nullopt, stored);
        QCOMPARE(f.updater().interval, 21600.0);
        QVERIFY(f.updater().automatic);
        QVERIFY(f.controller->automaticallyChecksForUpdates());
        QCOMPARE(f.updater().calls, QStringList{QStringLiteral("start")});
        QVERIFY(f.controller->isUpdaterStarted());
        QCOMPARE(f.status(), Availability::idle());
        QCOMPARE(f.controller->lastUpdateCheckDate(), Date::fromDateTime(stored));
        QCOMPARE(f.log.events(QStringLiteral("start-updater")).size(), 1);

        // The fake exists even when the updater is not started, which is why its empty call list
        // can be read here.
        Fixture later(false);
        QVERIFY(later.updater().calls.isEmpty());
        QVERIFY(!later.controller->isUpdaterStarted());
        QCOMPARE(later.controller->lastUpdateCheckDate(), std::nullopt);
    }

    void lastCheckDateFollowsTheUpdaterOnTheMainThread()
    {
        Fixture f;
        const QDateTime completed(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        f.updater().completeCheck(completed);
        // Runs the event loop until the date arrives, so the test does not depend on it being
        // there when completeCheck returns.
        QTRY_COMPARE(f.controller->lastUpdateCheckDate(), Date::fromDateTime(completed));
        QCOMPARE(f.changes, 1);
        // The same date told again is no change.
        f.updater().completeCheck(completed);
        // Lets the event loop run for a while, so that a wrongly sent second notice would be
        // delivered before the count is compared.
        QTest::qWait(20);
        QCOMPARE(f.changes, 1);
        QVERIFY(!f.changedOffMainThread);
    }

    // The rows state these rules: code 1001 means no update, whichever callback brings it. Code
    // 4007 and a cancelled download turn Checking into idle but leave an earlier result alone. The
    // other codes used here give the failed status, even over an earlier result. A finish without
    // error only ends Checking.
    void transitions_data()
    {
        QTest::addColumn<Availability>("start");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<Availability>("expected");

        const Availability idle = Availability::idle();
        const Availability checking = Availability::checking();
        const Availability none = Availability::noUpdateFound();
        const Availability failed = Availability::failed(kUnable);
        // Finding an update is not a result in itself: the status remains Checking until a later
        // callback settles it.
        QTest::newRow("valid update leaves checking") << checking << "found" << checking;
        QTest::newRow("no update") << checking << "notFound" << none;
        QTest::newRow("no update with 1001") << idle << "notFound:1001" << none;
        QTest::newRow("download failed") << checking << "downloadFailed:3003" << failed;
        QTest::newRow("download cancelled while checking") << checking << "cancelled" << idle;
        // The counterpart of the row above: a cancel clears only a running check, so the "no
        // update" result survives.
        QTest::newRow("download cancelled after a result") << none << "cancelled" << none;
        QTest::newRow("abort 1001") << checking << "abort:1001" << none;
        QTest::newRow("abort 4007 while checking") << checking << "abort:4007" << idle;
        QTest::newRow("abort 4007 keeps a failure") << failed << "abort:4007" << failed;
        QTest::newRow("abort with a fault") << checking << "abort:2004" << failed;
        QTest::newRow("cycle finished") << checking << "finish" << idle;
        QTest::newRow("cycle finished from idle") << idle << "finish" << idle;
        QTest::newRow("cycle finished 1001") << checking << "finish:1001" << none;
        QTest::newRow("cycle finished 4007") << checking << "finish:4007" << idle;
        QTest::newRow("cycle finished 4007 keeps a failure") << failed << "finish:4007" << failed;
        // Starts from a finished result on purpose: unlike a cancel, a fault replaces what was
        // shown before.
        QTest::newRow("cycle finished with a fault") << none << "finish:2002" << failed;
    }

    // Each row runs twice on fresh fixtures, once with the result published at once and once with
    // it held back. Both runs must end in the same status.
    void transitions()
    {
        QFETCH(Availability, start);
        QFETCH(QString, callback);
        QFETCH(Availability, expected);
        {
            Fixture f;
            f.bringTo(start);
            f.run(callback);
            QCOMPARE(f.status(), expected);
        }
        {
            // The same while the updater's window is up: parked until the cycle's end.
            Fixture f;
            f.bringTo(start);
            f.driverDelegate->willShowModalAlert();
            QVERIFY(f.controller->isUserDriverUpdatePresentationActive());
            f.run(callback);
            // While the presentation is active the callback leaves no visible trace; the old
            // status is still reported.
            QCOMPARE(f.status(), start);
            f.driverDelegate->willFinishUpdateSession();
            QVERIFY(!f.controller->isUserDriverUpdatePresentationActive());
            // The "found" row is still Checking here, so closing the session does not by itself
            // reset the status; only a held result does.
            QCOMPARE(f.status(), expected);
        }
    }

    // Several callbacks within one presentation. A new result replaces the held one, but a plain
    // finish or a cancel must not, although the published status still reads Checking at that
    // moment.
    void parkedResults_data()
    {
        QTest::addColumn<QStringList>("callbacks");
        QTest::addColumn<Availability>("expected");
        // A finish without error after a parked result does not park idle over it.
        QTest::newRow("no update, then finished")
            << QStringList{"notFound:1001", "finish"} << Availability::noUpdateFound();
        // The cancel has to be weighed against the held result. Judged by the published status,
        // Checking, it would turn the outcome into idle.
        QTest::newRow("no update, then cancelled")
            << QStringList{"notFound", "cancelled"} << Availability::noUpdateFound();
        QTest::newRow("finished alone") << QStringList{"finish"} << Availability::idle();
        // This row and its reverse together show that order decides: neither a failure nor "no
        // update" outranks the other.
        QTest::newRow("the later of two results")
            << QStringList{"notFound", "downloadFailed:3002"} << Availability::failed(kUnable);
        QTest::newRow("the later of two results, reversed")
            << QStringList{"downloadFailed:3002", "notFound"} << Availability::noUpdateFound();
    }

    void parkedResults()
    {
        QFETCH(QStringList, callbacks);
        QFETCH(Availability, expected);
        Fixture f;
        f.controller->checkForUpdates();
        // Here the presentation begins through the showing of an update rather than an alert; the
        // leading true is what makes it begin, as a false does not.
        f.driverDelegate->willHandleShowingUpdate(true, item(), {true});
        for (const QString& callback : callbacks)
            f.run(callback);
        QCOMPARE(f.status(), Availability::checking());
        // Taken after the check and the callbacks, so the comparison below counts only what the
        // end of the session sends: one notice, however many callbacks were held.
        const int changes = f.changes;
        f.driverDelegate->willFinishUpdateSession();
        QCOMPARE(f.status(), expected);
        QCOMPARE(f.changes, changes + 1);
    }

    // The kind column is used only by the "finish" rows. Extras are "key=value" pairs that must be
    // in the metadata; leaving out "updateCheck=" also demands that this key is absent.
    void lifecycleMetadata_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<AppLogLevel>("level");
        QTest::addColumn<QStringList>("extras");

        QTest::newRow("valid update") << "found" << 0 << "appcast-did-find-valid-update" << AppLogLevel::Info
                                      << QStringList{"updateVersion=0.3.0", "updateBuild=57"};
        QTest::newRow("no update with error")
            << "notFound:1001" << 0 << "appcast-did-not-find-update" << AppLogLevel::Info
            << QStringList{"errorCode=1001", "errorCategory=no-update", "errorDomain=com.hollbeck.tovarine.updater"};
        QTest::newRow("download failed") << "downloadFailed:3003" << 0 << "appcast-failed-to-download-update"
                                         << AppLogLevel::Warning
                                         << QStringList{"updateBuild=57", "errorCategory=appcast-3003"};
        QTest::newRow("cancelled") << "cancelled" << 0 << "appcast-user-did-cancel-download" << AppLogLevel::Info
                                   << QStringList{};
        QTest::newRow("abort 4007") << "abort:4007" << 0 << "appcast-did-abort-user-cancelled" << AppLogLevel::Info
                                    << QStringList{"errorCategory=user-cancelled"};
        QTest::newRow("abort fault") << "abort:2005" << 0 << "appcast-did-abort-with-error" << AppLogLevel::Warning
                                     << QStringList{"errorCategory=appcast-2005"};
        QTest::newRow("finished, manual") << "finish" << 0 << "appcast-did-finish-update-cycle" << AppLogLevel::Info
                                          << QStringList{"updateCheck=manual"};
        QTest::newRow("finished, background") << "finish" << 1 << "appcast-did-finish-update-cycle" << AppLogLevel::Info
                                              << QStringList{"updateCheck=background"};
        QTest::newRow("finished, information") << "finish" << 2 << "appcast-did-finish-update-cycle"
                                               << AppLogLevel::Info << QStringList{"updateCheck=information"};
        // The value 9 is cast to the enum unchecked, to show that a kind the controller does not
        // know is logged as "unknown".
        QTest::newRow("finished, unknown kind") << "finish" << 9 << "appcast-did-finish-update-cycle"
                                                << AppLogLevel::Info << QStringList{"updateCheck=unknown"};
        // A finish with code 1001 is logged under the same operation as didNotFindUpdate, and
        // without the check kind, although a kind is passed in.
        QTest::newRow("finished 1001, no check kind") << "finish:1001" << 1 << "appcast-did-not-find-update"
                                                      << AppLogLevel::Info << QStringList{"errorCategory=no-update"};
        QTest::newRow("finished 4007") << "finish:4007" << 1 << "appcast-did-finish-update-cycle-user-cancelled"
                                       << AppLogLevel::Info
                                       << QStringList{"updateCheck=background", "errorCategory=user-cancelled"};
        QTest::newRow("finished with a fault")
            << "finish:2003" << 1 << "appcast-did-finish-update-cycle-with-error" << AppLogLevel::Warning
            << QStringList{"updateCheck=background", "errorCode=2003", "errorCategory=appcast-2003"};
    }

    void lifecycleMetadata()
    {
        QFETCH(QString, callback);
        QFETCH(int, kind);
        QFETCH(QString, operation);
        QFETCH(AppLogLevel, level);
        QFETCH(QStringList, extras);
        Fixture f;
        // Drops what creation logged, such as the start of the updater, so that the single event
        // expected below is the callback's own.
        f.log.clear();
        // Finish is called directly, because run() always reports a user-initiated check and these
        // rows need other kinds.
        if (callback.startsWith(QLatin1String("finish"))) {
            const QString code = callback.section(QLatin1Char(':'), 1, 1);
            f.updaterDelegate->didFinishUpdateCycle(
                hostkit::UpdateCheckKind(kind),
                code.isEmpty() ? std::nullopt : std::optional(updaterError(UpdaterErrorCode(code.toInt()))));
        } else {
            f.run(callback);
        }
        const QList<AppLogEvent> events = f.log.events();
        QCOMPARE(events.size(), 1);
        const AppLogEvent& event = events.first();
        QCOMPARE(event.operation(), operation);
        QCOMPARE(event.level(), level);
        QCOMPARE(event.category(), AppLogCategory::Updates);
        QCOMPARE(event.message(), QStringLiteral("Software update lifecycle event"));
        LogMetadata expected{
            {QStringLiteral("appVersion"), QStringLiteral("0.2.0")},
            {QStringLiteral("appBuild"), QStringLiteral("56")},
            {QStringLiteral("feedHost"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("feedPath"), QStringLiteral("/feed/appcast.json")},
        };
        // Splits at the first "=" only: "updateBuild=57" gives the key updateBuild and the value
        // 57, and a value could itself contain "=".
        for (const QString& extra : extras)
            expected[extra.section(QLatin1Char('='), 0, 0)] = extra.section(QLatin1Char('='), 1);
        const LogMetadata& metadata = event.metadata();
        // Only the expected keys are compared, so further metadata does not fail the test. A
        // missing key is replaced by a marker, since at() would throw.
        for (const auto& [key, value] : expected)
            QCOMPARE(metadata.count(key) ? metadata.at(key) : QStringLiteral("<absent>"), value);
        const bool noCheckKind = extras.filter(QStringLiteral("updateCheck=")).isEmpty();
        // Works both ways: the key must be absent when the row does not list it, and present when
        // it does.
        QCOMPARE(metadata.count(QStringLiteral("updateCheck")) == 0, noCheckKind);
    }

    // The domain is looked at before the code: 1001 is "no-update" only in the updater's own
    // domain and plain "external-1001" in another.
    void errorCategories_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("category");
        const QString ours = QString::fromLatin1(hostkit::kUpdaterErrorDomain);
        QTest::newRow("no update") << ours << 1001 << "no-update";
        QTest::newRow("cancelled") << ours << 4007 << "user-cancelled";
        QTest::newRow("another updater code") << ours << 2004 << "appcast-2004";
        QTest::newRow("another domain") << "org.qt.network" << 1001 << "external-1001";
        // The code is appended with its sign, which gives the double hyphen: "external-" followed
        // by "-13".
        QTest::newRow("another domain, negative") << "posix" << -13 << "external--13";
    }

    void errorCategories()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, category);
        QCOMPARE(FeedSoftwareUpdateController::errorCategory({domain, code, {}}), category);
    }

    // Fixes who wins when metadata keys collide: the caller's entry beats the app's own, and
    // values from the update item or the error beat the caller's.
    void callerEntriesGiveWayToItemAndError()
    {
        Fixture f;
        f.log.clear();
        const hostkit::UpdateItem update = item();
        const UpdaterError error{QStringLiteral("posix"), 5, {}};
        // Three collisions in one call: appVersion is also set from the bundle (0.2.0),
        // updateBuild from the item (57) and errorCode from the error (5). Only the first keeps
        // the text "caller".
        f.controller->logLifecycleEvent(QStringLiteral("probe"), AppLogLevel::Info,
                                        {{QStringLiteral("appVersion"), QStringLiteral("caller")},
                                         {QStringLiteral("updateBuild"), QStringLiteral("caller")},
                                         {QStringLiteral("errorCode"), QStringLiteral("caller")}},
                                        &update, &error);
        const LogMetadata metadata = f.log.events().first().metadata();
        QCOMPARE(metadata.at(QStringLiteral("appVersion")), QStringLiteral("caller"));
        QCOMPARE(metadata.at(QStringLiteral("updateBuild")), QStringLiteral("57"));
        QCOMPARE(metadata.at(QStringLiteral("errorCode")), QStringLiteral("5"));
        QCOMPARE(metadata.at(QStringLiteral("errorCategory")), QStringLiteral("external-5"));
    }

    void manualCheckWhileChecking_data()
    {
        QTest::addColumn<bool>("canCheck");
        QTest::newRow("the updater can check") << true;
        QTest::newRow("the updater is busy") << false;
    }

    // A second manual check during a running one brings the updater's window forward instead of
    // starting over. The updater is asked again only if it says it can check, and then by "check",
    // not "userCheck".
    void manualCheckWhileChecking()
    {
        QFETCH(bool, canCheck);
        Fixture f;
        f.controller->checkForUpdates();
        QCOMPARE(f.status(), Availability::checking());
        QCOMPARE(f.updater().calls, (QStringList{QStringLiteral("start"), QStringLiteral("userCheck")}));
        QCOMPARE(f.log.events(QStringLiteral("manual-update-check")).size(), 1);

        f.updater().canCheck = canCheck;
        f.controller->checkForUpdates();
        QStringList expected{QStringLiteral("start"), QStringLiteral("userCheck")};
        if (canCheck)
            expected << QStringLiteral("check");
        QCOMPARE(f.updater().calls, expected);
        // The window comes forward in both rows, so a busy updater still gives the user a visible
        // answer.
        QCOMPARE(f.coordinator->calls, QStringList{QStringLiteral("front")});
        QCOMPARE(f.log.events(QStringLiteral("manual-update-check-focus-existing")).size(), 1);
        QCOMPARE(f.status(), Availability::checking());
    }

    // A failed start is not final: each manual check tries the start again, and goes on to check
    // only if that succeeds.
    void failedStartIsRetriedByAManualCheck()
    {
        Fixture f(true, updaterError(UpdaterErrorCode::NotConfigured));
        QCOMPARE(f.status(), Availability::failed(kUnable));
        const QList<AppLogEvent> failed = f.log.events(QStringLiteral("appcast-start-updater-failed"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0].level(), AppLogLevel::Warning);
        QCOMPARE(failed[0].metadata().at(QStringLiteral("errorCategory")), QStringLiteral("appcast-5001"));

        // The start fails again: no check.
        f.controller->checkForUpdates();
        // The first start is from creation, the second from this manual check. No "userCheck"
        // follows, because the updater is still not running.
        QCOMPARE(f.updater().calls, (QStringList{QStringLiteral("start"), QStringLiteral("start")}));
        QCOMPARE(f.log.events(QStringLiteral("manual-update-check-updater-unavailable")).size(), 1);
        QCOMPARE(f.status(), Availability::failed(kUnable));

        // Now it can start: the check runs.
        f.updater().startError.reset();
        f.controller->checkForUpdates();
        QVERIFY(f.controller->isUpdaterStarted());
        // Skips the two failed starts, leaving the third start and the check that follows it in
        // the same call.
        QCOMPARE(f.updater().calls.mid(2), (QStringList{QStringLiteral("start"), QStringLiteral("userCheck")}));
        QCOMPARE(f.status(), Availability::checking());
    }

    // Begin and end are paired for the coordinator however often the driver repeats itself: one
    // prepare, one finish, and no finish without a prepare. The log is not paired this way and
    // records the repeats too.
    void presentationBeginsOnceAndEndsOnlyAfterABegin()
    {
        Fixture f;
        f.driverDelegate->willFinishUpdateSession();
        QVERIFY(f.coordinator->calls.isEmpty());
        QCOMPARE(f.log.events(QStringLiteral("updater-modal-will-finish-session")).size(), 1);

        // With false the controller takes no part in showing the update: nothing is logged and no
        // presentation begins.
        f.driverDelegate->willHandleShowingUpdate(false, item(), {});
        QVERIFY(f.log.events(QStringLiteral("updater-modal-will-show-update")).isEmpty());
        QVERIFY(!f.controller->isUserDriverUpdatePresentationActive());

        f.driverDelegate->willShowModalAlert();
        f.driverDelegate->willShowModalAlert();
        f.driverDelegate->willHandleShowingUpdate(true, item(), {});
        // Two alerts and an update have announced themselves by now, but only the first of them
        // prepares.
        QCOMPARE(f.coordinator->calls, QStringList{QStringLiteral("prepare")});
        f.driverDelegate->didShowModalAlert();
        f.driverDelegate->didReceiveUserAttention(item());
        f.driverDelegate->willFinishUpdateSession();
        f.driverDelegate->willFinishUpdateSession();
        // The two "front" entries come from the shown alert and from the user's attention. The
        // second end of the session adds nothing.
        QCOMPARE(f.coordinator->calls, (QStringList{QStringLiteral("prepare"), QStringLiteral("front"),
                                                    QStringLiteral("front"), QStringLiteral("finish")}));
        const QList<AppLogEvent> alerts = f.log.events(QStringLiteral("updater-modal-will-show-alert"));
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0].level(), AppLogLevel::Debug);
        QCOMPARE(alerts[0].message(), QStringLiteral("Software update modal presentation changed"));
        QCOMPARE(alerts[0].metadata().at(QStringLiteral("source")), QStringLiteral("appcast-standard-user-driver"));
    }

    // The count follows the status, not the callbacks. Finish while idle leaves 0, two "no update"
    // results give 1, two faults with the same outcome give 2, and a held result adds its one
    // notice when the session ends.
    void changeNoticeOnlyOnChange()
    {
        Fixture f;
        f.run(QStringLiteral("finish"));
        QCOMPARE(f.changes, 0);
        f.run(QStringLiteral("notFound"));
        f.run(QStringLiteral("notFound:1001"));
        QCOMPARE(f.changes, 1);
        f.run(QStringLiteral("abort:2002"));
        f.run(QStringLiteral("finish:2002"));
        QCOMPARE(f.changes, 2);
        // Parked and then published: one notice, at the end.
        f.driverDelegate->willShowModalAlert();
        f.run(QStringLiteral("notFound"));
        QCOMPARE(f.changes, 2);
        f.driverDelegate->willFinishUpdateSession();
        QCOMPARE(f.changes, 3);
        QVERIFY(!f.changedOffMainThread);
    }

    // The feed address goes back to the updater as a string with its port intact. The links are
    // passed by position, so this also catches two of them being swapped.
    void feedRequestAnswersTheBuiltFeed()
    {
        Fixture f;
        QCOMPARE(f.updaterDelegate->feedURLString(), QStringLiteral("https://127.0.0.1:8443/feed/appcast.json"));
        QCOMPARE(f.controller->releaseNotesURL(), QUrl(QStringLiteral("https://example.com/notes")));
        QCOMPARE(f.controller->manualDownloadURL(), QUrl(QStringLiteral("https://example.com/download")));
    }
};

// Supplies the application object that the event loop and the main-thread check in Fixture need.
// The .moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFeedSoftwareUpdateController)
#include "TestFeedSoftwareUpdateController.moc"
