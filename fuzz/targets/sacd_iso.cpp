// SPDX-License-Identifier: GPL-3.0-or-later
// A disc image opened through the loader factory; each listed track chosen, read as raw DSD
// after seeks and through the DSD-to-PCM filters.

#include "fuzz/support/AudioFileFuzz.h"
#include "fuzz/support/FuzzTarget.h"

CORVELANE_FUZZ_TARGET(sacd_iso)
{
    return Corvelane::Fuzz::fuzzSacdImage(data, size);
}
