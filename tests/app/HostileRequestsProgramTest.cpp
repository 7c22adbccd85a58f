// SPDX-License-Identifier: GPL-3.0-or-later
// The running program against requests an attacker on the local network can send: names on the
// served-file port that no file has, and JSON nested hundreds of thousands of levels deep in
// remote requests. Each is refused and the program still answers /version afterwards. Runs in a
// network namespace of its own, the program serving files for a renderer on its interface.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <csignal>
#include <regex>

namespace TestFile_app_HostileRequestsProgramTest {

using namespace Corvelane;

namespace {

std::string firstMatch(const std::string& log, const std::regex& pattern)
{
    std::smatch match;
    return std::regex_search(log, match, pattern) ? match[1].str() : std::string();
}

}  // namespace

TEST(HostileRequestsProgram, UnknownServedNamesAndDeepJsonAreRefusedAndTheProgramKeepsAnswering)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::TempDir dir;
    // A renderer chosen as the output starts the served-file port, found or not.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "uuid:33333333-4444-5555-6666-777777777777");

    const std::string terminal = dir.file("terminal.out");
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    static const std::regex remote("Remote started on port ([0-9]+)");
    static const std::regex served("UPnP web server started on ([0-9.]+:[0-9]+)");
    std::string port;
    std::string server;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string log = Testing::readFile(logPath);
            port = firstMatch(log, remote);
            server = firstMatch(log, served);
            return !port.empty() && !server.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));

    Testing::PeerResult session;
    if (ready)
        session = Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/hostile_session.py", port,
                                    terminal, "http://" + server + "/corvelane"});
    ::kill(pid, SIGTERM);
    const int exitStatus = Platform::waitForProgram(pid);
    ASSERT_TRUE(ready) << Testing::readFile(terminal) << Testing::readFile(logPath);
    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    rapidjson::Document summary;
    summary.Parse(session.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty())
        << session.output << Testing::readFile(logPath);
    EXPECT_EQ(exitStatus, 0) << "the program ended on its own before the quit\n" << Testing::readFile(terminal);
}

}  // namespace TestFile_app_HostileRequestsProgramTest
