// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Python scripts of the tests (mutagen reading tags back, small file parsers) run by one
// interpreter per test process instead of one per script: starting the interpreter and
// importing mutagen cost more CPU than most of the scripts themselves.

#include <string>

namespace Corvelane::Testing {

// Runs `script` as the system interpreter would run it as a file of its own with `argument`
// as sys.argv[1]: a fresh module namespace, the working folder put back afterwards, and its
// standard output and error (those of any program it starts included) collected together,
// as "2>&1" would. Returns what it printed; `status` is its exit status (1 for an exception
// it did not catch, the code of sys.exit). When the interpreter cannot be kept (it died,
// or this process was forked from the one that started it) the script runs in one of its own.
// Any thread; scripts run one at a time.
std::string runPythonScript(const std::string& script, const std::string& argument, int* status);

}  // namespace Corvelane::Testing
