// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/UsableCores.h"

#include <sched.h>

#include <thread>

namespace Corvelane::Platform {

// Counts the CPUs in the calling thread's affinity mask, falling back to the machine's hardware
// thread count, then to 1, when the mask cannot be read.
std::size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

}  // namespace Corvelane::Platform
