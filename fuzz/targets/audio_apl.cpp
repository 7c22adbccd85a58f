// SPDX-License-Identifier: GPL-3.0-or-later
// A Monkey's Audio link file (.apl) opened through the loader factory, with a real image
// file beside it so that accepted links go on to decode their block range.

#include "platform/process/BuildPaths.h"

#include <string>

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_apl)
{
    static const bool placed = Corvelane::Fuzz::placeBesideInput(
        std::string(Corvelane::Platform::BuildPaths::sourceDir()) + "/tests/fixtures/audio/tone-44100-16-stereo.ape", "image.ape");
    (void)placed;
    return Corvelane::Fuzz::fuzzAudioFile("apl", data, size);
}
