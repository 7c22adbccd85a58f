#include "tests/app/WindowSession.h"

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"

#include <fstream>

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
    std::string command = xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- " +
                          (shell ? "" : "/usr/bin/python3 ") + shellQuote(sourceDir() + "/tests/app/" + script) + " " +
                          shellQuote(programPath()) + " " +
                          shellQuote(m_home.dir().file("program.out"));
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    return runCommand(command + " 2>&1", &output);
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

}  // namespace Corvelane::Testing
