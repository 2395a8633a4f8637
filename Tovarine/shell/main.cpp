#include "HostKit/AppFolders.h"
#include "HostKit/TerminationSignals.h"
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LogSinks.h"
#include "diagnostics/PrivacyLogger.h"
#include "shell/SingleInstance.h"
#include "shell/StatusMenuController.h"

#include <QApplication>

#include <optional>

using namespace tovarine;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The app lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything opens the store: a second start hands over to the running one.
    std::optional<SingleInstance> instance;
    if (const auto folder = hostkit::privateTemporaryFolder()) {
        instance.emplace(*folder);
        if (instance->start() == SingleInstance::Role::Secondary)
            return 0;
    }

    hostkit::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [] { DurableDiagnosticJournal::shared()->markCleanExit(); });

    StatusMenuController statusMenu(PrivacyLogger(PrivacyLogger::defaultSinks(currentProcessEnvironment())));
    return QApplication::exec();
}
