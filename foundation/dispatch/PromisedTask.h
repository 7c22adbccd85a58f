// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unit of work handed to a queue: a job paired with a one-shot promise, so an exception
// of the job is kept in the promise instead of reaching the queue's thread; and the two ways
// of posting one, without waiting and waiting for it.

#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>

namespace Corvelane::Util {

class PromisedTask {
public:
    explicit PromisedTask(std::function<void()> work) : m_work(std::move(work)) {}
    PromisedTask(const PromisedTask&) = delete;
    PromisedTask& operator=(const PromisedTask&) = delete;

    // At most once, before the task runs.
    std::future<void> future() { return m_promise.get_future(); }
    // Runs the job once; what it throws is stored in the promise, never passed on.
    void run();

private:
    std::function<void()> m_work;
    std::promise<void> m_promise;
};

// Where a task runs: the main queue, or the global pool at default priority.
enum class TaskQueue { main, global };

// Runs `work` on the queue later; the poster learns nothing of the outcome, and a job that
// throws leaves the queue running. Any thread.
void postTask(TaskQueue queue, std::function<void()> work);
// The same, returning once the job has run (true). Refused on the main thread (false, the
// job does not run): waiting there would stop the queue that publishes every result.
// The outcome of the job is dropped too. Never from a database task.
bool postTaskAndWait(TaskQueue queue, std::function<void()> work);

}  // namespace Corvelane::Util

namespace Corvelane::Controller {

// A snapshot of an id set another thread changes under `mutex`. Any thread.
std::set<std::string> copyLockedIdSet(std::mutex& mutex, const std::set<std::string>& ids);

}  // namespace Corvelane::Controller
