#pragma once
// A python session that drives the real program's window under a private X server and session
// bus, on Qt's own platform for it: the session gets the program, its log file and `arguments`
// (the screenshots folder in the build folder among them, when the session writes any). The
// caller turns the debug logs on, which say where the window's controls are. Test harness only.

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvelane::Testing {

struct WindowSessionRun {
    int status = -1;
    std::string output;   // what the session printed
    std::string program;  // what the program wrote
};

// The folder, in the build folder, where sessions write their pictures for people.
std::filesystem::path sessionShotsFolder();

WindowSessionRun runWindowSession(const TempHome& home, const std::string& script, const std::vector<std::string>& arguments);

}  // namespace Corvelane::Testing
