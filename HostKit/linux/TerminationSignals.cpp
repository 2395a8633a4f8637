#include "HostKit/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovarine::hostkit {

namespace {

// The handler may only make async-signal-safe calls: it writes the signal's number into
// a socket the event loop watches (the self-pipe pattern). Written before the loop
// runs, the byte waits in the socket until it does.
int signalSockets[2] = {-1, -1};

void onSignal(int number)
{
    const int savedErrno = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

bool failed(QString* error, const char* what)
{
    if (error)
        *error = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool catchTerminationSignals(QString* error)
{
    if (signalSockets[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return failed(error, "socketpair");

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        // One ignored from the start stays so: nohup leaves the terminal's hang-up ignored.
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) != 0) {
            failed(error, "sigaction");
            ::close(signalSockets[0]);
            ::close(signalSockets[1]);
            signalSockets[0] = signalSockets[1] = -1;
            return false;
        }
    }
    return true;
}

bool quitOnTerminationSignals(QString* error)
{
    if (!QCoreApplication::instance()) {
        if (error)
            *error = QStringLiteral("no application object");
        return false;
    }
    if (!catchTerminationSignals(error))
        return false;

    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        // exit(), not quit(): a GUI quit first asks every window to close and is dropped
        // when one declines (the studio panel hides instead of closing), and the byte is
        // already read, so the signal would be lost.
        QCoreApplication::exit(0);
    });
    return true;
}

} // namespace tovarine::hostkit
