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
    // First of all: a signal while the application starts waits for its event loop,
    // which then ends as for a signal at any later time.
    hostkit::catchTerminationSignals();

    // Before anything else: a later start hands over to the running one and ends,
    // without the user interface, its icons and fonts it would set up only to drop them.
    std::optional<SingleInstance> instance;
    if (const auto folder = hostkit::privateTemporaryFolder()) {
        instance.emplace(*folder);
        switch (instance->handOver()) {
        case SingleInstance::Role::Secondary:
            return 0;
        case SingleInstance::Role::Unavailable:
            instance.reset();
            break;
        case SingleInstance::Role::Primary:
            break;
        }
    }

    QApplication application(argc, argv);
    prepareToolkit();
    if (instance && instance->listen() != SingleInstance::Role::Primary)
        instance.reset();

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

    // Signals, those caught since the start included, end the event loop, so the clean
    // exit is marked as the loop ends.
    hostkit::quitOnTerminationSignals();

    TovarineApp app;
    if (instance)
        QObject::connect(&*instance, &SingleInstance::reopenRequested, &application, [&app] { app.reopen(); });
    const int code = QApplication::exec();
    // Made before the application object, it stops listening while that still exists.
    instance.reset();
    return code;
}
