// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Relaunch.h"

#include "foundation/system/ExitStatus.h"
#include "platform/process/Spawn.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace Corvelane::App {

namespace {

// Remembers how this run was started and, at its end, starts the program again if that was
// requested. The mutex guards the stored command line and the spawner, while the request is an
// atomic flag that needs no lock. rememberCommandLine() has to run first, since an empty line
// makes a requested relaunch fail.
std::mutex& relaunchMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& relaunchLine()
{
    static std::vector<std::string> line;
    return line;
}

RelaunchSpawner& relaunchSpawnerSlot()
{
    static RelaunchSpawner spawner;
    return spawner;
}

std::atomic<bool> g_relaunchRequested{false};

}  // namespace

void rememberCommandLine(int argc, char** argv)
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::lock_guard lock(relaunchMutex());
    auto& line = relaunchLine();
    // Cleared before the check, so a failed read leaves no line from an earlier call.
    line.clear();
    if (error || executable.empty()) return;
    line.push_back(executable.string());
    // Starts at 1 because the resolved path stands in for argv[0]: `prog -a` is kept as
    // {"/path/prog", "-a"}.
    for (int i = 1; i < argc; ++i)
        if (argv[i]) line.emplace_back(argv[i]);
}

std::vector<std::string> relaunchCommandLine()
{
    std::lock_guard lock(relaunchMutex());
    return relaunchLine();
}

void requestRelaunch()
{
    g_relaunchRequested.store(true);
}

bool relaunchRequested()
{
    return g_relaunchRequested.load();
}

void setRelaunchSpawner(RelaunchSpawner spawner)
{
    std::lock_guard lock(relaunchMutex());
    relaunchSpawnerSlot() = std::move(spawner);
}

int relaunchIfRequested(int exitStatus)
{
    // The exchange uses up the request even when the exit status then prevents the relaunch.
    if (!g_relaunchRequested.exchange(false) || exitStatus != Util::kExitDone) return exitStatus;
    const auto line = relaunchCommandLine();
    if (line.empty()) {
        std::fprintf(stderr, "Cannot start again: the program's own path is unknown\n");
        return Util::kExitFailed;
    }
    RelaunchSpawner spawner;
    {
        // Copied under the lock but called outside it, so a spawner may use this file's functions
        // without deadlocking on the mutex.
        std::lock_guard lock(relaunchMutex());
        spawner = relaunchSpawnerSlot();
    }
    const int result = spawner ? spawner(line) : Platform::replaceProgram(line);
    if (result < 0) {
        std::fprintf(stderr, "Cannot start again: %s\n", std::strerror(errno));
        return Util::kExitFailed;
    }
    return exitStatus;
}

}  // namespace Corvelane::App
