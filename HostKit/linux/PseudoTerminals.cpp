#include "HostKit/linux/PseudoTerminals.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tovarine::hostkit {
namespace {

// Names listed from a process's folder of open files, at most: the listing itself
// stays bounded whatever the process holds.
constexpr size_t kMaximumListed = size_t(1) << 20;

/// The descriptor a name of /proc/PID/fd stands for; none for anything else.
std::optional<int> descriptorOf(const char* name)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(name, &end, 10);
    if (end == name || *end != '\0' || errno != 0 || value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

/// The number of the pseudo-terminal behind master `descriptor` of `pid`, as its fdinfo tells.
std::optional<uint> terminalIndexOf(qint64 pid, int descriptor)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(descriptor));
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : info.read(4096).split('\n')) {
        bool ok = false;
        const uint value = line.mid(10).trimmed().toUInt(&ok);
        if (line.startsWith("tty-index:") && ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<int>> pseudoTerminalMasters(qint64 pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    const int folderFile = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A process that has ended serves nothing.
    if (folderFile < 0 && errno == ENOENT)
        return std::vector<int>{};
    if (folderFile < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(folderFile);
    if (!listing) {
        ::close(folderFile);
        return std::nullopt;
    }
    // Each name's link read as it is listed: a terminal started with thousands of
    // inherited files opens its master above them all.
    std::vector<int> masters;
    char target[64];
    size_t listed = 0;
    while (listed < kMaximumListed) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        ++listed;
        const std::optional<int> descriptor = descriptorOf(entry->d_name);
        if (!descriptor)
            continue;
        // The master's link is one of two short names; anything longer is another file.
        const ssize_t length = ::readlinkat(folderFile, entry->d_name, target, sizeof target - 1);
        if (length <= 0 || length >= ssize_t(sizeof target - 1))
            continue;
        target[length] = '\0';
        if (std::strcmp(target, "/dev/ptmx") == 0 || std::strcmp(target, "/dev/pts/ptmx") == 0)
            masters.push_back(*descriptor);
    }
    ::closedir(listing);
    std::sort(masters.begin(), masters.end());
    return masters;
}

std::optional<ServedTerminals> terminalsServedBy(qint64 pid)
{
    const std::optional<std::vector<int>> masters = pseudoTerminalMasters(pid);
    if (!masters || masters->empty())
        return std::nullopt;
    return terminalsServedBy(pid, *masters);
}

ServedTerminals terminalsServedBy(qint64 pid, const std::vector<int>& masters)
{
    ServedTerminals served;
    for (const int master : masters) {
        const std::optional<uint> index = terminalIndexOf(pid, master);
        // Its number is one of its own pseudo-terminal folder, which a container may keep apart.
        termios modes{};
        const std::string path = "/proc/" + std::to_string(pid) + "/root/dev/pts/" + std::to_string(index.value_or(0));
        const int tty = index ? ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        const bool read = tty >= 0 && tcgetattr(tty, &modes) == 0;
        if (tty >= 0)
            ::close(tty);
        if (!read) {
            served.unknown = true;
            continue;
        }
        if (modes.c_lflag & ICANON)
            served.system = true;
        else
            served.edited = true;
        if (!(modes.c_iflag & IUTF8))
            served.notUtf8 = true;
    }
    return served;
}

} // namespace tovarine::hostkit
