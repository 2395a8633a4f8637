/*
 * Lists the excluded applications and carries out adding and removing, turning each outcome into a
 * sentence to show. A change goes to the service first and the rows are then read back from it,
 * not edited in place. The enabled flag is tested before the service or the resolver is touched.
 * Saving and reloading are caught separately, so a change that was saved is still reported as done
 * when the list cannot be read afterwards.
 */
#include "presentation/AppExclusionsSettingsViewModel.h"

#include "presentation/Published.h"
#include "services/ExclusionService.h"

#include <algorithm>

namespace tovarine {

namespace {

const QString kCouldNotLoad = QStringLiteral("Could not load app exclusions.");

} // namespace

AppExclusionsSettingsViewModel::AppExclusionsSettingsViewModel(ExclusionServicing& service,
                                                               AppExclusionApplicationResolving& resolver,
                                                               PrivacyLogger logger, bool isEnabled,
                                                               std::function<Date()> now, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_resolver(resolver)
    , m_logger(std::move(logger))
    , m_isEnabled(isEnabled)
    , m_now(std::move(now))
{
}

QString AppExclusionsSettingsViewModel::unavailableMessage()
{
    return QStringLiteral("App exclusions are unavailable until local services start successfully.");
}

void AppExclusionsSettingsViewModel::load()
{
    if (!m_isEnabled) {
        // Loading while disabled also empties the rows; adding and removing leave them and set
        // only the message.
        setRows({});
        setMessage(unavailableMessage());
        return;
    }
    try {
        reloadRows();
    } catch (const std::exception& error) {
        logListingFailure(error);
        setMessage(kCouldNotLoad);
        return;
    }
    // A successful load clears whatever an earlier operation reported.
    setMessage(std::nullopt);
}

void AppExclusionsSettingsViewModel::addApplication(const QString& path)
{
    if (!m_isEnabled) {
        setMessage(unavailableMessage());
        return;
    }
    // Declared outside the try because the success message after it needs the name too.
    QString label;
    try {
        const ResolvedExclusionApplication application = m_resolver.resolveApplication(path);
        const QString& id = application.bundleIdentifier;
        label = application.displayName.isEmpty() ? id : application.displayName;
        const QList<AppExclusion> stored = m_service.allExclusions();
        // The id is compared exactly, in the form the resolver returned it. A duplicate ends here:
        // nothing is written and the rows are not reloaded.
        if (std::any_of(stored.cbegin(), stored.cend(),
                        [&id](const AppExclusion& exclusion) { return exclusion.bundleIdentifier == id; })) {
            setMessage(label + QStringLiteral(" is already excluded."));
            return;
        }
        // An empty name is stored as no name at all, for which the resolver's row uses the id.
        m_service.addExclusion(
            {id, application.displayName.isEmpty() ? std::nullopt : std::optional(application.displayName), m_now()});
    } catch (const AppExclusionApplicationResolverError&) {
        // A wrong pick is the user's to correct, so it gets its own sentence and is not logged.
        // Handlers are tried in order, which is why this one stands before the general one.
        setMessage(QStringLiteral("Choose an installed application."));
        return;
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Privacy, QStringLiteral("add-app-exclusion"),
                     QStringLiteral("Adding app exclusion failed"), {}, &error);
        setMessage(QStringLiteral("Could not add that app."));
        return;
    }
    // Kept out of the try above, so that a reload that fails is not reported as an add that
    // failed.
    reloadAfterChange(QStringLiteral("Future copies from ") + label + QStringLiteral(" will be skipped."));
}

void AppExclusionsSettingsViewModel::removeExclusion(const QString& bundleIdentifier)
{
    if (!m_isEnabled) {
        setMessage(unavailableMessage());
        return;
    }
    try {
        m_service.removeExclusion(bundleIdentifier);
    } catch (const std::exception& error) {
        m_logger.log(AppLogLevel::Error, AppLogCategory::Privacy, QStringLiteral("remove-app-exclusion"),
                     QStringLiteral("Removing app exclusion failed"),
                     {{QStringLiteral("bundleIdentifier"), bundleIdentifier}}, &error);
        // The rows are not reloaded here, so the list stays as it was before the attempt.
        setMessage(QStringLiteral("Could not remove that app exclusion."));
        return;
    }
    reloadAfterChange(QStringLiteral("App exclusion removed."));
}

void AppExclusionsSettingsViewModel::reloadRows()
{
    // Collected in full before being published: if reading the service throws, the rows shown so
    // far stay whole instead of being cut short.
    QList<AppExclusionRowViewState> rows;
    for (const AppExclusion& exclusion : m_service.allExclusions())
        rows.append(m_resolver.rowState(exclusion));
    setRows(rows);
}

void AppExclusionsSettingsViewModel::reloadAfterChange(const QString& successMessage)
{
    // The change is saved by now: saying it failed would make the user repeat it.
    try {
        reloadRows();
    } catch (const std::exception& error) {
        logListingFailure(error);
        // Both facts are told, for example "App exclusion removed. Could not load app
        // exclusions."; the rows still show the state before the change.
        setMessage(successMessage + QLatin1Char(' ') + kCouldNotLoad);
        return;
    }
    setMessage(successMessage);
}

void AppExclusionsSettingsViewModel::logListingFailure(const std::exception& error) const
{
    m_logger.log(AppLogLevel::Error, AppLogCategory::Privacy, QStringLiteral("list-app-exclusions"),
                 QStringLiteral("Listing app exclusions failed"), {}, &error);
}

void AppExclusionsSettingsViewModel::setRows(const QList<AppExclusionRowViewState>& rows)
{
    publish(this, m_rows, rows, &AppExclusionsSettingsViewModel::rowsChanged);
}

void AppExclusionsSettingsViewModel::setMessage(const std::optional<QString>& message)
{
    publish(this, m_message, message, &AppExclusionsSettingsViewModel::messageChanged);
}

} // namespace tovarine
