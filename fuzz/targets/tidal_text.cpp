// SPDX-License-Identifier: GPL-3.0-or-later
// The TIDAL texts read outside JSON: link markup in biographies and reviews, ETag values,
// and dates.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/tidal/TidalLinks.h"
#include "streaming/tidal/TidalRecords.h"

#include <string>

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(tidal_text)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Streaming::tidalLinksToHtml(text);
    Streaming::tidalETagNumber(text);
    Streaming::tidalDateFromText(text);
    Streaming::tidalFavoriteDate(text);
    return 0;
}
