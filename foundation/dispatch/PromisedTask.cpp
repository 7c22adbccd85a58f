// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/PromisedTask.h"

#include "platform/dispatch/Dispatch.h"

#include <memory>

namespace Corvelane::Util {

// An empty work function also lands in the catch, because calling it throws
// std::bad_function_call.
void PromisedTask::run()
{
    try {
        // When the job throws, set_value is skipped, so the promise is settled exactly once, by
        // one branch or the other.
        m_work();
        m_promise.set_value();
    } catch (...) {
        m_promise.set_exception(std::current_exception());
    }
}

namespace {

void post(TaskQueue queue, Dispatch::Task task)
{
    if (queue == TaskQueue::main) Dispatch::runOnMain(std::move(task));
    else Dispatch::runAsync(std::move(task), Dispatch::Priority::Default);
}

}  // namespace

void postTask(TaskQueue queue, std::function<void()> work)
{
    auto task = std::make_shared<PromisedTask>(std::move(work));
    // Nobody waits for the outcome.
    task->future();
    post(queue, [task] { task->run(); });
}

bool postTaskAndWait(TaskQueue queue, std::function<void()> work)
{
    if (Dispatch::isMainThread()) return false;
    // PromisedTask cannot be copied, so the closure captures a shared pointer to it.
    auto task = std::make_shared<PromisedTask>(std::move(work));
    std::future<void> finished = task->future();
    post(queue, [task] { task->run(); });
    // Unlike get, wait does not rethrow the exception the job may have stored.
    finished.wait();
    return true;
}

}  // namespace Corvelane::Util

namespace Corvelane::Controller {

std::set<std::string> copyLockedIdSet(std::mutex& mutex, const std::set<std::string>& ids)
{
    std::lock_guard lock(mutex);
    // The copy is complete before the guard releases the mutex.
    return std::set<std::string>(ids.begin(), ids.end());
}

}  // namespace Corvelane::Controller
