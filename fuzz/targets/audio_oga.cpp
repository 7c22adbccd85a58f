// SPDX-License-Identifier: GPL-3.0-or-later
// A .oga file opened through the loader factory, prepared, read and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_oga)
{
    return Corvelane::Fuzz::fuzzAudioFile("oga", data, size);
}
