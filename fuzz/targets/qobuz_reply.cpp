// SPDX-License-Identifier: GPL-3.0-or-later
// A Qobuz reply as the service sends it: the body read as JSON, then the root and every
// element of its lists through the track, album, artist, playlist and tracklist readers; the
// root through the readers of the artist page, the most popular match, the playlist tags, the
// genres, a favourite edit's reply, a purchased-tracks page, the purchased ids and an album
// list page; a reply that is an array (the dynamic tracklists) through the tracklist reader.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/qobuz/QobuzJson.h"
#include "streaming/qobuz/QobuzRecords.h"

#include <stdexcept>

using namespace Corvelane;

namespace {

void readQobuzRecords(const Data::JsonValue& value)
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
    try {
        Streaming::qobuzArtistFromJson(value);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

CORVELANE_FUZZ_TARGET(qobuz_reply)
{
    const Streaming::ReplyDocument document(data, size);
    if (const Data::JsonValue* array = document.array()) {
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) readQobuzRecords(Data::jsonArrayElement(*array, i));
        return 0;
    }
    const Data::JsonValue* root = document.object();
    if (!root) return 0;
    readQobuzRecords(*root);
    try {
        Streaming::qobuzArtistPageFromJson(*root, {"https://a/", "https://b/", "https://c/"});
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzMostPopularFromJson(*root, "42");
    } catch (const std::runtime_error&) {
    }
    Streaming::qobuzPlaylistTagsFromJson(*root, "fr");
    Streaming::qobuzGenresFromJson(*root, 2);
    Streaming::qobuzEditSucceeded(*root);
    try {
        std::vector<Data::Track> tracks;
        bool empty = false;
        std::int64_t albums = 0;
        Streaming::qobuzPurchasedTracksPage(*root, tracks, empty, albums);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzPurchasedTrackIdsFromJson(*root);
    } catch (const std::runtime_error&) {
    }
    try {
        std::vector<Data::Album> albums;
        bool empty = false;
        Streaming::qobuzAlbumListPage(*root, "fuzz", albums, empty);
    } catch (const std::runtime_error&) {
    }
    for (const char* list : {"tracks", "albums", "artists", "playlists"}) {
        const Data::JsonValue* items = Data::jsonMember(*root, list);
        if (Data::jsonIsObject(items)) items = Data::jsonMember(*items, "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) readQobuzRecords(Data::jsonArrayElement(*items, i));
    }
    return 0;
}
