/*
 * Turns the constants compiled into the build into strings, and those strings into the
 * configuration an updater is created with.
 */
#include "HostKit/AppFolders.h"
#include "HostKit/SoftwareUpdate.h"
#include "HostKit/UpdateBuildConstants.h"

namespace tovarine::hostkit {

UpdateBuildSettings UpdateBuildSettings::current()
{
    return {QString::fromUtf8(updateconstants::feedURL), QString::fromUtf8(updateconstants::publicKey),
            QString::fromUtf8(updateconstants::releaseNotesURL), QString::fromUtf8(updateconstants::manualDownloadURL),
            QString::fromUtf8(updateconstants::buildNumber)};
}

UpdaterConfiguration UpdaterConfiguration::fromBuild()
{
    const UpdateBuildSettings settings = UpdateBuildSettings::current();
    UpdaterConfiguration configuration;
    configuration.feedURL = settings.feedURL;
    configuration.publicKey = settings.publicKey;
    // Text that is not a number gives 0, and then every feed item with a positive version counts
    // as newer.
    configuration.buildNumber = settings.buildNumber.toLongLong();
    // With no config path this stays empty, and the last check time is neither read nor stored.
    configuration.settingsFilePath = configFilePath().value_or(QString());
    return configuration;
}

} // namespace tovarine::hostkit
