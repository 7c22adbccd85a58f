// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Count lines of the lists' info bars: "No albums", "1 album", "12 albums".

#include <cstdint>
#include <string>

namespace Corvelane::Util {

// Any thread.
std::string infoLineAlbums(std::int64_t count);
std::string infoLineTracks(std::int64_t count);
std::string infoLineArtists(std::int64_t count);
std::string infoLinePlaylists(std::int64_t count);
std::string infoLineRadios(std::int64_t count);
std::string infoLinePodcasts(std::int64_t count);

}  // namespace Corvelane::Util
