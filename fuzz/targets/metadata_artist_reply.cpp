// SPDX-License-Identifier: GPL-3.0-or-later
// The artist details replies: the metadata service's artist record and the Wikidata entity
// data, each handler reporting exactly once.

#include <memory>

#include "fuzz/support/FuzzTarget.h"
#include "library/metadata/ArtistMetadata.h"

CORVELANE_FUZZ_TARGET(metadata_artist_reply)
{
    using namespace Corvelane::Online;
    auto record = std::make_shared<ArtistMetadata>();
    int calls = 0;
    onArtistReply(record, [&](bool) { ++calls; })(true, 200, size, data, {});
    onWikidataReply(record, [&](bool) { ++calls; }, "Q42", "enwiki")(true, 200, size, data, {});
    if (calls != 2)
        __builtin_trap();
    return 0;
}
