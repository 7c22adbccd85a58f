// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bounds a tag save checks before TagLib rewrites a file. TagLib trusts the sizes and
// counts a file states: a damaged MP4 chunk table that claims billions of entries keeps its
// offset update busy for minutes and hundreds of megabytes. A file whose structure states
// more than it holds is refused instead, with the reason. Any thread; reads the file.

#include <string>

#include "platform/taglib/TagLibFile.h"

namespace Corvelane::Platform {

// Empty when the structure of the file at `path` is within its own length for `fileClass`
// (the classes TagLib saves by rewriting their containers: MP4, FLAC, and the ID3v2 tag in
// front of an MPEG file); else why it is not, for the log.
std::string tagSaveDamage(const std::string& path, TagFileClass fileClass);

}  // namespace Corvelane::Platform
