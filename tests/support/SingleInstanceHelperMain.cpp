// One start of a program guarded by SingleInstance, for the tests' child processes.
// Argument: the folder. Prints "primary", "secondary" or "unavailable", then, as the
// primary, "reopen" at each later start and "aboutToQuit" when its event loop ends.
#include "HostKit/TerminationSignals.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    tovarine::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&instance, &tovarine::SingleInstance::reopenRequested, [&] { say("reopen"); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] { say("aboutToQuit"); });
    if (!tovarine::hostkit::quitOnTerminationSignals())
        return 3;
    switch (instance.start()) {
    case tovarine::SingleInstance::Role::Secondary:
        say("secondary");
        return 0;
    case tovarine::SingleInstance::Role::Unavailable:
        say("unavailable");
        return 4;
    case tovarine::SingleInstance::Role::Primary:
        say("primary");
        break;
    }
    return QCoreApplication::exec();
}
