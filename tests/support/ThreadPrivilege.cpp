// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ThreadPrivilege.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Corvelane::Testing {

// Reads the calling thread's capability sets, clears one bit of the effective set and writes them
// back; the permitted and inheritable sets stay as they were.
bool dropSysNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_SYS_NICE is 23, so this is bit 23 of the first 32-bit word.
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace Corvelane::Testing
