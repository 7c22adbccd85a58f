// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/Wakeups.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace Corvelane::Bench {

// Prints how far a thread's voluntary switch count rises over a timed stretch of the event loop;
// 90 in 60 s gives 1.50 a second, and seconds must not be zero.
void printWakeupsAtRest(QCoreApplication& app, int seconds, const char* what)
{
    // Fires once exec() is dispatching, so earlier setup stays uncounted.
    QTimer::singleShot(0, &app, [&app, seconds, what] {
        const long tid = syscall(SYS_gettid);
        const long start = voluntarySwitches(tid);
        QTimer::singleShot(seconds * 1000, &app, [&app, tid, start, seconds, what] {
            const long end = voluntarySwitches(tid);
            std::printf("Main-thread wakeups with %s: %ld in %d s, %.2f a second (target <= 2)\n", what, end - start,
                        seconds, double(end - start) / seconds);
            app.quit();
        });
    });
    app.exec();
}

}  // namespace Corvelane::Bench
