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
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Corvelane::Testing {

struct ThreadSeen {
    int id = 0;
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
        int id = 0;
        try {
            id = std::stoi(task.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        seen.push_back(ThreadSeen{id, std::stoi(field[38]), std::stoi(field[16])});
    }
    return seen;
}

// The threads of this process now, by id: what a test looks past, since a thread an earlier
// test's work started (a library's pool of workers, say) may keep the priority it was given.
inline std::set<int> threadIdsNow()
{
    std::set<int> ids;
    for (const auto& t : threadsNow())
        ids.insert(t.id);
    return ids;
}

// Whether a thread of this process, other than those `before`, runs at the idle policy / at the
// background nice value now.
inline bool aThreadAtIdle(const std::set<int>& before = {})
{
    for (const auto& t : threadsNow())
        if (t.policy == SCHED_IDLE && !before.count(t.id)) return true;
    return false;
}
inline bool aThreadAtBackgroundNice(const std::set<int>& before = {})
{
    for (const auto& t : threadsNow())
        if (t.policy == SCHED_OTHER && t.nice == Platform::kBackgroundNice && !before.count(t.id)) return true;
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
