#pragma once
// Runs some of the current test program's tests again in a child process whose system bus
// is a private one with a stand-in login manager (python3-dbusmock's logind template), so
// that sleep inhibitors can be taken and watched without the machine's own logind.

#include <string>

namespace Corvelane::Testing {

// True inside such a child.
bool insidePrivateLoginManager();

// Whether python3-dbusmock and dbus-run-session are installed.
bool privateLoginManagerAvailable();

// Runs this test program with `gtestFilter` under the private bus; returns the child's exit
// status and puts its output in `output`.
int runUnderPrivateLoginManager(const std::string& gtestFilter, std::string* output);

}  // namespace Corvelane::Testing
