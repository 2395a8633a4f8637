// Stands in for an application that opens files: appends its arguments after the
// first (the record file) as one tab-separated line to that file, then exits.
// Started with no arguments (as a login item is), it appends the name it was
// started by to the file named in TOVARINE_HELPER_RECORD instead.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* record = argc >= 2 ? argv[1] : std::getenv("TOVARINE_HELPER_RECORD");
    if (!record)
        return 2;
    std::string line = argc >= 2 ? std::string() : std::string(argv[0]);
    for (int i = 2; i < argc; ++i) {
        if (i > 2)
            line += '\t';
        line += argv[i];
    }
    line += '\n';
    const int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    // One write keeps the lines of helpers started together apart.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written ? 0 : 1;
}
