// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call that runs once after a delay on the main queue unless cancelled or scheduled again
// first: scheduling replaces the pending call. Main thread.

#include <chrono>
#include <functional>
#include <memory>

namespace Corvelane::Ui {

class DelayedPerform {
public:
    DelayedPerform() = default;
    ~DelayedPerform() { cancel(); }
    DelayedPerform(const DelayedPerform&) = delete;
    DelayedPerform& operator=(const DelayedPerform&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> call);
    void cancel();
    bool pending() const { return m_pending && *m_pending; }

private:
    std::shared_ptr<bool> m_pending;
};

}  // namespace Corvelane::Ui
