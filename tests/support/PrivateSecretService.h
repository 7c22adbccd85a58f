// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs some of the current test program's tests again in a child process that has a D-Bus
// session of its own with a freshly unlocked GNOME Keyring, so tests meet a real Secret
// Service without touching the user's keyring.

#include <string>

namespace Corvelane::Testing {

// True inside such a child.
bool insidePrivateSecretService();

// Runs this test program with `gtestFilter` under a private session and keyring whose
// files live in a temporary folder; returns the child's exit status and puts its output
// in `output`.
int runUnderPrivateSecretService(const std::string& gtestFilter, std::string* output);

}  // namespace Corvelane::Testing
