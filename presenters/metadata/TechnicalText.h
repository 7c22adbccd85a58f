// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line audio format of what a metadata panel edits: file type, resolution, channel
// layout and MQA kind, each piece after one space.

#include <cstdint>
#include <string>

namespace Corvelane::Controller::Editor {

// `prefix` is the track's file type ("FLAC", "SACD ISO"), empty for an album. A rate or bit
// depth that is not positive leaves out the resolution and the channels; a bit depth of 1 at
// 2,822,400 Hz or above is DSD, named by its quotient against 44,100 whatever its family.
// Any thread.
std::string formatTrackTechInfo(const std::string& prefix, std::int32_t sampleRate, std::int32_t bitDepth,
                                std::int32_t channels, std::int32_t mqa);

// The album's line from its computed format fields: the same text for every value a file can
// carry, the fields tested for being non-zero and the channels printed unsigned. Any thread.
std::string formatAlbumTechInfo(std::uint32_t sampleRate, std::uint32_t bitDepth, std::uint32_t channels,
                                std::uint32_t mqa);

}  // namespace Corvelane::Controller::Editor
