// SPDX-License-Identifier: GPL-3.0-or-later
// A stream or episode title scanned for its sample rate and channel count: whatever it says,
// the track ends with a rate and a channel count a player can open.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/radio/RadioRecords.h"

#include <string>

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(stream_title)
{
    Data::Track track = Data::Track::makeRadioOrPodcastTrack(0, "1/1");
    Streaming::applyStreamTitle(track, std::string(reinterpret_cast<const char*>(data), size));
    if (track.sampleRate != 44100 && (track.sampleRate < 8000 || track.sampleRate > 768000)) __builtin_trap();
    if (track.audioChannels < 1 || track.audioChannels > 32) __builtin_trap();
    return 0;
}
