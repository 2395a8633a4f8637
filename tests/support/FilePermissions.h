#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Read-only folders for tests that may run as root, whom permission bits do not bind.
namespace tovarine::test {

/// Makes permission bits bind the calling thread even as root, as they bind any other
/// user: drops the capabilities that override them from its effective set. Threads
/// started later inherit the drop, so call it before anything starts a thread. False
/// when the drop was refused.
inline bool obeyFilePermissions()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace tovarine::test
