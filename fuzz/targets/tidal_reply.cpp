// SPDX-License-Identifier: GPL-3.0-or-later
// A TIDAL reply as the service sends it: the body read as JSON, then the root, every
// element of its lists and sections (pages, search sections, favourites' items, mixes and
// categories) through the track, album, artist and playlist readers.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/tidal/TidalRecords.h"

#include <stdexcept>

using namespace Corvelane;

namespace {

void readTidalRecords(const Data::JsonValue& value)
{
    try {
        Streaming::tidalTrackFromJson(value);
    } catch (const std::runtime_error&) {
    }
    for (const bool immersive : {false, true}) {
        try {
            Streaming::tidalAlbumFromJson(value, immersive);
        } catch (const std::runtime_error&) {
        }
    }
    try {
        Streaming::tidalArtistFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::tidalPlaylistFromJson(value, "123");
    } catch (const std::runtime_error&) {
    }
    for (const char* inner : {"item", "playlist", "value"})
        if (const auto* nested = Data::jsonMember(value, inner); Data::jsonIsObject(nested)) readTidalRecords(*nested);
    if (const auto created = Data::jsonString(Data::jsonMember(value, "created")))
        Streaming::tidalFavoriteDate(std::string(*created));
}

void readTidalItems(const Data::JsonValue* items)
{
    for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) readTidalRecords(Data::jsonArrayElement(*items, i));
}

}  // namespace

CORVELANE_FUZZ_TARGET(tidal_reply)
{
    const Streaming::ReplyDocument document(data, size);
    const Data::JsonValue* root = document.root();
    if (!root) return 0;
    if (Data::jsonIsArray(root)) {
        readTidalItems(root);
        return 0;
    }
    if (!Data::jsonIsObject(root)) return 0;
    readTidalRecords(*root);
    readTidalItems(Data::jsonMember(*root, "items"));
    for (const char* section : {"tracks", "albums", "artists", "playlists", "topHit"})
        if (const auto* inner = Data::jsonMember(*root, section); Data::jsonIsObject(inner)) {
            readTidalRecords(*inner);
            readTidalItems(Data::jsonMember(*inner, "items"));
        }
    return 0;
}
