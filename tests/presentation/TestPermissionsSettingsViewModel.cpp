/*
 * Checks how the settings page turns permission checks and trips to the system settings into a
 * message, an attention marker, Input Monitoring guidance and a last-checked text. The model is
 * built directly on two fakes: a test puts the next check's result into found, calls refresh or
 * recheck, and reads the properties. The two calls differ in wording, because refresh announces a
 * lost permission while recheck shows the general summary. Dismissals and settings requests are
 * remembered by the model, so the order of calls matters.
 */
#include "presentation/PermissionsSettingsViewModel.h"
#include "support/PermissionFakes.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace tovarine;
using Kind = PermissionKind;
using Status = PermissionGrantStatus;

namespace {

// The three path texts are inserted into longer messages: RECORD goes with Input Monitoring, XTEST
// with Accessibility, and the combined one is used when settings can't be opened, whichever kind
// was asked for.
const QString kImPath = QStringLiteral("an X11 session whose display server offers RECORD");
const QString kAxPath = QStringLiteral("an X11 session whose display server offers XTEST");
const QString kPrivacyPath =
    QStringLiteral("an X11 session whose display server offers XTEST and RECORD (Wayland offers neither)");
const QString kImNeeded =
    QStringLiteral("Input Monitoring needs permission for paste shortcuts, Text Expansion, and Paste Queue.");
const QString kReady = QStringLiteral("Tovarine permissions are ready.");
const QString kPasteNeeded = QStringLiteral("Paste into other apps needs paste permission.");

// The text a refresh shows after a loss; title is the permission's display name and path one of
// the texts above.
QString changed(const QString& title, const QString& path)
{
    return title + QStringLiteral(" permission changed. Start Tovarine in ") + path +
           QStringLiteral(", then choose Recheck.");
}

// A revocation is a step from enabled to not enabled. The fake does no comparing of its own, so
// each snapshot has to state its losses.
PermissionRevocation revoked(Kind kind)
{
    return {kind, Status::Enabled, Status::NotEnabled};
}

/// A check's result: Input Monitoring and Accessibility as given, with revocations.
PermissionReadinessSnapshot found(Status inputMonitoring, Status accessibility,
                                  const QList<PermissionRevocation>& revocations = {})
{
    // The fixed time makes repeated results equal, which the signal test relies on, and gives the
    // last-checked test a known clock time.
    return {{{{Kind::InputMonitoring, inputMonitoring}, {Kind::Accessibility, accessibility}}},
            Date::fromSecondsSince1970(1'700'000'000),
            revocations};
}

} // namespace

Q_DECLARE_METATYPE(tovarine::PermissionReadinessSnapshot)
Q_DECLARE_METATYPE(std::optional<tovarine::PermissionKind>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPermissionsSettingsViewModel final : public QObject {
    Q_OBJECT

    test::FakeReadinessService m_readiness;
    test::FakeSettingsOpener m_opener;

private Q_SLOTS:
    // Runs once before the tests. tzset makes the C library take up the new TZ value, so the
    // expected clock time doesn't depend on the machine's zone.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void init()
    {
        m_readiness = {};
        m_opener = {};
    }

    // A new model runs no check by itself. Unknown counts as not enabled, so it asks for Input
    // Monitoring already, yet nothing was lost and no attention is raised.
    void beforeAnyCheck()
    {
        PermissionsSettingsViewModel model(m_readiness, m_opener);
        QCOMPARE(model.readiness(), PermissionReadinessSnapshot::unknown());
        QCOMPARE(model.message(), std::optional(kImNeeded));
        QCOMPARE(model.attentionKind(), std::nullopt);
        QCOMPARE(model.lastCheckedText(), QStringLiteral("Status has not been checked yet."));
        QCOMPARE(model.inputMonitoringGuidance(), std::nullopt);
        QCOMPARE(m_readiness.refreshes, 0);
    }

    // Each refresh or recheck in steps uses up one entry of results and dismiss uses none, so the
    // number of results must equal the number of checks.
    void checks_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<PermissionReadinessSnapshot>>("results");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<Kind>>("attention");

        const auto both = found(Status::NotEnabled, Status::NotEnabled,
                                {revoked(Kind::InputMonitoring), revoked(Kind::Accessibility)});
        const auto axLost = found(Status::Enabled, Status::NotEnabled, {revoked(Kind::Accessibility)});
        const auto ready = found(Status::Enabled, Status::Enabled);
        const std::optional<Kind> none;

        // When both are lost in one check, Input Monitoring wins the message as well as the
        // attention.
        QTest::newRow("both lost: Input Monitoring named")
            << QStringList{"refresh"} << QList{both} << std::optional(changed("Input Monitoring", kImPath))
            << std::optional(Kind::InputMonitoring);
        // The loss still raises the attention; only the message differs from that of a refresh.
        QTest::newRow("a loss found by recheck shows the summary")
            << QStringList{"recheck"} << QList{axLost} << std::optional(kPasteNeeded)
            << std::optional(Kind::Accessibility);
        // The attention outlasts a check that finds everything enabled, so message and attention
        // can disagree.
        QTest::newRow("no loss keeps the attention") << QStringList{"refresh", "refresh"} << QList{axLost, ready}
                                                     << std::optional(kReady) << std::optional(Kind::Accessibility);
        // The dismissal is remembered for the kind, even across a check that found it enabled: the
        // second loss changes the text but raises no attention.
        QTest::newRow("a dismissed kind: the text, no attention")
            << QStringList{"refresh", "dismiss", "refresh", "refresh"} << QList{axLost, ready, axLost}
            << std::optional(changed("Accessibility", kAxPath)) << none;
        // Traced: Accessibility is dismissed, the loss of Input Monitoring then raises its own
        // attention, and the repeated Accessibility loss changes the message but doesn't displace
        // it.
        QTest::newRow("a dismissed kind leaves another's attention")
            << QStringList{"refresh", "dismiss", "refresh", "refresh"}
            << QList{axLost, found(Status::NotEnabled, Status::Enabled, {revoked(Kind::InputMonitoring)}), axLost}
            << std::optional(changed("Accessibility", kAxPath)) << std::optional(Kind::InputMonitoring);
        // Dismissing without any attention present must not silence the first real loss.
        QTest::newRow("dismissing nothing remembers nothing")
            << QStringList{"dismiss", "recheck"} << QList{axLost} << std::optional(kPasteNeeded)
            << std::optional(Kind::Accessibility);
    }

    void checks()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<PermissionReadinessSnapshot>, results);
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<Kind>, attention);
        PermissionsSettingsViewModel model(m_readiness, m_opener);

        for (const QString& step : steps) {
            if (step == QLatin1String("dismiss")) {
                model.dismissAttention();
                continue;
            }
            // Taken right before the check, so every step sees its own result.
            m_readiness.found = results.takeFirst();
            if (step == QLatin1String("refresh"))
                model.refresh();
            else
                model.recheck();
            QCOMPARE(model.readiness(), m_readiness.found);
        }
        QCOMPARE(model.message(), message);
        QCOMPARE(model.attentionKind(), attention);
        QVERIFY(m_opener.requests.isEmpty());
    }

    // Listeners of statusChanged should be told once per operation, however many properties moved,
    // and not at all when nothing did.
    void oneStatusSignalPerChange()
    {
        PermissionsSettingsViewModel model(m_readiness, m_opener);
        QSignalSpy status(&model, &PermissionsSettingsViewModel::statusChanged);
        QSignalSpy readiness(&model, &PermissionsSettingsViewModel::readinessChanged);
        QSignalSpy messages(&model, &PermissionsSettingsViewModel::messageChanged);
        QSignalSpy attention(&model, &PermissionsSettingsViewModel::attentionKindChanged);

        // The readiness, the message and the attention all change at once.
        m_readiness.found = found(Status::Enabled, Status::NotEnabled, {revoked(Kind::Accessibility)});
        model.refresh();
        // Three property signals in total, but a single combined one.
        QCOMPARE(readiness.count() + messages.count() + attention.count(), 3);
        QCOMPARE(status.count(), 1);

        // The same result again alters no property, so the count stays at 1.
        model.refresh();
        QCOMPARE(status.count(), 1);

        model.dismissAttention();
        QCOMPARE(status.count(), 2);

        // The first hand-off brings the guidance along with its message.
        model.openSystemSettings(Kind::InputMonitoring);
        QCOMPARE(status.count(), 3);
    }

    void handOffs_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");

        QTest::newRow("Accessibility opened")
            << Kind::Accessibility << true
            << QStringLiteral("Opened the settings for Accessibility. Make sure Tovarine runs in ") + kAxPath +
                   QStringLiteral(", return here, then choose Recheck.");
        QTest::newRow("Accessibility not opened")
            << Kind::Accessibility << false
            << QStringLiteral("Could not open settings: no settings pane grants Accessibility here. Start "
                              "Tovarine in ") +
                   kPrivacyPath + QLatin1Char('.');
        QTest::newRow("Input Monitoring not opened")
            << Kind::InputMonitoring << false
            << QStringLiteral("Could not open settings: no settings pane grants Input Monitoring here. Start "
                              "Tovarine in ") +
                   kPrivacyPath + QLatin1Char('.');
    }

    // The message depends on whether the opener reported success, but the request is passed on
    // once in either case.
    void handOffs()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        m_opener.opens = opens;
        PermissionsSettingsViewModel model(m_readiness, m_opener);

        model.openSystemSettings(kind);

        QCOMPARE(m_opener.requests, QList{kind});
        QCOMPARE(model.message(), std::optional(message));
        // A hand-off checks nothing again.
        QCOMPARE(m_readiness.refreshes, 0);
        // The guidance appears for Input Monitoring even though opening failed, since it depends
        // on the request and not on its success.
        QCOMPARE(model.inputMonitoringGuidance().has_value(), kind == Kind::InputMonitoring);
    }

    // Only a check that lists Input Monitoring as enabled removes the guidance; unknown or absent
    // counts as still off.
    void inputMonitoringGuidanceFollowsTheLatestCheck_data()
    {
        QTest::addColumn<PermissionReadinessSnapshot>("check");
        QTest::addColumn<bool>("guided");

        QTest::newRow("still not enabled") << found(Status::NotEnabled, Status::Enabled) << true;
        QTest::newRow("unknown") << found(Status::Unknown, Status::Enabled) << true;
        QTest::newRow("missing from the check")
            << PermissionReadinessSnapshot{{{{Kind::Accessibility, Status::Enabled}}}, std::nullopt, {}} << true;
        QTest::newRow("enabled") << found(Status::Enabled, Status::NotEnabled) << false;
    }

    void inputMonitoringGuidanceFollowsTheLatestCheck()
    {
        QFETCH(PermissionReadinessSnapshot, check);
        QFETCH(bool, guided);
        PermissionsSettingsViewModel model(m_readiness, m_opener);
        // Asking for the other kind first shows that an Accessibility request brings no Input
        // Monitoring guidance, whatever the check finds.
        model.openSystemSettings(Kind::Accessibility);
        m_readiness.found = check;
        model.recheck();
        QCOMPARE(model.inputMonitoringGuidance(), std::nullopt);

        model.openSystemSettings(Kind::InputMonitoring);
        model.recheck();
        const std::optional<QString> guidance =
            guided ? std::optional(QStringLiteral("Still not enabled? Input Monitoring needs ") + kImPath +
                                   QStringLiteral(", which Wayland sessions do not offer. Log in to such a session, "
                                                  "then return here and choose Recheck."))
                   : std::nullopt;
        QCOMPARE(model.inputMonitoringGuidance(), guidance);
    }

    void lastCheckedInTheUsersLocaleAndZone()
    {
        // A default-constructed QLocale is a copy of the current default. It is kept because
        // setDefault affects the whole process and has to be undone at the end.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_readiness.found = found(Status::Enabled, Status::Enabled);
        PermissionsSettingsViewModel model(m_readiness, m_opener);
        model.recheck();
        // 2023-11-14 22:13:20 UTC.
        QCOMPARE(model.lastCheckedText(), QStringLiteral("Last checked 22:13."));
        QLocale::setDefault(saved);
    }
};

QTEST_GUILESS_MAIN(TestPermissionsSettingsViewModel)
#include "TestPermissionsSettingsViewModel.moc"
