// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramStacks.h"


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

namespace Corvelane::Testing {

namespace {

// A process's parent, from /proc/PID/stat (whose second field, the name, may hold spaces and
// brackets: the fields after it follow its last ')'); 0 when it is gone.
pid_t parentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// gdb's output kept whole up to this: a stuck program has some thirty threads of twenty frames.
constexpr std::size_t kStacksMostBytes = 256 * 1024;

}  // namespace

std::vector<pid_t> processesBelowRunning(pid_t root, const std::string& program)
{
    std::multimap<pid_t, pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (const pid_t parent = parentOf(pid); parent > 0) children.emplace(parent, pid);
    }
    std::error_code same;
    const auto wanted = std::filesystem::weakly_canonical(program, same);
    std::vector<pid_t> found;
    std::vector<pid_t> toVisit{root};
    while (!toVisit.empty()) {
        const pid_t at = toVisit.back();
        toVisit.pop_back();
        const auto [first, last] = children.equal_range(at);
        for (auto it = first; it != last; ++it) {
            toVisit.push_back(it->second);
            std::error_code gone;
            const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(it->second) + "/exe", gone);
            if (!gone && exe == wanted) found.push_back(it->second);
        }
    }
    return found;
}

std::string threadStacks(pid_t pid)
{
    const std::string heading = "the program's threads (process " + std::to_string(pid) + "):\n";
    // gdb attaches, reads and detaches; a machine too loaded for it within the bound says so.
    const std::string command = "timeout -k 5 90 gdb -batch -nx -p " + std::to_string(pid) +
                                " -ex 'set pagination off' -ex 'thread apply all bt' 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return heading + "gdb could not be started\n";
    std::string out;
    char chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (out.size() < kStacksMostBytes) out.append(chunk, std::min(read, kStacksMostBytes - out.size()));
    const int status = pclose(pipe);
    if (out.find("Thread ") == std::string::npos)
        return heading + "gdb read no thread (status " + std::to_string(status) + "):\n" + out;
    return heading + out;
}

}  // namespace Corvelane::Testing
