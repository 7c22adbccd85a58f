// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the machine awake while audio plays: a logind inhibitor lock on the system bus, held
// as a file descriptor for as long as it is wanted. The lock is asked for on a worker, so a
// login manager that answers late or never holds up no one: playback starts at once.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {

class SleepInhibitor {
public:
    SleepInhibitor();
    ~SleepInhibitor() { release(); }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Wants the lock for "sleep", and for "idle" too when `keepDisplayAwake`, and returns at
    // once; does nothing while it is held or asked for already. When it cannot be had (no
    // system bus, no logind, a refusal), `failed` runs on the main queue with the reason, for
    // the first failure of this object only: the reason seldom changes from one start to the
    // next. Any thread.
    void acquire(const std::string& who, const std::string& why, bool keepDisplayAwake,
                 std::function<void(const std::string& reason)> failed = {});
    // Gives the lock back, or drops an answer still to come. Any thread.
    void release();
    // Whether logind's lock is held now. Any thread.
    bool held() const;
    // The reason of the last failure; empty when none. Any thread.
    std::string lastError() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Platform
