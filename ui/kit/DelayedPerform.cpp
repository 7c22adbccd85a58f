// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/DelayedPerform.h"

#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Ui {

// Each scheduled call shares its own flag with the queued closure, so cancelling, rescheduling or
// destroying this object stops the old call without removing it from the queue.
void DelayedPerform::schedule(std::chrono::milliseconds delay, std::function<void()> call)
{
    cancel();
    auto pending = std::make_shared<bool>(true);
    m_pending = pending;
    Dispatch::runOnMainAfter(delay, [pending, call = std::move(call)] {
        if (!*pending) return;
        *pending = false;
        call();
    });
}

void DelayedPerform::cancel()
{
    if (m_pending) *m_pending = false;
    m_pending.reset();
}

}  // namespace Corvelane::Ui
