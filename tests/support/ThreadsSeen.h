// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The threads of this process as the system shows them (/proc): each one's scheduling policy
// (sched(7)) and nice value, for tests of work that runs at a lowered priority.

#include "platform/process/BackgroundPriority.h"

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

struct ThreadSeen {
    int policy = -1;
    int nice = 0;
};

inline std::vector<ThreadSeen> threadsNow()
{
    std::vector<ThreadSeen> seen;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "stat");
        std::string line;
        if (!std::getline(file, line)) continue;  // the thread ended meanwhile
        // The fields after the name (which may hold anything) begin with the third, the state;
        // the nice value is the 19th, the policy the 41st.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        std::vector<std::string> field;
        for (std::string f; fields >> f;) field.push_back(f);
        if (field.size() < 39) continue;
        seen.push_back(ThreadSeen{std::stoi(field[38]), std::stoi(field[16])});
    }
    return seen;
}

// Whether a thread of this process runs at the idle policy / at the background nice value now.
inline bool aThreadAtIdle()
{
    for (const auto& t : threadsNow())
        if (t.policy == SCHED_IDLE) return true;
    return false;
}
inline bool aThreadAtBackgroundNice()
{
    for (const auto& t : threadsNow())
        if (t.policy == SCHED_OTHER && t.nice == Platform::kBackgroundNice) return true;
    return false;
}

// Looks at the threads again and again, without a pause, until `done` (at most `longest`), so
// that work which runs for a few milliseconds is not missed: whether `done` came, and whether
// `look` held at one of the looks.
struct LookedAt {
    bool done = false;
    bool seen = false;
};
inline LookedAt lookUntil(const std::function<bool()>& look, const std::function<bool()>& done,
                          std::chrono::seconds longest = std::chrono::seconds(60))
{
    LookedAt looked;
    const auto latest = std::chrono::steady_clock::now() + longest;
    while (!(looked.done = done()) && std::chrono::steady_clock::now() < latest) {
        looked.seen = looked.seen || look();
        std::this_thread::yield();
    }
    return looked;
}

}  // namespace Corvelane::Testing
