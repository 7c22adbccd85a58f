// SPDX-License-Identifier: GPL-3.0-or-later
// A .mp3 file opened through the loader factory, prepared, read and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_mp3)
{
    return Corvelane::Fuzz::fuzzAudioFile("mp3", data, size);
}
