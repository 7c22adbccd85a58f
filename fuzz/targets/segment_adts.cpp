// SPDX-License-Identifier: GPL-3.0-or-later
// A raw AAC segment with ADTS headers through the segment factory: opened, prepared and read.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(segment_adts)
{
    return Corvelane::Fuzz::fuzzSegment("audio/aac", data, size);
}
