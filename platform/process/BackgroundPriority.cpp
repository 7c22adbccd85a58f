// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <thread>

namespace Corvelane::Platform {

void runAtBackgroundPriority(const std::function<void()>& task)
{
    std::exception_ptr thrown;
    std::thread([&] {
        // On Linux a nice value belongs to the thread (its id), not to the whole process.
        // Refused (a seccomp filter): the task still runs, only not giving way.
        const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        if (now < kBackgroundNice)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
    }).join();
    if (thrown)
        std::rethrow_exception(thrown);
}

}  // namespace Corvelane::Platform
