/*
 * Runs a python session script under a private X server and session bus, and returns its exit
 * status, its printed output and the program's log.
 */
#include "tests/support/WindowSession.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"

namespace Corvelane::Testing {

std::filesystem::path sessionShotsFolder()
{
    // Relative to the working directory, so the tests must run from the build folder.
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    return shots;
}

WindowSessionRun runWindowSession(const TempHome& home, const std::string& script, const std::vector<std::string>& arguments)
{
    // The child inherits the environment; a value such as offscreen would keep the window off the
    // X server.
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    std::string command = xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- /usr/bin/python3 " +
                          shellQuote(sourceDir() + "/tests/app/" + script) + " " + shellQuote(programPath()) + " " +
                          shellQuote(log);
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    WindowSessionRun run;
    run.status = runCommand(command + " 2>&1", &run.output);
    run.program = readFile(log);
    return run;
}

}  // namespace Corvelane::Testing
