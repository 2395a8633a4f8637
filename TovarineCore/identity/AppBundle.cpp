/*
 * Describes the running build by joining constants compiled into the program with the location of
 * its executable, looked up through the kernel on each call.
 */
#include "identity/AppBundle.h"

#include "identity/BundleConstants.h"

#include <QFileInfo>

namespace tovarine {

AppBundle AppBundle::main()
{
    AppBundle bundle;
    bundle.identifier = QString::fromUtf8(bundleconstants::identifier);
    bundle.shortVersion = QString::fromUtf8(bundleconstants::shortVersion);
    bundle.buildVersion = QString::fromUtf8(bundleconstants::buildVersion);
    // The kernel's link names the running executable without needing an application object.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Both paths are set together or both stay absent. For /opt/demo/bin/app the bundle path
    // becomes /opt/demo/bin.
    if (!executable.isEmpty()) {
        bundle.executablePath = executable;
        bundle.bundlePath = QFileInfo(executable).absolutePath();
    }
    return bundle;
}

QString AppBundle::buildTreePath()
{
    return QString::fromUtf8(bundleconstants::buildTree);
}

} // namespace tovarine
