// A Qobuz reply as the service sends it: the body read as JSON, then the root and every
// element of its lists through the track, album, playlist and tracklist readers; a reply that
// is an array (the dynamic tracklists) through the tracklist reader.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/qobuz/QobuzJson.h"
#include "streaming/qobuz/QobuzRecords.h"

#include <stdexcept>

using namespace Corvelane;

namespace {

void readAll(const Data::JsonValue& value)
{
    try {
        Streaming::qobuzPlaylistFromJson(value, "42");
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzDynamicTracklistFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzTrackFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzAlbumFromJson(value);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

CORVELANE_FUZZ_TARGET(qobuz_reply)
{
    const Streaming::QobuzDocument document(data, size);
    if (const Data::JsonValue* array = document.array()) {
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) readAll(Data::jsonArrayElement(*array, i));
        return 0;
    }
    const Data::JsonValue* root = document.object();
    if (!root) return 0;
    readAll(*root);
    for (const char* list : {"tracks", "albums", "playlists"}) {
        const Data::JsonValue* items = Data::jsonMember(*root, list);
        if (Data::jsonIsObject(items)) items = Data::jsonMember(*items, "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) readAll(Data::jsonArrayElement(*items, i));
    }
    return 0;
}
