// SPDX-License-Identifier: GPL-3.0-or-later
// A companion app's whole session against the program as a service runs it (no terminal to
// answer, no window): it pairs with the code the program shows, browses, creates a playlist
// named beyond ASCII and reads it back, has a backup written where it names (never over the
// program's settings file) and is told why a restore nobody can confirm is not done, and
// never meets a bare string-table key. The pairing code stays off the log, which only its
// owner can read.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace TestFile_app_RemoteSessionProgramTest {

using namespace Corvelane;

namespace {

std::string remotePort(const std::string& log)
{
    std::smatch match;
    static const std::regex started("Remote started on port ([0-9]+)");
    return std::regex_search(log, match, started) ? match[1].str() : std::string();
}

}  // namespace

TEST(RemoteSessionProgram, PairsBrowsesAndKeepsTextsWholeWithoutATerminal)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    std::filesystem::create_directory(dir.file("empty"));
    const std::string terminal = dir.file("terminal.out");
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::string port;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string log = Testing::readFile(logPath);
            port = remotePort(log);
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));

    Testing::PeerResult session;
    if (ready)
        session = Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/remote_session.py", port,
                                    terminal, Testing::sourceDir() + "/resources/strings/en", dir.file("empty")});
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0) << Testing::readFile(terminal);
    ASSERT_TRUE(ready) << Testing::readFile(terminal);

    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    rapidjson::Document summary;
    summary.Parse(session.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
    ASSERT_TRUE(summary["code"].IsString()) << session.output;
    const std::string code = summary["code"].GetString();
    ASSERT_EQ(code.size(), 6u);

    // The code was shown where the user reads it and nowhere in the log.
    const std::string shown = code.substr(0, 2) + " " + code.substr(2, 2) + " " + code.substr(4, 2);
    EXPECT_NE(Testing::readFile(terminal).find(shown), std::string::npos);
    const std::string log = Testing::readFile(logPath);
    EXPECT_NE(log.find("Remote App pairing request for device"), std::string::npos) << log;
    EXPECT_EQ(log.find(shown), std::string::npos) << log;
    EXPECT_EQ(log.find(code), std::string::npos) << log;
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(logPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(home.dataHome() + "/Corvelane").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Nobody at the computer: the pairing popup waits, and a script on the session bus answers
// it through the scripting object; the code it showed is then refused.
TEST(RemoteSessionProgram, AScriptCancelsAPairingThroughTheScriptingObject)
{
    if (Testing::runCommand("command -v busctl >/dev/null && command -v dbus-run-session >/dev/null") != 0)
        FAIL() << "busctl or dbus-run-session missing";
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string terminal = dir.file("terminal.out");
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string script = dir.file("cancel.sh");
    {
        std::ofstream out(script);
        out << "expect() { for i in $(seq 1 600); do v=$(eval \"$1\" 2>/dev/null); [ \"$v\" = \"$2\" ] && break; "
               "sleep 0.05; done; echo \"$3=$v\"; }\n"
               "o='org.corvelane.Forge /org/corvelane/Forge org.corvelane.Forge.Scripting'\n"
               "'" << Testing::programPath() << "' </dev/null >'" << terminal << "' 2>&1 &\n"
               "pid=$!\n"
               "expect \"grep -c 'Start-up finished' '" << log << "'\" 1 started\n"
               "expect \"busctl --user introspect $o | grep -c AnswerPopup\" 1 bus\n"
               "port=$(grep -o 'Remote started on port [0-9]*' '" << log << "' | grep -o '[0-9]*$')\n"
               // The log line comes a moment before the remote takes pairings: until then it
               // answers 503.
               "expect \"curl -s http://127.0.0.1:$port/startup/phase\" '{\"startupPhase\":\"started\"}' ready\n"
               "post() { curl -s -o - -w ' %{http_code}' --data \"$1\" http://127.0.0.1:$port/remote/pairing; }\n"
               "echo initiate=$(post 'command=initiate&uuid=script-1&name=Phone')\n"
               "expect \"grep -cE '^    [0-9]{2} [0-9]{2} [0-9]{2}$' '" << terminal << "'\" 1 shown\n"
               "code=$(grep -E '^    [0-9]{2} [0-9]{2} [0-9]{2}$' '" << terminal << "' | tr -d ' ')\n"
               "expect \"grep -c 'stays open until' '" << terminal << "'\" 1 waiting\n"
               "busctl --user call $o AnswerPopup i 0; echo answered=$?\n"
               // The call returns once the answer has been taken: the first try is refused.
               "echo request=$(post 'command=request&uuid=script-1&userkey='$((10#$code)))\n"
               "busctl --user -- call $o AnswerPopup i -1 2>/dev/null; echo negative=$?\n"
               "kill -TERM $pid; wait $pid; echo exit=$?\n";
    }
    std::string output;
    EXPECT_EQ(Testing::runCommand("dbus-run-session -- bash '" + script + "' 2>/dev/null", &output), 0) << output;
    for (const std::string line : {"started=1", "bus=1", "ready={\"startupPhase\":\"started\"}", "initiate= 204",
                                   "shown=1", "waiting=1", "answered=0", "request={\"result\":false} 200",
                                   "negative=1", "exit=0"})
        EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output << Testing::readFile(terminal);
}

// An address guessing pairing codes: past the bound it is refused, and the owner reads why on
// the program's display (a terminal here, with no window), never the code in the log.
TEST(RemoteSessionProgram, AnAddressGuessingCodesIsRefusedAndTheOwnerIsToldOnTheDisplay)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string terminal = dir.file("terminal.out");
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string script = dir.file("guess.sh");
    {
        std::ofstream out(script);
        out << "expect() { for i in $(seq 1 600); do v=$(eval \"$1\" 2>/dev/null); [ \"$v\" = \"$2\" ] && break; "
               "sleep 0.05; done; echo \"$3=$v\"; }\n"
               "'" << Testing::programPath() << "' </dev/null >'" << terminal << "' 2>&1 &\n"
               "pid=$!\n"
               "expect \"grep -c 'Start-up finished' '" << log << "'\" 1 started\n"
               "port=$(grep -o 'Remote started on port [0-9]*' '" << log << "' | grep -o '[0-9]*$')\n"
               "expect \"curl -s http://127.0.0.1:$port/startup/phase\" '{\"startupPhase\":\"started\"}' ready\n"
               "post() { curl -s -D - -o - --data \"$1\" http://127.0.0.1:$port/remote/pairing | tr -d '\\r' | "
               "grep -E '^HTTP/|^Retry-After|result' | tr '\\n' ' '; }\n"
               "echo initiate=$(post 'command=initiate&uuid=guess-1&name=Guesser')\n"
               "expect \"grep -cE '^    [0-9]{2} [0-9]{2} [0-9]{2}$' '" << terminal << "'\" 1 shown\n"
               "code=$(grep -E '^    [0-9]{2} [0-9]{2} [0-9]{2}$' '" << terminal << "' | tr -d ' ')\n"
               "for i in 1 2 3 4 5; do echo wrong$i=$(post 'command=request&uuid=guess-1&userkey='$(( (10#$code + i) % 1000000 ))); done\n"
               "echo right=$(post 'command=request&uuid=guess-1&userkey='$((10#$code)))\n"
               "expect \"grep -c 'at 127.0.0.1 typed too many wrong pairing codes' '" << terminal << "'\" 1 told\n"
               "kill -TERM $pid; wait $pid; echo exit=$?\n";
    }
    std::string output;
    EXPECT_EQ(Testing::runCommand("bash '" + script + "' 2>/dev/null", &output), 0) << output;
    std::vector<std::string> lines = {"started=1", "ready={\"startupPhase\":\"started\"}", "initiate=HTTP/1.1 204 No Content",
                                      "shown=1"};
    for (int i = 1; i <= 5; ++i) lines.push_back("wrong" + std::to_string(i) + "=HTTP/1.1 200 OK {\"result\":false}");
    lines.push_back("right=HTTP/1.1 429 Too Many Requests Retry-After: 120");
    lines.push_back("told=1");
    lines.push_back("exit=0");
    for (const auto& line : lines)
        EXPECT_NE(output.find(line + "\n"), std::string::npos)
            << line << "\n" << output << Testing::readFile(terminal);
    EXPECT_EQ(Testing::readFile(log).find("Guesser\" at"), std::string::npos);
}

}  // namespace TestFile_app_RemoteSessionProgramTest
