// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SourceTree.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace TestFile_app_ProgramTest {

using namespace Corvelane;

namespace {

// True once the program's main thread blocks `signal`, that is once the program reads
// quit signals itself instead of dying of them.
bool blocksSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (signal - 1)) & 1u;
    }
    return false;
}

// Starts the program in the current XDG homes, sends it `signal` once it can take it, and
// returns its exit status.
int runUntilSignal(int signal)
{
    const pid_t pid = Platform::spawnProgram({Corvelane::Testing::programPath()});
    if (pid < 0) return -100;
    const bool ready = Dispatch::MainQueue::instance().runUntil([&] { return blocksSignal(pid, signal); },
                                                                 std::chrono::seconds(30));
    ::kill(pid, ready ? signal : SIGKILL);
    return Platform::waitForProgram(pid);
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

}  // namespace

TEST(Program, LogsItsBannerAndEndsWithStatusZeroOnQuitSignals)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> enableDebugLogs;
        bool debugLines;
    };
    const Case cases[] = {
        {"setting absent", std::nullopt, false},
        {"setting 0", 0, false},
        {"setting 1", 1, true},
        {"setting 5", 5, true},
    };
    for (const auto& c : cases) {
        Testing::TempHome home;
        // Written by this process, read by the program: a value set by one process is read by
        // the next.
        if (c.enableDebugLogs) Util::UserDefaults::setInteger("EnableDebugLogs", *c.enableDebugLogs);
        EXPECT_EQ(runUntilSignal(SIGTERM), 0) << c.name;

        const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
        const std::string log = Testing::readFile(logPath);
        EXPECT_EQ(count(log, "[info]:         =============  Started Logging, Corvelane Forge "), 1u) << log;
        EXPECT_NE(log.find(" Linux  =============        \n"), std::string::npos) << log;
        EXPECT_NE(log.find("[info]: Quit on SIGTERM\n"), std::string::npos) << log;
        EXPECT_NE(log.find("[info]: Application terminating\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("[debug]:") != std::string::npos, c.debugLines) << c.name << "\n" << log;
        EXPECT_FALSE(std::filesystem::exists(home.configHome() + "/corvelane/defaults.json") && !c.enableDebugLogs)
            << "the program writes no registered default";
    }
}

// On a machine where no streaming service and no identification service was set up, a start
// warns of none of them: nobody asked for them. Their pages say it when they are opened.
TEST(Program, StartsWithoutWarningsAboutServicesNobodySetUp)
{
    Testing::TempHome home;
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), "--headless"}, {"/dev/null", "/dev/null", "/dev/null"});
    ASSERT_GT(pid, 0);
    const bool started =
        Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(logPath, "Start-up finished"), std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    ASSERT_EQ(Platform::waitForProgram(pid), 0);
    ASSERT_TRUE(started);
    std::istringstream log(Testing::readFile(logPath));
    for (std::string line; std::getline(log, line);) {
        if (line.find("[warning]:") == std::string::npos) continue;
        for (const char* service : {"Qobuz", "TIDAL", "HRA", "AudioFingerprinting", "not set up"})
            EXPECT_EQ(line.find(service), std::string::npos) << line;
    }
}

TEST(Program, ContinuesAnExistingLogAndQuitsOnSigint)
{
    Testing::TempHome home;
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    { std::ofstream(logPath) << "a line of an earlier run\n"; }
    // The administrator's file is read at launch; a damaged one is reported, not fatal.
    { std::ofstream(home.dataHome() + "/Corvelane/adminconfig.json") << "{\"localLibrarySynchedPathes\": 3"; }

    EXPECT_EQ(runUntilSignal(SIGINT), 0);
    EXPECT_EQ(runUntilSignal(SIGTERM), 0);

    const std::string log = Testing::readFile(logPath);
    EXPECT_EQ(log.rfind("a line of an earlier run\n", 0), 0u) << log;
    EXPECT_EQ(count(log, "Started Logging"), 2u) << log;
    EXPECT_NE(log.find("[info]: Quit on SIGINT\n"), std::string::npos) << log;
    EXPECT_EQ(count(log, "[error]: adminconfig.json is not a JSON object, ignored\n"), 2u) << log;
}

TEST(Program, StopsWithAnErrorWithoutASupportFolder)
{
    Testing::TempHome home;
    // A file where the data folder should be: nothing can be created below it, so the
    // library cannot be created and the program says so and stops.
    std::filesystem::remove_all(home.dataHome());
    { std::ofstream(home.dataHome()) << "not a folder"; }
    const std::string errors = home.dir().file("run.err");
    const pid_t pid = Platform::spawnProgram({Corvelane::Testing::programPath()}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Platform::waitForProgram(pid), 1);
    EXPECT_EQ(Testing::readFile(home.dataHome()), "not a folder");
    // The create-error dialog alone: an open-error dialog over it would hide the reason.
    const std::string text = Testing::readFile(errors);
    EXPECT_NE(text.find("== Unable to create the library =="), std::string::npos) << text;
    EXPECT_EQ(text.find("== Unable to open the library =="), std::string::npos) << text;
}

// What the program says about its command line, and what it takes as a file.
TEST(Program, ReadsItsOptionsAndTakesWhatFollowsTwoDashesAsFiles)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    const std::string support = home.dataHome() + "/Corvelane";
    // Ends by itself: its status, standard output and standard error.
    auto run = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{Testing::programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = Platform::spawnProgram(argv, {"/dev/null", out, err});
        const int status = pid < 0 ? -100 : Platform::waitForProgram(pid);
        return std::make_tuple(status, Testing::readFile(out), Testing::readFile(err));
    };

    // The help names every option and the environment variables the README gives.
    const auto [helpStatus, help, helpErrors] = run({"--help"});
    EXPECT_EQ(helpStatus, 0);
    EXPECT_EQ(helpErrors, "");
    std::set<std::string> names = {"--headless", "--help", "--version", "-- ", "DISPLAY", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    const std::string readme = Testing::readFile(Testing::sourceDir() + "/README.md");
    static const std::regex variable(R"((^|[^-D])(CORVELANE_[A-Z_]+)=)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), variable); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    EXPECT_TRUE(names.count("CORVELANE_REMOTE_ADDRESS") && names.count("CORVELANE_APPEARANCE"));
    for (const auto& name : names) EXPECT_NE(help.find(name), std::string::npos) << name << " is not in\n" << help;

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0, "corvelane-forge " + Util::appVersionText() + "\n", ""},
        // An unknown option is refused wherever it stands, and --help and --version answer
        // alone: with anything else the line is misused.
        {{"--version", "--bogus"}, 2, "", "corvelane-forge: unknown option --bogus (--help lists the options; -- goes before a file name starting with -)\n"},
        {{"--help", "--bogus"}, 2, "", "corvelane-forge: unknown option --bogus (--help lists the options; -- goes before a file name starting with -)\n"},
        {{"--bogus"}, 2, "", "corvelane-forge: unknown option --bogus (--help lists the options; -- goes before a file name starting with -)\n"},
        {{"--version", "extra"}, 2, "", "corvelane-forge: --version is given alone, not with extra (--help lists the options)\n"},
        {{"one.flac", "-h"}, 2, "", "corvelane-forge: -h is given alone, not with one.flac (--help lists the options)\n"},
        {{"--help", "--version"}, 2, "", "corvelane-forge: --help is given alone, not with --version (--help lists the options)\n"},
        {{"-h"}, 0, help, ""},
        {{"-x"}, 2, "", "corvelane-forge: unknown option -x (--help lists the options; -- goes before a file name starting with -)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto [status, output, errors] = run(c.arguments);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(errors, c.errors);
    }
    EXPECT_FALSE(std::filesystem::exists(support)) << "a run that only answered its command line started the player";

    // After "--" a name starting with "-" is a file: the player starts and says it cannot open
    // it (the name made absolute, as every file name is).
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), "--headless", "--", "-missing.flac"},
                                             {"/dev/null", out, err});
    ASSERT_GT(pid, 0);
    const bool ready = Dispatch::MainQueue::instance().runUntil([&] { return blocksSignal(pid, SIGTERM); },
                                                                std::chrono::seconds(30));
    ::kill(pid, ready ? SIGTERM : SIGKILL);
    EXPECT_EQ(Platform::waitForProgram(pid), 0);
    const std::string expected = "Cannot open " + (std::filesystem::current_path() / "-missing.flac").string() + ": ";
    EXPECT_NE(Testing::readFile(err).find(expected), std::string::npos) << Testing::readFile(err);
    EXPECT_TRUE(std::filesystem::exists(support));
}

// An answer to --help or --version that cannot be written is said on standard error, with the
// failure status, for each way standard output fails.
TEST(Program, AnAnswerThatCannotBeWrittenIsSaidOnStandardError)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string err = dir.file("err");
    const std::string program = Testing::programPath();
    struct Case {
        const char* behaviour;
        std::vector<std::string> argv;
        std::string output;  // where standard output goes; empty: the shell closed it
        const char* reason;  // the system's words for the failure
        const char* what;
    };
    const std::vector<Case> cases = {
        {"help into a full device", {program, "--help"}, "/dev/full", "No space left on device", "the help"},
        {"version into a full device", {program, "--version"}, "/dev/full", "No space left on device", "the version"},
        {"help into a closed output", {"/bin/sh", "-c", "exec \"$0\" --help >&-", program}, "",
         "Bad file descriptor", "the help"},
        {"version into a closed output", {"/bin/sh", "-c", "exec \"$0\" --version >&-", program}, "",
         "Bad file descriptor", "the version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const pid_t pid = Platform::spawnProgram(c.argv, {"/dev/null", c.output, err});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Platform::waitForProgram(pid), 1);
        const std::string said = Testing::readFile(err);
        EXPECT_EQ(said, "corvelane-forge: " + std::string(c.what) + " could not be written to standard output: " + c.reason + "\n");
    }
}

}  // namespace TestFile_app_ProgramTest
