// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copies a tag save keeps beside a file while it runs (the new file it writes and the
// original it keeps until the library took the edit) stay behind when the program is killed
// in between. A folder scan removes them once the file they belong to is whole, and never
// takes one for a track.

#include <vector>

#include "library/sync/FolderEnumeration.h"

namespace Corvelane::Data {

// Removes from `listing` (a folder's entries, as listFolder gives them) every leftover copy
// of a tag save, and deletes it from the folder when the file it belongs to is there and
// opens as an audio file; a copy whose file is missing or does not open stays on disk, with
// a log line, as it may be the one whole copy. Returns how many were deleted. Any thread.
int removeLeftoverTagCopies(std::vector<ListedEntry>& listing);

}  // namespace Corvelane::Data
