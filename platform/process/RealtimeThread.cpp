#include "platform/process/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace Corvelane::Platform {

bool raiseToRealtime(int priority)
{
    int wanted = std::min(priority, sched_get_priority_max(SCHED_FIFO));
    struct rlimit limit {};
    // An unprivileged user may have a real-time budget below what we ask; use what it allows.
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        wanted = std::min<int>(wanted, static_cast<int>(limit.rlim_cur));
    wanted = std::max(wanted, sched_get_priority_min(SCHED_FIFO));
    sched_param param{};
    param.sched_priority = wanted;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace Corvelane::Platform
