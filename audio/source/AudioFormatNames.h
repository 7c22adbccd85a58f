#pragma once
// The file-format names the library filters offer, in their order.

#include <string>
#include <vector>

#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Audio {

// The names Ogg Vorbis and Opus files report, as the filters offer them.
inline constexpr const char* OggVorbisFormatName = "Ogg Vorbis";
inline constexpr const char* OpusFormatName = "Opus";
// ASF files, as the tag reader names them.
inline constexpr const char* AsfFormatName = Tags::AsfFormatName;

// A new list of the 23 names. Any thread.
std::vector<std::string> audioFormatNames();

}  // namespace Corvelane::Audio
