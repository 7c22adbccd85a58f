#include "tests/support/PrivateLoginManager.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace Corvelane::Testing {

namespace {
constexpr const char* kMarker = "CVL_PRIVATE_LOGIN_MANAGER";
}  // namespace

bool insidePrivateLoginManager()
{
    const char* marker = std::getenv(kMarker);
    return marker && std::string(marker) == "1";
}

bool privateLoginManagerAvailable()
{
    return runCommand("command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null && "
                      "/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
}

int runUnderPrivateLoginManager(const std::string& gtestFilter, std::string* output)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The session bus of the child stands in for the system bus; the test starts only once
    // the stand-in answers on it.
    const std::string inner =
        "export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS; "
        "/usr/bin/python3 -m dbusmock --template logind >/dev/null 2>&1 & "
        "for i in $(seq 1 200); do gdbus introspect --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
        ">/dev/null 2>&1 && break; sleep 0.05; done; " +
        shellQuote(program) + " --gtest_filter=" + shellQuote(gtestFilter) + "; status=$?; kill $! 2>/dev/null; exit $status";
    std::string command = kMarker;
    command += "=1 dbus-run-session -- sh -c ";
    command += shellQuote(inner);
    command += " 2>&1";
    return runCommand(command, output);
}

}  // namespace Corvelane::Testing
