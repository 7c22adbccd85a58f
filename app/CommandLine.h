// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command line: its options, the files to play, and the usage text.

#include <string>
#include <vector>

namespace Corvelane::App {

struct CommandLine {
    // Run: start the player. Help, Version: print `output` and end with status 0. Refuse: print
    // `output` (one line) on standard error and end with status 2.
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    bool headless = false;
    // The file arguments as given, in order (empty ones dropped).
    std::vector<std::string> files;
    std::string output;
};

// Reads argv[1...]: "--headless", "--help" (or "-h"), "--version"; "--" ends the options, so a file
// whose name starts with "-" is named after it. Any other argument starting with "-" (but
// "-" alone) is an unknown option. Reading stops at --help, --version or an unknown option.
CommandLine parseCommandLine(int argc, char** argv);

// The text of --help: the options and the environment variables the program reads.
std::string usageText();

}  // namespace Corvelane::App
