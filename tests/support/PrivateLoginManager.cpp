// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateLoginManager.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace Corvelane::Testing {

namespace {
constexpr const char* kLoginManagerMarker = "CVL_PRIVATE_LOGIN_MANAGER";
}  // namespace

bool insidePrivateLoginManager()
{
    const char* marker = std::getenv(kLoginManagerMarker);
    return marker && std::string(marker) == "1";
}

bool privateLoginManagerAvailable()
{
    return runCommand("command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null && "
                      "/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
}

int runUnderPrivateLoginManager(const std::string& gtestFilter, std::string* output)
{
    return runUnderPrivateBuses(gtestFilter, {{"--template logind", true, "org.freedesktop.login1", "/org/freedesktop/login1"}},
                                output);
}

int runUnderPrivateBuses(const std::string& gtestFilter, const std::vector<BusStandIn>& standIns, std::string* output)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The session bus of the child stands in for the system bus; the test starts only once
    // every stand-in answers on it.
    std::string inner = "export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS; pids=; ";
    for (const auto& standIn : standIns) {
        const std::string bus = standIn.systemBus ? " --system" : " --session";
        // The arguments go in unquoted so that the shell splits "--template logind" into two
        // words. Each background process id joins $pids for the kill at the end.
        inner += "/usr/bin/python3 -m dbusmock" + bus + " " + standIn.dbusmockArguments + " >/dev/null 2>&1 & pids=\"$pids $!\"; ";
        inner += "for i in $(seq 1 200); do gdbus introspect" + bus + " -d " + shellQuote(standIn.name) + " -o " +
                 shellQuote(standIn.path) + " >/dev/null 2>&1 && break; sleep 0.05; done; ";
    }
    // The status is saved before kill, which would otherwise replace $? and hide a failed test.
    inner += shellQuote(program) + " --gtest_filter=" + shellQuote(gtestFilter) + "; status=$?; kill $pids 2>/dev/null; exit $status";
    std::string command = kLoginManagerMarker;
    command += "=1 dbus-run-session -- sh -c ";
    command += shellQuote(inner);
    command += " 2>&1";
    return runCommand(command, output);
}

}  // namespace Corvelane::Testing
