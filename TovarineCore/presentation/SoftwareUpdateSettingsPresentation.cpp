/*
 * Translates the update manager's state into the wording and switches of the update group. `of`
 * takes the readings and the constructor turns them into text, so the constructor can also be used
 * without a manager. Updates delivered by a package manager take a short path of their own; the
 * other kinds share the automatic-check and last-check texts and differ in message and switches.
 */
#include "presentation/SoftwareUpdateSettingsPresentation.h"

#include <QLocale>
#include <QRegularExpression>

namespace tovarine {

namespace {

/// The locale's long date without the weekday and with the month's short name
/// ("Dec 13, 2026", "13. Dez. 2026").
QString abbreviatedDate(const QLocale& locale, const QDate& date)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The first alternative takes a leading weekday with the punctuation after it, the second a
    // trailing one with the punctuation before it. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy",
    // then "MMM d, yyyy" below.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*[,.]?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace

SoftwareUpdateSettingsPresentation::SoftwareUpdateSettingsPresentation(const SoftwareUpdateAvailability& status,
                                                                       const std::optional<Date>& lastUpdateCheckDate,
                                                                       bool automaticallyChecksForUpdates)
{
    using Kind = SoftwareUpdateAvailability::Kind;
    if (status.kind == Kind::ManagedByAppStore) {
        automaticStatusTitle = QStringLiteral("Package manager updates");
        automaticCadenceText = QStringLiteral("Install updates with your system's package manager.");
        statusMessage = QStringLiteral("Updates are delivered by your system's package manager.");
        // Leaves the last-check text empty and all three switches false, so neither a check nor a
        // manual download is offered.
        return;
    }
    automaticStatusTitle =
        automaticallyChecksForUpdates ? QStringLiteral("Automatic checks on") : QStringLiteral("Automatic checks off");
    automaticCadenceText = automaticallyChecksForUpdates ? QStringLiteral("Automatic checks run every 6 hours.")
                                                         : QStringLiteral("Automatic checks are off.");
    lastCheckedText = lastCheckedTextFor(lastUpdateCheckDate);
    switch (status.kind) {
    case Kind::Idle:
        statusMessage = QStringLiteral("Automatic update checks are enabled.");
        break;
    case Kind::Checking:
        statusMessage = QStringLiteral("Checking for updates...");
        break;
    case Kind::NoUpdateFound:
        statusMessage = QStringLiteral("Tovarine is up to date.");
        break;
    case Kind::Failed:
        statusMessage = status.failureText;
        break;
    // Already handled by the early return; listed so that the switch names every kind.
    case Kind::ManagedByAppStore:
        break;
    }
    // Only a running check blocks another one; after a failure the user can try again.
    isCheckNowEnabled = status.kind != Kind::Checking;
    showsManualDownload = status.kind == Kind::Failed;
    isFailure = status.kind == Kind::Failed;
}

SoftwareUpdateSettingsPresentation SoftwareUpdateSettingsPresentation::of(const SoftwareUpdateManaging& manager)
{
    const bool automatic = manager.automaticallyChecksForUpdates();
    const std::optional<Date> lastCheck = manager.lastUpdateCheckDate();
    // The status is read last, so it is never an older reading than the date shown with it.
    return {manager.status(), lastCheck, automatic};
}

QString SoftwareUpdateSettingsPresentation::lastCheckedTextFor(const std::optional<Date>& date)
{
    if (!date)
        return QStringLiteral("Last checked: Not yet");
    const QLocale locale;
    // Date and time come from one local conversion, so they agree across midnight: 23:30 UTC on
    // Dec 13 reads as Dec 14, 00:30 at UTC+1.
    const QDateTime local = date->toDateTime().toLocalTime();
    return QStringLiteral("Last checked: ") + abbreviatedDate(locale, local.date()) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace tovarine
