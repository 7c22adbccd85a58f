// SPDX-License-Identifier: GPL-3.0-or-later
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

// The name of MPEG-4 audio (in MP4 or ADTS) by FFmpeg's codec name and profile: "Apple
// Lossless", "AAC", "HE-AAC", "HE-AAC V2", "AAC LD"; `other` for any other codec. Any thread.
inline std::string mpeg4AudioFormatName(const std::string& codec, int profile, const char* other)
{
    if (codec == "alac")
        return "Apple Lossless";
    if (codec != "aac")
        return other;
    // The names the library's format filters offer, so stored tracks match them.
    switch (profile) {
    case 4:  // SBR
        return "HE-AAC";
    case 28:  // SBR with parametric stereo
        return "HE-AAC V2";
    case 22:  // low delay
        return "AAC LD";
    default:
        return "AAC";
    }
}

// A new list of the 23 names. Any thread.
std::vector<std::string> audioFormatNames();

}  // namespace Corvelane::Audio
