// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/WindowSession.h"

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/wait.h>

namespace Corvelane::Testing {

namespace {

std::string silentAlsa(const TempHome& home)
{
    std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    return home.dir().file("asound.conf");
}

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
    // timeout(1) ends the whole group: the X server, the bus, the script and the program it
    // started, so nothing holds the pipe open once the limit has passed.
    const std::string limit = std::to_string(sessionLimitSeconds);
    FILE* pipe = popen(("timeout -k 10 " + limit + " " + command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    output.clear();
    busOutput.clear();
    // Each line the session prints goes out as it comes: a run that CTest cuts short still
    // shows how far it got.
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        output += line;
        std::cerr << "[session " << script << "] " << line << std::flush;
    }
    const int waited = pclose(pipe);
    const int status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    busOutput = bus.words();
    if (status == 124 || status == 137) {
        output += "the session did not end within " + limit + " s\n"
                  "the program's log ends:\n" + programLogTail(40);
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
