/*
 * Maps the start-at-login switch onto a single autostart file. Nothing is cached: `status` reads
 * the entry on each call, and `setEnabled` writes or removes it, so changes made outside the
 * application show up at the next reading. Both ask for support first and leave the file alone
 * without it.
 */
#include "presentation/StartAtLoginManager.h"

#include "HostKit/Autostart.h"
#include "foundation/PrivacySafeError.h"
#include "identity/AppBrand.h"

#include <QCoreApplication>

namespace tovarine {

// Needs a living `QCoreApplication`, from which the program's path is taken.
AutostartStartAtLoginManager::AutostartStartAtLoginManager()
    : AutostartStartAtLoginManager([] { return true; }, hostkit::autostartFolder(),
                                   QCoreApplication::applicationFilePath())
{
}

AutostartStartAtLoginManager::AutostartStartAtLoginManager(std::function<bool()> supportsModernLoginItems,
                                                           QString folder, QString executable)
    : m_supportsModernLoginItems(std::move(supportsModernLoginItems))
    , m_folder(std::move(folder))
    , m_executable(std::move(executable))
{
}

QString AutostartStartAtLoginManager::entryPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kEntryFileName);
}

bool AutostartStartAtLoginManager::supportsModernLoginItems() const
{
    // An empty function counts as unsupported instead of throwing when called.
    return m_supportsModernLoginItems && m_supportsModernLoginItems();
}

StartAtLoginStatus AutostartStartAtLoginManager::status() const
{
    if (!supportsModernLoginItems())
        return StartAtLoginStatus::Unavailable;
    switch (hostkit::readAutostartEntry(entryPath())) {
    case hostkit::AutostartEntryState::Absent:
    // A missing entry and a switched-off one look the same to the user, and switching on writes
    // the file in either case.
    case hostkit::AutostartEntryState::Disabled:
        return StartAtLoginStatus::Disabled;
    case hostkit::AutostartEntryState::Broken:
        return StartAtLoginStatus::MissingLoginItem;
    case hostkit::AutostartEntryState::Enabled:
        break;
    }
    return StartAtLoginStatus::Enabled;
}

void AutostartStartAtLoginManager::setEnabled(bool enabled)
{
    if (!supportsModernLoginItems())
        throw PrivacySafeError::invalidState(QStringLiteral("start-at-login-unavailable"));
    // The file system's own reason names paths: it is not passed on.
    if (enabled) {
        // The helper reports failure as false; the exception names only the operation that failed.
        if (!hostkit::writeAutostartEntry(entryPath(), AppBrand::name(), m_executable))
            throw PrivacySafeError::platformFailed(QStringLiteral("write-autostart-entry"));
        return;
    }
    if (!hostkit::removeAutostartEntry(entryPath()))
        throw PrivacySafeError::platformFailed(QStringLiteral("remove-autostart-entry"));
}

} // namespace tovarine
