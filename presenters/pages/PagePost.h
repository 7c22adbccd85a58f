// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving an answer from any thread to a page on the main queue.

#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/StackPage.h"

#include <memory>
#include <utility>

namespace Corvelane::Controller {

// Runs `task` with the page (of type `Page`) on the main queue, when the page still exists
// by then; a page gone first makes it do nothing. Any thread.
template <typename Page, typename Task>
void postToPage(const std::weak_ptr<StackPage>& weak, Task task)
{
    Dispatch::runOnMain([weak, task = std::move(task)]() mutable {
        auto strong = weak.lock();
        if (!strong) return;
        task(static_cast<Page&>(*strong));
    });
}

}  // namespace Corvelane::Controller
