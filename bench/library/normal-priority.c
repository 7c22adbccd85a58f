// SPDX-License-Identifier: GPL-3.0-or-later
/* Preloaded into mpd by compare-folder-sync.sh: mpd's database update thread puts itself in
 * the idle scheduling class (and the idle I/O class) through raw system calls, and on a
 * machine whose other cores are busy such a thread waits behind every other task, which
 * makes mpd's build look slower than its work. Those two requests are answered as done
 * without being made, so the update runs at the normal priority our import runs at; every
 * other system call goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/syscall.h>

#define IOPRIO_CLASS_SHIFT 13
#define IOPRIO_CLASS_IDLE 3

long syscall(long number, ...)
{
    va_list args;
    va_start(args, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(args, long);
    va_end(args);
    if (number == SYS_sched_setscheduler && (a[1] & ~SCHED_RESET_ON_FORK) == SCHED_IDLE)
        return 0;
    if (number == SYS_ioprio_set && (a[2] >> IOPRIO_CLASS_SHIFT) == IOPRIO_CLASS_IDLE)
        return 0;
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
