// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copies a tag save keeps beside a file while it runs (the new file it writes and the
// original it keeps until the library took the edit) stay behind when the program is killed
// in between. A folder scan removes them once the file they belong to is whole and no save,
// of any copy of the program on any computer sharing the folder, may still be using them,
// and never takes one for a track.

#include <chrono>
#include <vector>

#include "library/sync/FolderEnumeration.h"

namespace Corvelane::Data {

// How long a copy stays untouched before a scan may take it for a leftover. Another computer
// sharing the folder may be saving it, and not every shared file system passes that save's
// lock on; no save of tags lasts this long.
inline constexpr std::chrono::seconds kLeftoverTagCopyAge{10 * 60};

// Removes from `listing` (a folder's entries, as listFolder gives them) every leftover copy
// of a tag save, and deletes it from the folder when nobody is saving it (no save of this
// process, no lock held on it by any process or computer, no change for `settled`) and the
// file it belongs to is there and opens as an audio file; a copy whose file is missing or
// does not open stays on disk, with a log line, as it may be the one whole copy. Returns how
// many were deleted. Any thread.
int removeLeftoverTagCopies(std::vector<ListedEntry>& listing, std::chrono::seconds settled = kLeftoverTagCopyAge);

}  // namespace Corvelane::Data
