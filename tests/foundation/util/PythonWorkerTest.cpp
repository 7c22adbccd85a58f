// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' Python scripts run in one kept interpreter: each gives what it gives in an
// interpreter of its own, its output, its exit status, and nothing left for the next.

#include "tests/support/PythonWorker.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_foundation_util_PythonWorkerTest {

using namespace Corvelane::Testing;

// The same script in an interpreter of its own, as the tests ran their scripts before.
std::pair<std::string, int> alone(const std::string& script, const std::string& argument)
{
    const TempDir dir;
    const std::string file = dir.file("fixture.py");
    {
        const std::string text = "import sys\n" + script + "\n";
        FILE* out = std::fopen(file.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    std::string output;
    const int status = runCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + shellQuote(file) + " " +
                                      shellQuote(argument) + " 2>&1",
                                  &output);
    return {output, status};
}

TEST(PythonWorker, EachScriptGivesWhatItsOwnInterpreterGives)
{
    struct Case {
        const char* name;
        std::string script;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {"prints its argument", "print('got', sys.argv[1])", "a path with spaces and 'quotes' é"},
        {"ends with a status", "print('before'); sys.exit(3)", "x"},
        {"ends with a message", "sys.exit('no tags here')", "x"},
        {"an exception it does not catch", "import mutagen\nmutagen.File(sys.argv[1]).save()", "/nonexistent/x.flac"},
        {"writes to both streams", "sys.stderr.write('warned\\n'); print('out')", "x"},
        {"a program it starts", "import subprocess\nsubprocess.run(['echo', 'from a child'])", "x"},
        {"a global of an earlier script is gone", "print('left' in globals())", "x"},
        {"the folder an earlier script moved to is left", "import os\nprint(os.getcwd())", "x"},
        {"prints nothing", "pass", "x"},
    };
    // Scripts that leave something behind, run first.
    int status = -1;
    runPythonScript("left = 1\nimport os\nos.chdir('/')", "x", &status);
    EXPECT_EQ(status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [expected, expectedStatus] = alone(c.script, c.argument);
        status = -1;
        const std::string output = runPythonScript(c.script, c.argument, &status);
        EXPECT_EQ(status, expectedStatus);
        if (std::string(c.name) == "an exception it does not catch") {
            // The trace names another file; its last line, the error, is the same.
            EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2)),
                      expected.substr(expected.rfind('\n', expected.size() - 2)));
        } else {
            EXPECT_EQ(output, expected);
        }
    }
}

TEST(PythonWorker, ScriptsShareOneInterpreterAndOneThatEndsItIsReplaced)
{
    int status = -1;
    const std::string first = runPythonScript("import os\nprint(os.getpid())", "x", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(runPythonScript("import os\nprint(os.getpid())", "x", &status), first);
    // os._exit takes the interpreter down with it: that script runs again alone and gives its status.
    EXPECT_EQ(runPythonScript("import os\nprint('ending', flush=True)\nos._exit(4)", "x", &status), "ending\n");
    EXPECT_EQ(status, 4);
    const std::string next = runPythonScript("import os\nprint(os.getpid())", "x", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(next, first);
    EXPECT_EQ(runPythonScript("import os\nprint(os.getpid())", "x", &status), next);
}

}  // namespace TestFile_foundation_util_PythonWorkerTest
