// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a test of the real program under an X server sets up around its python session: ALSA's
// silent default, the debug logs on (the program writes the places scripts click), no
// onboarding due, no offscreen platform, and the screens in the build folder for people.

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvelane::Testing {

class WindowSession {
public:
    explicit WindowSession(const TempHome& home);

    // Runs tests/app/`script` (python, or a shell script when it ends in ".sh") under an X server of its own (a `screen` screen) and dbus-run-session with the
    // program and its log file first, then the shots folder's place where the script names it,
    // then `arguments`. The status and everything the script printed; the program's log.
    // Each line the script prints is written to the standard error as it comes, too. A session
    // still running after `sessionLimitSeconds` is ended with everything it started; the
    // status is then 124 (or 137) and `output` ends with that, the program's log tail and the
    // stacks of the threads of every copy of the program the session still ran.
    int run(const std::string& script, const std::vector<std::string>& arguments);
    bool printed(const std::string& line) const { return output.find(line) != std::string::npos; }
    // The first of `lines` the script did not print, as a whole line, after the ones before it;
    // empty when it printed them all in that order.
    std::string missingInOrder(const std::vector<std::string>& lines) const;
    std::string programLog() const;
    // The last `lines` lines of the program's log.
    std::string programLogTail(std::size_t lines) const;

    // Well below CTest's limit for a program test (300 s): every wait of a session has a
    // shorter time-out of its own and says what it waited for, so this ends only a step that
    // has none.
    int sessionLimitSeconds = 240;
    // The X server's screen, in pixels: larger for a program at a scale above 1.
    std::string screen = "1600x1000";

    const std::filesystem::path shots;
    std::string output;
    // What the session bus and the services it started wrote to their error output, apart
    // from `output`, whose lines they would otherwise split.
    std::string busOutput;

private:
    const TempHome& m_home;
    ScopedEnv m_alsa;
    ScopedEnv m_platform;
};

}  // namespace Corvelane::Testing
