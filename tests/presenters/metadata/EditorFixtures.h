// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio files for the metadata editors' tests, tagged by mutagen with album values, a front
// cover and one item no writer of ours models, and a dump of every tag item they hold.

#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Testing {

// Every tag item mutagen sees, sorted; pictures by type, MIME type and the MD5 of their bytes.
std::string tagDump(const std::string& path);
// A file of `kind` ("flac", "mp3", "aac", as makeAudioFile takes them) with the seed tags.
std::string makeSeededFile(const TempDir& dir, const std::string& kind, const std::string& name);

// A library track of `albumId` played from the file at `path`; its id.
std::int64_t insertTrackOfFile(Data::LibraryDatabase& database, const std::string& title, std::int64_t albumId,
                               const std::string& path);
// How many of the files at `paths` changed after the time their track's row keeps, as the
// folder scan tells: the tracks are those of the files in the order they were inserted.
int filesNewerThanTheirRows(Data::LibraryDatabase& database, const std::vector<std::string>& paths);
// A plain-coloured PNG of `size` ("900x500") made by ffmpeg.
std::vector<std::uint8_t> ffmpegPicture(const TempDir& dir, const std::string& size);

}  // namespace Corvelane::Testing
