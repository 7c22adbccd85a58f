// SPDX-License-Identifier: GPL-3.0-or-later
// A .dff file opened through the loader factory, read as raw DSD and through the DSD-to-PCM
// filters, and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(audio_dff)
{
    return Corvelane::Fuzz::fuzzDsdFile("dff", data, size);
}
