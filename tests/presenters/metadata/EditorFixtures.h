#pragma once
// Audio files for the metadata editors' tests, tagged by mutagen with album values, a front
// cover and one item no writer of ours models, and a dump of every tag item they hold.

#include "tests/support/TempDir.h"

#include <string>

namespace Corvelane::Testing {

// Every tag item mutagen sees, sorted; pictures by type, MIME type and the MD5 of their bytes.
std::string tagDump(const std::string& path);
// A file of `kind` ("flac", "mp3", "aac", as makeAudioFile takes them) with the seed tags.
std::string makeSeededFile(const TempDir& dir, const std::string& kind, const std::string& name);

}  // namespace Corvelane::Testing
