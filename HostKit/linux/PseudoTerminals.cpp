#include "HostKit/linux/PseudoTerminals.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdio>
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
// Threads, and children of them, looked at for the sessions they lead.
constexpr size_t kMaximumThreads = 4096;
constexpr size_t kMaximumChildren = 4096;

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

/// The process's folder of open files, opened; `-errno` where it cannot be.
int openFilesFolderOf(qint64 pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    const int file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return file >= 0 ? file : -errno;
}

/// Up to `capacity` bytes of a small /proc file; empty where it cannot be read.
std::string readSmall(const std::string& path, size_t capacity)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    std::string text(capacity, '\0');
    size_t filled = 0;
    while (filled < capacity) {
        const ssize_t read = ::read(file, text.data() + filled, capacity - filled);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        filled += size_t(read);
    }
    ::close(file);
    text.resize(filled);
    return text;
}

/// The pseudo-terminal `child` leads a session on, as a terminal's shell does: its
/// number; none when it leads no session or its terminal is another kind.
std::optional<int> terminalLedBy(long child)
{
    // "pid (comm) state ppid pgrp session tty_nr ...": the name may hold anything but
    // ends at the last parenthesis.
    const std::string stat = readSmall("/proc/" + std::to_string(child) + "/stat", 1024);
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    long long device = 0;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %ld %ld %ld %lld", &state, &parent, &group, &session, &device) !=
            5 ||
        session != child)
        return std::nullopt;
    const auto major = uint((device >> 8) & 0xfff);
    const auto minor = uint((device & 0xff) | ((device >> 12) & 0xfff00));
    // The kernel's pseudo-terminal slaves: majors 136 to 143, 256 numbers each.
    if (major < 136 || major > 143)
        return std::nullopt;
    return int((major - 136) * 256 + minor);
}

/// The pseudo-terminals the children of `pid`, started by any of its threads, lead
/// sessions on.
std::vector<int> terminalsLedByChildren(qint64 pid)
{
    std::vector<int> numbers;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* listing = ::opendir(tasks.c_str());
    if (!listing)
        return numbers;
    size_t threads = 0;
    size_t children = 0;
    while (threads < kMaximumThreads && children < kMaximumChildren) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        if (!descriptorOf(entry->d_name))
            continue;
        ++threads;
        const std::string listed = readSmall(tasks + '/' + entry->d_name + "/children", 64 * 1024);
        const char* next = listed.c_str();
        char* end = nullptr;
        for (long child = std::strtol(next, &end, 10); end != next && children < kMaximumChildren;
             child = std::strtol(next, &end, 10)) {
            next = end;
            ++children;
            if (const std::optional<int> number = terminalLedBy(child))
                numbers.push_back(*number);
        }
    }
    ::closedir(listing);
    return numbers;
}

} // namespace

std::optional<std::vector<int>> pseudoTerminalMasters(qint64 pid)
{
    const int folderFile = openFilesFolderOf(pid);
    // A process that has ended serves nothing.
    if (folderFile == -ENOENT)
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

std::optional<std::vector<int>> servedTerminalNumbers(qint64 pid)
{
    // Whoever may not read the open files is told nothing, however it would be found.
    const int folderFile = openFilesFolderOf(pid);
    if (folderFile == -ENOENT)
        return std::vector<int>{};
    if (folderFile < 0)
        return std::nullopt;
    ::close(folderFile);
    // A terminal starts each shell in a session of its own on the terminal it serves.
    // Looking through every open file costs about 3 µs a file, however it is read.
    std::vector<int> numbers = terminalsLedByChildren(pid);
    if (numbers.empty()) {
        // A terminal whose shells have all ended, or that starts none itself.
        const std::optional<std::vector<int>> masters = pseudoTerminalMasters(pid);
        if (!masters)
            return std::nullopt;
        for (const int master : *masters) {
            const std::optional<uint> index = terminalIndexOf(pid, master);
            numbers.push_back(index ? int(*index) : -1);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<ServedTerminals> terminalsServedBy(qint64 pid)
{
    const std::optional<std::vector<int>> numbers = servedTerminalNumbers(pid);
    if (!numbers || numbers->empty())
        return std::nullopt;
    return terminalsServedBy(pid, *numbers);
}

ServedTerminals terminalsServedBy(qint64 pid, const std::vector<int>& numbers)
{
    ServedTerminals served;
    for (const int number : numbers) {
        // Its number is one of its own pseudo-terminal folder, which a container may keep apart.
        termios modes{};
        const std::string path = "/proc/" + std::to_string(pid) + "/root/dev/pts/" + std::to_string(number);
        const int tty = number >= 0 ? ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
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
