// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TagLib keeps a FLAC file's Vorbis comment as a map: it writes the keys upper-cased and in
// the map's order, whatever the file held. After a save, the comment is put back in the
// order and the key spelling the file had, so a field no edit touched keeps its place and
// its bytes; a changed value takes the place of the value it replaces, new fields come
// last. The block keeps its length (the same fields, keys differing only in case), so only
// its bytes change. Any thread.

#include <string>
#include <vector>

namespace Corvelane::Tags {

// The comment fields ("KEY=value", as stored) of the FLAC file at `path`, in order; false
// when it has no readable comment block.
bool readFlacCommentFields(const std::string& path, std::vector<std::string>& fields);

// Rewrites the comment block of the FLAC file at `path` in place in the order and key
// spelling of `original`. False only when that write fails; true, the file untouched, when
// nothing needs to move or its comment is none this can read.
bool restoreFlacCommentOrder(const std::string& path, const std::vector<std::string>& original);

}  // namespace Corvelane::Tags
