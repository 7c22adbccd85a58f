// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Privileges of the calling thread only, for tests that need the refusals an unprivileged
// user meets while the suite runs as root.

namespace Corvelane::Testing {

// Takes CAP_SYS_NICE out of the calling thread's effective set (capabilities are per thread).
bool dropSysNice();

}  // namespace Corvelane::Testing
