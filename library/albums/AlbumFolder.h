// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder that holds an album, as the library groups tracks into albums by folder.

#include <string>
#include <string_view>

namespace Corvelane::Data {

// The album folder of a track's path (relative to its volume): the path without its file
// name and without a trailing disc sub-folder such as "CD 2", "(Disc 1)", "- vol.3" or
// "/Part B", compared without regard to case; one trailing "/" is dropped. Empty when the
// path holds no "/". Never fails. Any thread (the database thread calls it per row).
std::string albumFolderOfPath(std::string_view path);

}  // namespace Corvelane::Data
