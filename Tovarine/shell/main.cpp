#include "HostKit/AppFolders.h"
#include "HostKit/TerminationSignals.h"
#include "shell/SingleInstance.h"
#include "shell/ToolkitStart.h"
#include "shell/TovarineApp.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace tovarine;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    prepareToolkit();

    // Before anything opens the store: a second start hands over to the running one.
    std::optional<SingleInstance> instance;
    if (const auto folder = hostkit::privateTemporaryFolder()) {
        instance.emplace(*folder);
        if (instance->start() == SingleInstance::Role::Secondary)
            return 0;
    }

    // Another copy may run over the same store without sharing our runtime folder (one
    // started from su, ssh or cron): the store's own lock keeps this one off it.
    StoreLock storeLock;
    if (const auto dataFolder = hostkit::appDataFolder()) {
        if (storeLock.tryLock(*dataFolder) == StoreLock::Result::HeldElsewhere) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("Another copy of Tovarine holds its store in %1; "
                                                   "this one exits without touching it.")
                                        .arg(*dataFolder)));
            return EXIT_FAILURE;
        }
    }

    // Signals end the event loop, so the clean exit is marked as the loop ends.
    hostkit::quitOnTerminationSignals();

    TovarineApp app;
    if (instance)
        QObject::connect(&*instance, &SingleInstance::reopenRequested, &application, [&app] { app.reopen(); });
    return QApplication::exec();
}
