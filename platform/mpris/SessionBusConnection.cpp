// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mpris/SessionBusConnection.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/process/PollThread.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Corvelane::Platform {

// Runs one sd-bus connection on its own poll thread and lets other threads hand it work. A caller
// opens it, adds objects and requests names, and then calls start(), after which the thread alone
// processes the bus. markDirty() sets a flag and wakes the thread, which runs the flush callback,
// no more often than the spacing allows. Two helpers serve the servers built on this: one writes a
// dictionary entry, the other waits a limited time for a value from the main queue.
std::unique_ptr<SessionBusConnection> SessionBusConnection::open()
{
    std::unique_ptr<SessionBusConnection> connection(new SessionBusConnection());
    if (sd_bus_open_user(&connection->m_bus) < 0) {
        connection->m_bus = nullptr;
        return nullptr;
    }
    return connection;
}

SessionBusConnection::~SessionBusConnection()
{
    // The thread goes first because its step uses the bus. The slots follow, which unregisters the
    // objects, and the closing call sends what is still queued.
    m_thread.reset();
    for (sd_bus_slot* slot : m_slots) sd_bus_slot_unref(slot);
    if (m_bus) sd_bus_flush_close_unref(m_bus);
}

bool SessionBusConnection::addObject(const char* path, const char* interface, const sd_bus_vtable* table,
                                     void* userdata)
{
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(m_bus, &slot, path, interface, table, userdata) < 0) return false;
    m_slots.push_back(slot);
    return true;
}

bool SessionBusConnection::requestName(const std::string& name)
{
    // With flags 0 the request neither replaces an owner nor queues behind one: a name already
    // taken is a failure.
    return sd_bus_request_name(m_bus, name.c_str(), 0) >= 0;
}

namespace {

std::uint64_t monotonicUs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
}

// Milliseconds until sd-bus's next time-out (an absolute CLOCK_MONOTONIC time in
// microseconds, or none), rounded up so the wait never ends before it.
int millisecondsUntil(std::uint64_t deadlineUs)
{
    if (deadlineUs == UINT64_MAX)
        return -1;
    const std::uint64_t nowUs = monotonicUs();
    // Also keeps the unsigned subtraction below from wrapping around for a time already past.
    if (deadlineUs <= nowUs)
        return 0;
    // 1500 µs left gives (1500 + 999) / 1000 = 2 ms. The cap keeps the result within int; a longer
    // wait just wakes early and is computed again.
    const std::uint64_t ms = (deadlineUs - nowUs + 999) / 1000;
    return ms > 1000000 ? 1000000 : int(ms);
}

}  // namespace

void SessionBusConnection::start(std::function<void(sd_bus*)> flush, std::chrono::milliseconds spacing)
{
    m_flush = std::move(flush);
    const std::uint64_t spacingUs = spacing.count() > 0 ? std::uint64_t(spacing.count()) * 1000u : 0;
    // Everything the bus needs is on its descriptor, its events and its time-out: the thread
    // sleeps until one of them, markDirty() or the end of the flush's spacing, and never
    // polls on a timer.
    const auto step = [this, spacingUs](short) {
        // One call handles at most one message, and messages already read in no longer show on the
        // descriptor, so the queue must be empty before the thread sleeps.
        while (sd_bus_process(m_bus, nullptr) > 0) {
        }
        const std::uint64_t nowUs = spacingUs ? monotonicUs() : 0;
        // The time is tested first, so a mark held back by the spacing is not cleared. It is
        // cleared before the flush, so a change made during it counts for the next one.
        if (nowUs >= m_nextFlushUs && m_dirty.exchange(false) && m_flush) {
            m_flush(m_bus);
            m_nextFlushUs = nowUs + spacingUs;
            while (sd_bus_process(m_bus, nullptr) > 0) {
            }
        }
        PollThread::Wait wait;
        const int events = sd_bus_get_events(m_bus);
        wait.events = events < 0 ? POLLIN : short(events);
        std::uint64_t deadline = UINT64_MAX;
        if (sd_bus_get_timeout(m_bus, &deadline) < 0)
            deadline = UINT64_MAX;
        // Changes held back by the spacing go out at its end.
        if (m_dirty.load())
            deadline = std::min(deadline, m_nextFlushUs);
        wait.timeoutMs = millisecondsUntil(deadline);
        return wait;
    };
    m_thread = std::make_unique<PollThread>(sd_bus_get_fd(m_bus), PollThread::Wait{POLLIN, 0}, step);
}

void SessionBusConnection::markDirty()
{
    // Set before the wake, so the woken step sees it. Before start() there is no thread, and the
    // mark waits for its first step.
    m_dirty = true;
    if (m_thread)
        m_thread->wake();
}

// Writes one {sv} entry for a basic type. For "s" value is the text pointer itself, for numbers it
// points to the number. After a failure containers may still be open, so the caller must drop the
// message.
int appendVariant(sd_bus_message* message, const char* key, const char* type, const void* value)
{
    int r = sd_bus_message_open_container(message, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", key);
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'v', type);
    if (r >= 0)
        r = sd_bus_message_append_basic(message, type[0], value);
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    return r;
}

std::optional<double> readOnMainWithin(const std::function<double()>& read, std::chrono::milliseconds wait)
{
    if (!read) return std::nullopt;
    // The answer's cell outlives a wait that gave up.
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<double> value;
    };
    auto answer = std::make_shared<Answer>();
    Dispatch::runOnMain([answer, read] {
        // Read before locking, so a slow read does not hold the mutex and the waiting thread can
        // still give up on time.
        const double value = read();
        std::lock_guard lock(answer->mutex);
        answer->value = value;
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    // The condition covers an answer given before the wait began, and wake-ups without one.
    if (answer->given.wait_for(lock, wait, [&] { return answer->value.has_value(); })) return answer->value;
    return std::nullopt;
}


}  // namespace Corvelane::Platform
