#pragma once
// The file-format names the library filters offer, in their order.

#include <string>
#include <vector>

namespace Corvelane::Audio {

// The names Ogg Vorbis and Opus files report, as the filters offer them.
inline constexpr const char* OggVorbisFormatName = "Ogg Vorbis";
inline constexpr const char* OpusFormatName = "Opus";

// A new list of the 22 names. Any thread.
std::vector<std::string> audioFormatNames();

}  // namespace Corvelane::Audio
