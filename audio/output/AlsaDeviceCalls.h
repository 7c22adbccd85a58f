// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread a sound device's own calls are made on: its open and probe, its hardware
// parameters, the stop of its output and its close, one after another in the order they were
// asked. A call into alsa-lib may not come back (a file plugin whose file is a pipe nobody
// reads, a sound server that took the connection and never answers): the thread that asks
// never waits for one. A thread given up keeps what it was given and ends once its call
// returns, making no further call into the device. A thread of its own rather than the
// dispatcher's: a call that never returns then holds no thread that other work needs.

#include <chrono>
#include <functional>
#include <memory>

namespace Corvelane::Audio {

class AlsaDeviceCalls {
public:
    AlsaDeviceCalls();
    // Lets the thread end once the calls asked so far are made; never waits for it.
    ~AlsaDeviceCalls();
    AlsaDeviceCalls(const AlsaDeviceCalls&) = delete;
    AlsaDeviceCalls& operator=(const AlsaDeviceCalls&) = delete;

    // Makes `call` after the calls asked before it. Any thread.
    void post(std::function<void()> call);
    // From now on the calls not yet made are dropped unmade (what they hold is let go on the
    // thread): the device stopped answering, and nothing more is asked of it. Any thread.
    void giveUp();
    bool givenUp() const;
    // Waits at most `bound` for every call asked so far to be made; false when one was not.
    bool drain(std::chrono::milliseconds bound);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Audio
