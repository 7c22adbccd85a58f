// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs some of the current test program's tests again in a child process whose system bus
// is a private one with a stand-in login manager (python3-dbusmock's logind template), so
// that sleep inhibitors can be taken and watched without the machine's own logind.

#include <string>
#include <vector>

namespace Corvelane::Testing {

// True inside such a child.
bool insidePrivateLoginManager();

// Whether python3-dbusmock and dbus-run-session are installed.
bool privateLoginManagerAvailable();

// Runs this test program with `gtestFilter` under the private bus; returns the child's exit
// status and puts its output in `output`.
int runUnderPrivateLoginManager(const std::string& gtestFilter, std::string* output);

// A python3-dbusmock stand-in: its arguments (a template, a log file), the bus it serves
// and the object the child waits for before the tests start.
struct BusStandIn {
    std::string dbusmockArguments;
    bool systemBus = true;
    std::string name;
    std::string path;
};
// The same with other stand-ins; the child's session bus serves as its system bus too.
int runUnderPrivateBuses(const std::string& gtestFilter, const std::vector<BusStandIn>& standIns, std::string* output);

}  // namespace Corvelane::Testing
