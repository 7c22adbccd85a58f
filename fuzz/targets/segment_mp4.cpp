// SPDX-License-Identifier: GPL-3.0-or-later
// An MP4 media segment (plain or fragmented, AAC or ALAC) through the segment factory:
// opened, prepared, read and sought.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(segment_mp4)
{
    return Corvelane::Fuzz::fuzzSegment("audio/mp4", data, size);
}
