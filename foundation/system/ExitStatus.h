// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statuses the program ends with, for scripts and service managers. Each is given by name
// wherever the program ends, and the manual page's EXIT STATUS says each one and its causes
// (checked by scripts/check-exit-statuses.sh).

namespace Corvelane::Util {

// Ended as asked: a quit, Ctrl-C, SIGINT or SIGTERM, the user's own Quit in a question about
// the library, --help or --version, or the files handed to the copy already running.
constexpr int kExitDone = 0;
// Ended without doing all it was there for: what was open at the end could not all be saved,
// the library could not be opened (and nobody was there to choose), the services did not
// start, a restart could not be made, or --help or --version could not be written.
constexpr int kExitFailed = 1;
// An unknown option or a misused one on the command line: nothing was started.
constexpr int kExitUsage = 2;

}  // namespace Corvelane::Util
