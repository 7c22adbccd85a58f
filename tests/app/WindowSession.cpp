// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/WindowSession.h"

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramStacks.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <unistd.h>
#include <sys/wait.h>

namespace Corvelane::Testing {

namespace {

std::string silentAlsa(const TempHome& home)
{
    std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    return home.dir().file("asound.conf");
}

// At most this long is given to reading the threads of a session's programs at its limit.
constexpr int kStacksReadSeconds = 120;

}  // namespace

WindowSession::WindowSession(const TempHome& home)
    : shots(std::filesystem::current_path() / "screenshots"),
      m_home(home),
      m_alsa("ALSA_CONFIG_PATH", silentAlsa(home)),
      m_platform("QT_QPA_PLATFORM", std::nullopt)
{
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    std::filesystem::create_directories(shots);
}

int WindowSession::run(const std::string& script, const std::vector<std::string>& arguments)
{
    const bool shell = script.ends_with(".sh");
    // The bus's own words go to a file of their own, kept apart from the session's.
    const SessionBus bus(m_home.dir().file("session-bus.log"));
    std::string command = xServerRun() + " -s '-screen 0 " + screen + "x24' " + bus.run() + " " +
                          (shell ? "" : "/usr/bin/python3 ") + shellQuote(sourceDir() + "/tests/app/" + script) + " " +
                          shellQuote(programPath()) + " " +
                          shellQuote(m_home.dir().file("program.out"));
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    // The session runs in a process group of its own, led by timeout(1), whose number the
    // shell prints before it becomes timeout: at the limit the session is ended from here, once
    // the program's threads have been read while it still runs. timeout's own limit, later, ends
    // the whole group should this process end first, so nothing holds the pipe open.
    const std::string limit = std::to_string(sessionLimitSeconds);
    const std::string backstop = std::to_string(sessionLimitSeconds + kStacksReadSeconds);
    FILE* pipe = popen(("echo $$; exec timeout -k 10 " + backstop + " " + command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    output.clear();
    busOutput.clear();
    const int fd = fileno(pipe);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sessionLimitSeconds);
    pid_t group = 0;
    bool ended = false;
    std::chrono::steady_clock::time_point killAt;
    std::string stacks;
    std::string pending;
    // Each line the session prints goes out as it comes: a run that CTest cuts short still
    // shows how far it got.
    const auto take = [&](const std::string& line) {
        if (group == 0) {
            group = static_cast<pid_t>(std::atol(line.c_str()));
            return;
        }
        output += line;
        std::cerr << "[session " << script << "] " << line << std::flush;
    };
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!ended && now >= deadline && group > 0) {
            for (const pid_t program : processesBelowRunning(group, programPath())) stacks += threadStacks(program);
            // timeout(1) is asked, as its own limit would: it ends the group and waits for the
            // command (whose traps clean up, the X server's authority file among them) to end.
            ::kill(group, SIGTERM);
            ended = true;
            // What still holds the pipe open once the group had its time to end is killed.
            killAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
        const auto wake = ended ? killAt : deadline;
        pollfd readable{fd, POLLIN, 0};
        const int waitMs = static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - std::chrono::steady_clock::now()).count()));
        const int ready = ::poll(&readable, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) {
            if (ended) {
                ::kill(-group, SIGKILL);
                killAt = std::chrono::steady_clock::now() + std::chrono::hours(1);
            }
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            take(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) take(pending);
    const int waited = pclose(pipe);
    int status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    busOutput = bus.words();
    if (ended) status = 124;
    if (status == 124 || status == 137) {
        output += "the session did not end within " + limit + " s\n"
                  "the program's log ends:\n" + programLogTail(40) + stacks;
        std::cerr << output.substr(output.rfind("the session did not end")) << std::flush;
    }
    return status;
}

std::string WindowSession::missingInOrder(const std::vector<std::string>& lines) const
{
    const std::string printed = "\n" + output;
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = printed.find("\n" + line + "\n", at);
        if (found == std::string::npos) return line;
        at = found + line.size() + 1;
    }
    return {};
}

std::string WindowSession::programLog() const
{
    return readFile(m_home.dir().file("program.out"));
}

std::string WindowSession::programLogTail(std::size_t lines) const
{
    const std::string log = programLog();
    std::size_t at = log.size();
    if (at > 0 && log[at - 1] == '\n') --at;
    for (std::size_t n = 0; n < lines && at > 0; ++n) {
        const std::size_t found = log.rfind('\n', at - 1);
        at = found == std::string::npos ? 0 : found;
    }
    return log.substr(at == 0 ? 0 : at + 1);
}

}  // namespace Corvelane::Testing
