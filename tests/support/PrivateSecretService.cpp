// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateSecretService.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace Corvelane::Testing {

namespace {
// Runs chosen tests of the current executable again in a child with its own D-Bus session, home
// folder and unlocked keyring. The marker set on the command line is inherited by the child, where
// insidePrivateSecretService finds it.
constexpr const char* kSecretServiceMarker = "CVL_PRIVATE_SECRET_SERVICE";
}  // namespace

bool insidePrivateSecretService()
{
    const char* marker = std::getenv(kSecretServiceMarker);
    return marker && std::string(marker) == "1";
}

int runUnderPrivateSecretService(const std::string& gtestFilter, std::string* output)
{
    // Must outlive runCommand: the child's home, keyring and runtime folder all lie in it.
    TempDir home;
    const std::string runtime = home.file("run");
    std::filesystem::create_directories(runtime);
    // The XDG base directory rules want the runtime folder open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // gnome-keyring-daemon reads the login keyring's password from standard input: an
    // empty line creates and unlocks a keyring with an empty password, no prompt needed.
    const std::string inner = "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && exec " +
                              shellQuote(program) + " --gtest_filter=" + shellQuote(gtestFilter);
    // The caller's session bus address is dropped and every folder variable points into the
    // temporary home. Inside, && keeps the tests from starting without a keyring, and exec makes
    // their exit status the shell's own.
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS HOME=" + shellQuote(home.path().string()) +
                                " XDG_DATA_HOME=" + shellQuote(home.file("data")) +
                                " XDG_CONFIG_HOME=" + shellQuote(home.file("config")) +
                                " XDG_RUNTIME_DIR=" + shellQuote(runtime) + " " + kSecretServiceMarker +
                                "=1 dbus-run-session -- sh -c " + shellQuote(inner) + " 2>&1";
    return runCommand(command, output);
}

}  // namespace Corvelane::Testing
