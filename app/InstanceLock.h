// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per support folder: the log, the settings and the library there are the
// program's alone. The lock is taken before anything is written and held until the process
// ends, when the system releases it (also after a crash).

#include <string>

namespace Corvelane::App {

enum class InstanceLock { Acquired, HeldByAnotherCopy, Unavailable };

// Takes an exclusive lock on the folder itself (so a read-only folder can be locked too),
// without waiting. Unavailable when the folder cannot be opened. Main thread, at launch.
InstanceLock lockSupportFolder(const std::string& folder);

}  // namespace Corvelane::App
