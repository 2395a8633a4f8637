#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "foundation/Date.h"
#include "presentation/AppExclusionApplicationResolver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovarine {

class ExclusionServicing;

/// The applications whose copies are never captured, as the settings list them.
/// Every operation reads the stored list again (nothing is cached) and reports
/// its outcome in `message`. Rows change only with a successful reload; a
/// failure keeps them. Service failures are logged (error, privacy) and shown as
/// fixed sentences. Main thread only; nothing throws.
class AppExclusionsSettingsViewModel final : public QObject {
    Q_OBJECT

public:
    /// `isEnabled` false stands for local services that failed to start: every
    /// operation then only says so. The service and resolver are held, not owned.
    AppExclusionsSettingsViewModel(ExclusionServicing& service, AppExclusionApplicationResolving& resolver,
                                   PrivacyLogger logger, bool isEnabled, std::function<Date()> now = &Date::now,
                                   QObject* parent = nullptr);

    const QList<AppExclusionRowViewState>& rows() const { return m_rows; }
    const std::optional<QString>& message() const { return m_message; }
    bool isEnabled() const { return m_isEnabled; }

    void load();
    /// Excludes the application of the desktop entry at `path`.
    void addApplication(const QString& path);
    void removeExclusion(const QString& bundleIdentifier);

    static QString unavailableMessage();

Q_SIGNALS:
    void rowsChanged();
    void messageChanged();

private:
    void reloadRows();
    /// After a change that was saved: reloads, else says the list is stale.
    void reloadAfterChange(const QString& successMessage);
    void logListingFailure(const std::exception& error) const;
    void setRows(const QList<AppExclusionRowViewState>& rows);
    void setMessage(const std::optional<QString>& message);

    ExclusionServicing& m_service;
    AppExclusionApplicationResolving& m_resolver;
    const PrivacyLogger m_logger;
    const bool m_isEnabled;
    const std::function<Date()> m_now;
    QList<AppExclusionRowViewState> m_rows;
    std::optional<QString> m_message;
};

} // namespace tovarine
