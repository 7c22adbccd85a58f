// SPDX-License-Identifier: GPL-3.0-or-later
// A .m4a file opened through the loader factory, prepared, read and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_m4a)
{
    return Corvelane::Fuzz::fuzzAudioFile("m4a", data, size);
}
