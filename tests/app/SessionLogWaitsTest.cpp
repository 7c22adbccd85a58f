// SPDX-License-Identifier: GPL-3.0-or-later
// The window sessions' waits on the program's log, without a program: a wait for the Nth line
// holding a text ends once the log holds N of them, and not at an earlier one. A session that
// counted the lines before a click and waited for one more went on at the old line, and read a
// file the save had not written yet.

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
        // Nothing more is written: a wait that must go on ends only by its limit, short; a wait
        // that finds its line has a limit a loaded machine's start of the tools cannot reach.
        const std::string limit = c.status == 0 ? "60" : "2";
        const std::string output = inSession(log, "logged_within " + limit + " 'Track panel save finished' " +
                                                      std::to_string(c.awaited) + "; echo \"status $?\"");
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

// The shell sessions' readings of the places the program logs: a control's centre on the last
// line holding a title (negative places and a name given twice included), and a panel's
// screen point from the last place its window was logged at; nothing, or the origin, where the
// log has none.
TEST(SessionLogWaits, ThePlacesReadFromTheLogAreTheLastLinesOnes)
{
    Testing::TempDir dir;
    const std::string log = dir.file("program.out");
    std::ofstream(log) << "Main window header: headerMetadataButton 10,20 30x40; other 1,1 2x2;\n"
                          "Metadata album panel controls: window 100,200 albumTitle 10,20 40x10;\n"
                          "Main window header: other 5,5 6x6; headerMetadataButton -7,3 5x9; "
                          "headerMetadataButton 20,0 10x10;\n"
                          "Something else: headerMetadataButton 100,100 10x10;\n"
                          "Popup buttons (Debug logs are on): popupButton0 11,12 13x14;\n"
                          "Metadata album panel controls: window 300,400 albumTitle 1,2 80x11; window 5,5 x\n";
    const struct {
        const char* call;
        const char* printed;
    } cases[] = {
        {"control_centre 'Main window header:' headerMetadataButton", "-4 7\n25 5\n"},
        {"control_centre 'Popup buttons (Debug logs are on):' popupButton0", "17 19\n"},
        {"control_centre 'Nothing logged:' headerMetadataButton", ""},
        {"panel_point 'Metadata album panel controls:' albumTitle", "341 407\n"},
        {"panel_point 'Metadata album panel controls:' albumTitle 25", "321 407\n"},
        {"panel_point 'Metadata album panel controls:' metadataSaveButton", "300 400\n"},
        {"panel_point 'Nothing logged:' albumTitle", "0 0\n"},
    };
    for (const auto& c : cases) {
        const std::string output =
            inSession(log, "source " + Testing::shellQuote(Testing::sourceDir() + "/tests/app/metadata_session.sh") +
                               "; trap - EXIT; " + c.call);
        EXPECT_EQ(output, c.printed) << c.call;
    }
}

// The C++ waits' condition on a growing log reads only what was added at each look: a text
// written in two pieces, or after the look that found it missing, is found once it is whole; a
// piece of it in a file that was then replaced does not count.
TEST(SessionLogWaits, AFileHoldsATextOnceItIsWholeWhateverPiecesItCameIn)
{
    struct Step {
        // "+" appends the rest to the file, "=" writes a new file in its place, "-" removes it.
        std::string write;
        bool holds;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"written before the first look", {{"+Start-up finished\n", true}}},
        {"split between two looks", {{"+Start-up fin", false}, {"+", false}, {"+ished\n", true}}},
        {"after many other lines", {{"+other\n", false}, {"+other\nStart", false}, {"+-up finished", true}}},
        {"missing at first", {{"-", false}, {"+Start-up finished", true}}},
        {"replaced after a piece of it", {{"+Start-up fin", false}, {"=ished\n", false}, {"+Start-up finished", true}}},
        {"asked again once found", {{"+Start-up finished\n", true}, {"+", true}, {"=other\n", false}}},
    };
    for (const Case& c : cases) {
        Testing::TempDir dir;
        const std::string log = dir.file("program.out");
        Testing::FileHolds holds(log, "Start-up finished");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::string text = step.write.substr(1);
            if (step.write[0] == '-') std::filesystem::remove(log);
            if (step.write[0] == '+') std::ofstream(log, std::ios::app) << text;
            if (step.write[0] == '=') {
                std::ofstream(dir.file("new.out")) << text;
                std::filesystem::rename(dir.file("new.out"), log);
            }
            EXPECT_EQ(holds(), step.holds) << c.what << ", look " << i + 1;
        }
    }
}

// The python sessions' log, read a piece at a time, is what a whole read gives (a character or
// a line end split between two looks included), a wait for a pattern that spans two writes
// ends with the second one, and a wait given a function is answered from the text after its mark.
TEST(SessionLogWaits, TheWindowDriversLogReadsAsAWholeReadAndWaitsForTheWriteItNeeds)
{
    Testing::TempDir dir;
    const std::string log = dir.file("program.out");
    const std::string script = R"(
import os, sys, threading
sys.path.insert(0, sys.argv[1])
import window_driver as w
log = sys.argv[2]
w.setup("program", log, "library", os.path.dirname(log))
pieces = [b"first line\r", b"\nnext \xc3", b"\xa9 line\n", b"\xff bad\n", b"", b"Side panel playlists at "]
for piece in pieces:
    with open(log, "ab") as f:
        f.write(piece)
    with open(log, encoding="utf-8", errors="replace") as f:
        whole = f.read()
    print("same" if w.log_text() == whole else "differs: %r %r" % (w.log_text(), whole))
mark = len(w.log_text()) - len("Side panel playlists at ")
changed = threading.Event()
def later():
    changed.wait()
    with open(log, "a") as f:
        f.write("2: left\n")
threading.Thread(target=later).start()
print("before", w.wait_logged(r"Side panel playlists at (\d):", mark, 0))
changed.set()
print("waited", w.wait_logged(r"Side panel playlists at (\d):", mark, 60))
print("earlier", w.wait_logged(r"first line\n", mark, 0.2))
print("function", w.wait_logged(lambda text: text.startswith("Side panel playlists at 2: left") and "from the mark", mark, 5))
)";
    std::string output;
    Testing::runCommand("/usr/bin/python3 -c " + Testing::shellQuote(script) + " " +
                            Testing::shellQuote(Testing::sourceDir() + "/tests/app") + " " + Testing::shellQuote(log) +
                            " 2>&1",
                        &output);
    EXPECT_EQ(output, "same\nsame\nsame\nsame\nsame\nsame\nbefore None\nwaited 2\nearlier None\nfunction from the mark\n");
}

}  // namespace TestFile_app_SessionLogWaitsTest
