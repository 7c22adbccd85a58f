// SPDX-License-Identifier: GPL-3.0-or-later
// The window sessions' waits on the program's log, without a program: a wait for the Nth line
// holding a text ends once the log holds N of them, and not at an earlier one. A session that
// counted the lines before a click and waited for one more went on at the old line, and read a
// file the save had not written yet.

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace TestFile_app_SessionLogWaitsTest {

using namespace Corvelane;

// Runs BODY in bash with the sessions' helpers sourced and `log` naming LOG; returns what it
// printed.
std::string inSession(const std::string& log, const std::string& body)
{
    const std::string script = "log=" + Testing::shellQuote(log) + "; source " +
                               Testing::shellQuote(Testing::sourceDir() + "/tests/app/window_session.sh") + "; " + body;
    std::string output;
    Testing::runCommand("bash -c " + Testing::shellQuote(script) + " 2>&1", &output);
    return output;
}

TEST(SessionLogWaits, AWaitForTheNthLineEndsOnlyOnceTheLogHoldsThatMany)
{
    struct Case {
        int linesLogged;
        int awaited;
        // 0: the wait ended with its line; 124: it was still waiting when its limit came.
        int status;
    };
    const Case cases[] = {{1, 1, 0}, {3, 2, 0}, {3, 3, 0}, {1, 2, 124}, {0, 1, 124}};
    for (const Case& c : cases) {
        Testing::TempDir dir;
        const std::string log = dir.file("program.out");
        {
            std::ofstream out(log);
            for (int i = 0; i < c.linesLogged; ++i) out << "Track panel save finished\nMetadata panel controls: x\n";
        }
        // Nothing more is written: a wait that must go on ends only by its limit.
        const std::string output = inSession(
            log, "logged_within 2 'Track panel save finished' " + std::to_string(c.awaited) + "; echo \"status $?\"");
        EXPECT_EQ(output, "status " + std::to_string(c.status) + "\n")
            << c.linesLogged << " lines logged, the wait for line " << c.awaited;
    }
}

TEST(SessionLogWaits, AWaitForTheNextLineReturnsWhenItIsWritten)
{
    Testing::TempDir dir;
    const std::string log = dir.file("program.out");
    std::ofstream(log) << "Track panel save finished\n";
    // The waiter counts the lines when it returns: one line written after it started is the
    // one it waited for.
    const std::string output = inSession(
        log, "{ wait_for_nth 'Track panel save finished' 2; echo \"returned at $(grep -c finished \"$log\")\"; } & "
             "echo 'Track panel save finished' >>\"$log\"; wait");
    EXPECT_EQ(output, "returned at 2\n");
}

}  // namespace TestFile_app_SessionLogWaitsTest
