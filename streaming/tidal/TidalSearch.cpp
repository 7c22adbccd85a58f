// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue search: one request for up to four kinds and the best match, and the playlist
// searches built on it.

#include "streaming/tidal/TidalClient.h"

#include "foundation/util/Strings.h"
#include "streaming/tidal/TidalCallFrame.h"
#include "streaming/tidal/TidalRecords.h"

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

constexpr std::int64_t kSearchPageLimit = 25;

// The section of one kind: its key's object, or the whole reply when only that kind was
// asked for and the reply carries its members at the top level.
const Data::JsonValue* section(const Data::JsonValue& root, std::string_view key, bool onlyKind)
{
    const Data::JsonValue* value = Data::jsonMember(root, key);
    if (value) return Data::jsonIsObject(value) ? value : nullptr;
    return onlyKind ? &root : nullptr;
}

// Reads a section's elements; `read` answers false for an element that counts against the
// total. Answers the total.
template <typename Read>
std::int64_t readSection(const Data::JsonValue* object, Read read)
{
    if (!object) return 0;
    const auto total = Data::jsonInt32(Data::jsonMember(*object, "totalNumberOfItems"));
    const Data::JsonValue* items = Data::jsonMember(*object, "items");
    if (!total || !Data::jsonIsArray(items)) return 0;
    std::int64_t counted = *total;
    for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
        try {
            if (!read(Data::jsonArrayElement(*items, i))) --counted;
        } catch (const std::exception&) {
        }
    }
    return counted;
}

std::string searchAddress(const std::string& base, const std::string& types, const std::string& text,
                          const std::string& country, std::int64_t offset, std::int64_t limit)
{
    return base + "/search/top-hits/?types=" + types + "&query=" + Util::percentEncode(text) + "&countryCode=" +
           country + "&offset=" + std::to_string(std::max<std::int64_t>(offset, 0)) +
           "&limit=" + std::to_string(std::clamp<std::int64_t>(limit, 0, kSearchPageLimit));
}

}  // namespace

void TidalClient::searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                                std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback)
{
    static const char* const types[] = {"ALBUMS", "TRACKS", "ARTISTS", "PLAYLISTS"};
    if (!isLoggedIn() || (kind && (*kind < 0 || *kind > 3))) {
        callback(false, {});
        return;
    }
    const std::string kinds = kind ? types[*kind] : "TRACKS,ALBUMS,ARTISTS,PLAYLISTS";
    const std::string userId = session()->userId;
    const ReplyLog log = replyLog();
    tidalGatedGet<SearchResults>(
        *this, searchAddress(m_endpoints.tidalApiBaseUrl(), kinds, text, session()->countryCode, offset, limit),
        {"Tidal searchCatalog error: ", "Tidal searchCatalog error no json"},
        [kind, withMostPopular, userId, log](const Data::JsonValue& root, bool& logged) -> std::optional<SearchResults> {
            if (const auto message = Data::jsonString(Data::jsonMember(root, "userMessage"))) {
                log("Tidal searchCatalog error: " + loggableText(*message));
                logged = true;
                return std::nullopt;
            }
            SearchResults results;
            auto only = [&](std::int32_t k) { return kind && *kind == k; };
            results.tracksTotal = readSection(section(root, "tracks", only(1)), [&](const Data::JsonValue& e) {
                results.tracks.push_back(tidalTrackFromJson(e));
                return true;
            });
            results.albumsTotal = readSection(section(root, "albums", only(0)), [&](const Data::JsonValue& e) {
                try {
                    results.albums.push_back(tidalAlbumFromJson(e, true));
                } catch (const std::exception&) {
                    return false;
                }
                return true;
            });
            results.artistsTotal = readSection(section(root, "artists", only(2)), [&](const Data::JsonValue& e) {
                results.artists.push_back(tidalArtistFromJson(e));
                return true;
            });
            results.playlistsTotal = readSection(section(root, "playlists", only(3)), [&](const Data::JsonValue& e) {
                results.playlists.push_back(tidalPlaylistFromJson(e, userId));
                return true;
            });
            const Data::JsonValue* top = Data::jsonMember(root, "topHit");
            if (withMostPopular && Data::jsonIsObject(top)) {
                const auto type = Data::jsonString(Data::jsonMember(*top, "type"));
                const Data::JsonValue* value = Data::jsonMember(*top, "value");
                if (type && Data::jsonIsObject(value)) {
                    std::string upper(*type);
                    for (char& c : upper)
                        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                    try {
                        if (upper == "ALBUMS") results.mostPopularAlbum = tidalAlbumFromJson(*value, false);
                        else if (upper == "TRACKS") results.mostPopularTrack = tidalTrackFromJson(*value);
                        else if (upper == "ARTISTS") results.mostPopularArtist = tidalArtistFromJson(*value);
                    } catch (const std::exception&) {
                        // No best match; the lists stand.
                    }
                }
            }
            return results;
        },
        [callback](std::optional<SearchResults> results) {
            callback(results.has_value(), results ? std::move(*results) : SearchResults{});
        });
}

void TidalClient::searchPlaylists(const std::string& text, std::int64_t offset, std::int64_t limit,
                                  PlaylistListCallback callback)
{
    searchCatalog(text, offset, limit, 3, false, [callback](bool ok, SearchResults results) {
        callback(ok, ok ? results.playlistsTotal : 0, std::move(results.playlists));
    });
}

void TidalClient::getArtistPlaylists(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                     PlaylistListCallback callback)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    getArtist(artistId, [weak, offset, limit, callback](bool ok, std::optional<Data::Artist> artist) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok || !artist) {
            callback(false, 0, {});
            return;
        }
        self->searchPlaylists(artist->name, offset, limit, callback);
    });
}

}  // namespace Corvelane::Streaming
