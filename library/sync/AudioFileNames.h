// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which file names the library takes for audio: what a folder scan looks at and what a
// pasted file track may add.

#include <string>

namespace Corvelane::Data {

// The file's extension names a format the loaders read (any case), or a cue sheet, Monkey's
// Audio or WavPack file by its extension exactly as written. Any thread.
bool isAudioFileCandidate(const std::string& path);

}  // namespace Corvelane::Data
