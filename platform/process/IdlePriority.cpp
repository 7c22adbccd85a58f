// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/IdlePriority.h"

#include <pthread.h>
#include <sched.h>

#include <exception>
#include <thread>

namespace Corvelane::Platform {

void runAtIdlePriority(const std::function<void()>& task)
{
    std::exception_ptr thrown;
    std::thread([&] {
        const sched_param param{};
        // Refused (a seccomp filter, an old kernel): the task still runs, only not yielding.
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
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
