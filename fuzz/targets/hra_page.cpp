// SPDX-License-Identifier: GPL-3.0-or-later
// One page of an HRA list in each of its three shapes: favourite tracks (an error code may
// end the list, the results one "data" deeper), album lists, and purchases without an
// envelope.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraRecords.h"

using namespace Corvelane;

namespace {

template <typename Item>
void readPage(Streaming::HraPagedCall<Item> call, const std::uint8_t* data, std::size_t size)
{
    Streaming::detail::HraPageState<Item> page;
    page.remaining = 100;
    const Streaming::HraClient::LogLine quiet = [](const std::string&) {};
    Streaming::detail::hraReadPage(quiet, call, page, true, 200, size, data);
}

}  // namespace

CORVELANE_FUZZ_TARGET(hra_page)
{
    Streaming::HraPagedCall<Data::Track> tracks;
    tracks.name = "getTracksFavorites";
    tracks.errorCodeEnds = true;
    tracks.nestedData = true;
    tracks.readItem = [](const Data::JsonValue& element) { return Streaming::hraTrackFromJson(element); };
    readPage(tracks, data, size);

    Streaming::HraPagedCall<Data::Album> albums;
    albums.name = "getAlbumsFeatured";
    albums.readItem = [](const Data::JsonValue& element) { return Streaming::hraAlbumFromJson(element); };
    readPage(albums, data, size);
    albums.enveloped = false;
    readPage(albums, data, size);
    return 0;
}
