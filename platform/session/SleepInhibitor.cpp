// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/SleepInhibitor.h"

#include "platform/dispatch/Dispatch.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace Corvelane::Platform {

// Asks logind for an inhibitor lock on a worker and keeps the descriptor that stands for it.
// acquire marks the lock as wanted and starts the task, which calls askLogind without the mutex,
// so release and held never wait on logind. The answer is stored only if the request is still the
// current one, otherwise its descriptor is closed. The task shares ownership of this state, so it
// can finish after the inhibitor is gone.
struct SleepInhibitor::State {
    mutable std::mutex mutex;
    int fd = -1;
    // Raised by every acquire and release: an answer for an older request is dropped.
    std::uint64_t generation = 0;
    bool wanted = false;
    bool failureReported = false;
    std::string lastError;
};

namespace {

// One blocking Inhibit call on a connection of its own. The descriptor, or -1 with `error`.
int askLogind(const std::string& who, const std::string& why, bool keepDisplayAwake, std::string& error)
{
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_system(&bus); r < 0) {
        error = std::string("no system bus: ") + std::strerror(-r);
        return -1;
    }
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* what = keepDisplayAwake ? "sleep:idle" : "sleep";
    int fd = -1;
    int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &busError, &reply, "ssss", what,
                               who.c_str(), why.c_str(), "block");
    if (r >= 0) {
        int received = -1;
        // The descriptor belongs to the message: keep a copy of our own.
        if (sd_bus_message_read(reply, "h", &received) >= 0)
            fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
        // Covers both a reply that could not be read and a copy that could not be made.
        if (fd < 0)
            error = "logind gave no usable descriptor";
    } else {
        error = busError.message ? busError.message : std::strerror(-r);
    }
    // The text is already copied into `error`. Releasing the reply closes its own descriptor,
    // while the copy keeps the lock alive after the connection ends.
    sd_bus_error_free(&busError);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return fd;
}

}  // namespace

SleepInhibitor::SleepInhibitor() : m_state(std::make_shared<State>()) {}

void SleepInhibitor::acquire(const std::string& who, const std::string& why, bool keepDisplayAwake,
                             std::function<void(const std::string&)> failed)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->wanted)
            return;
        m_state->wanted = true;
        generation = ++m_state->generation;
    }
    Dispatch::runAsync([state = m_state, generation, who, why, keepDisplayAwake, failed = std::move(failed)] {
        std::string error;
        int fd = askLogind(who, why, keepDisplayAwake, error);
        bool report = false;
        {
            std::lock_guard lock(state->mutex);
            // With acquire (1), release (2), acquire (3), the first answer finds `wanted` true
            // again but generation 3, not 1, and is dropped.
            const bool current = state->wanted && state->generation == generation;
            if (current && fd >= 0) {
                // Leaves -1 behind, so the close below spares the descriptor now stored.
                state->fd = std::exchange(fd, -1);
                state->lastError.clear();
            } else if (current) {
                state->lastError = error;
                state->wanted = false;  // a later start asks again
                // The exchange yields the old flag: false at the first failure, so it is reported,
                // and true from then on.
                report = !std::exchange(state->failureReported, true);
            }
        }
        // Released or asked again while the answer was on its way.
        if (fd >= 0)
            ::close(fd);
        if (report && failed)
            Dispatch::runOnMain([failed, error] { failed(error); });
    });
}

// Closing the descriptor is what ends the lock. A second call finds -1 and closes nothing.
void SleepInhibitor::release()
{
    int fd = -1;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->wanted = false;
        ++m_state->generation;
        fd = std::exchange(m_state->fd, -1);
    }
    if (fd >= 0)
        ::close(fd);
}

bool SleepInhibitor::held() const
{
    std::lock_guard lock(m_state->mutex);
    // Still false while a request is waiting for its answer.
    return m_state->fd >= 0;
}

std::string SleepInhibitor::lastError() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastError;
}

}  // namespace Corvelane::Platform
