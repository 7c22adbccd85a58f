// SPDX-License-Identifier: GPL-3.0-or-later
// A .wv file opened through the loader factory, prepared, read and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_wavpack)
{
    return Corvelane::Fuzz::fuzzAudioFile("wv", data, size);
}
