// SPDX-License-Identifier: GPL-3.0-or-later
// A .dsf file opened through the loader factory, read as raw DSD and through the DSD-to-PCM
// filters, and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_dsf)
{
    return Corvelane::Fuzz::fuzzDsdFile("dsf", data, size);
}
