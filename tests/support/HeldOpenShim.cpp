// Preloaded into a program under test: its open of one file never returns, as on a
// mount whose server is gone. Only an open that asks not to wait (O_NONBLOCK) of the
// path in TOVARINE_TEST_HELD_OPEN is held; "<path>.held" is created first so the test
// sees that it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

OpenFunction next(const char* name)
{
    return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
}

bool isHeld(const char* path, int flags)
{
    const char* held = std::getenv("TOVARINE_TEST_HELD_OPEN");
    return held && path && (flags & O_NONBLOCK) && std::strcmp(path, held) == 0;
}

[[noreturn]] void hold(const char* path, OpenFunction open)
{
    const std::string marker = std::string(path) + ".held";
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (;;)
        ::pause();
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, unsigned)) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const OpenFunction real = next("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (isHeld(path, flags))
        hold(path, real);
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const OpenFunction real = next("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (isHeld(path, flags))
        hold(path, real);
    return real(path, flags, mode);
}
