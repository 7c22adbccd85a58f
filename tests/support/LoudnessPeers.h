// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What Debian's own programs say of a file's loudness and tags: loudgain's track and album
// figures, the Vorbis comments metaflac exports, and a hash of the decoded audio that no
// tag write may change.

#include <map>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// A program's standard output; a failing program fails the test that runs it.
std::string peerOutput(const std::string& line);

// The decoded samples of a file, whatever its tags (ffmpeg's md5 of the audio stream).
std::string decodedHash(const std::string& path);

// loudgain -a -O over files of one folder: per file name and for "Album", the loudness range
// and the gain.
struct LoudgainLine {
    double range = 0;
    double gain = 0;
};
std::map<std::string, LoudgainLine> loudgain(const std::vector<std::string>& files);

// metaflac --export-tags-to=-: each comment's value by its name.
std::map<std::string, std::string> metaflacTags(const std::string& path);

}  // namespace Corvelane::Testing
