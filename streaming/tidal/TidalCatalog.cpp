// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue and favourites slots of the TIDAL client: browse entries, album, track and
// artist lists, single albums and artists, favourite edits and the favourites rebuild.

#include "streaming/tidal/TidalClient.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/tidal/TidalCallFrame.h"
#include "streaming/tidal/TidalIds.h"
#include "streaming/tidal/TidalLinks.h"
#include "streaming/tidal/TidalRecords.h"

#include <chrono>
#include <set>
#include <stdexcept>

namespace Corvelane::Streaming {

namespace {

// The caller's sort key is a position in one of these tables, and the same key differs between
// them: 1 is NAME for albums and artists but ALBUM for tracks. Moving an entry changes the order
// existing callers receive, and the favourites rebuild relies on entry 0 being DATE in all three.
const char* const kFavoriteAlbumOrders[] = {"DATE", "NAME", "ARTIST", "RELEASE_DATE"};
const char* const kFavoriteTrackOrders[] = {"DATE", "ALBUM", "ARTIST", "NAME"};
const char* const kFavoriteArtistOrders[] = {"DATE", "NAME"};
// Upper bound for each of the three lists of a rebuild. At 25 elements a page that is at most 400
// requests per list; favourites beyond the bound do not reach the index or the caches.
constexpr std::int64_t kRebuildCount = 10000;

// Gives the sort part of a query without a leading "?" or "&", so callers place it straight after
// their "?". N is deduced from the table passed in, which ties the range check to that table's own
// length. For example, key 2 and ascending 0 on the album table give
// "order=ARTIST&orderDirection=DESC".
template <std::size_t N>
std::string orderQuery(const char* const (&keys)[N], std::int32_t sortKey, std::int32_t ascending)
{
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is not
    // below N. A key out of range leaves the order name blank rather than reading past the table.
    const auto index = static_cast<std::uint32_t>(sortKey);
    return std::string("order=") + (index < N ? keys[index] : "") +
           (ascending ? "&orderDirection=ASC" : "&orderDirection=DESC");
}

// The path of a browse category; nothing for a category the service does not have or a
// sub-path that is not plain segments.
std::optional<std::string> categoryPath(const std::shared_ptr<BrowseRequest>& query)
{
    // The cast gives null both for a null query and for a request of another type, so either ends
    // as "no such category" without a separate test.
    const auto* category = dynamic_cast<const TidalBrowseCategory*>(query.get());
    if (!category) return std::nullopt;
    // TidalBrowseCategory::category is an index into this table, and getBrowseCategories fills it
    // with plain numbers. The order here and the numbers there must change together.
    static const char* const paths[] = {"/genres", "/moods", "/featured", "/rising", "/channels"};
    const auto index = static_cast<std::uint32_t>(category->category);
    if (index >= 5) return std::nullopt;
    // This one sub-path replaces the whole path instead of being appended, so it must be tested
    // before the general joining below, which would give "/featured/mqaMaster".
    if (index == 2 && category->path == "mqaMaster") return std::string("/master/recommended");
    std::string path = paths[index];
    if (!category->path.empty()) {
        // The sub-path goes into the address without escaping, so it is checked first. Category 0
        // with the path "pop" gives "/genres/pop", to which the caller adds "/albums" or "/tracks"
        // and the query.
        if (!isCategoryPath(category->path)) return std::nullopt;
        path += "/" + category->path;
    }
    return path;
}

// The wall clock as seconds since the epoch, with fractions. It dates favourites added through
// this client until the next rebuild replaces them with records carrying the service's own
// "created" date.
double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An album element of a list: immersive-only albums are refused and not counted.
std::optional<Data::Album> listedAlbum(const Data::JsonValue& object, bool& uncounted)
{
    try {
        // List elements are read with true here, while the single-album reads in m_albumRecord and
        // getAlbumByUpc pass false.
        return tidalAlbumFromJson(object, true);
    } catch (const std::runtime_error& error) {
        // Only this message takes the element out of the total; any other runtime_error drops the
        // album but leaves it counted. With a total of 30 and two albums refused this way, the
        // pager reports 28. Exceptions of other types pass through to the pager, which skips the
        // element.
        if (std::string(error.what()) == "wrongFormat") uncounted = true;
    }
    return std::nullopt;
}

// The date sits on the favourite's wrapper, beside its "item" member, so callers pass the outer
// element and not the album, track or artist inside it. A missing date gives nothing and does not
// reject the favourite.
std::optional<double> createdDate(const Data::JsonValue& element)
{
    if (const auto created = Data::jsonString(Data::jsonMember(element, "created")))
        return tidalFavoriteDate(std::string(*created));
    return std::nullopt;
}

// Drops every later track with the id of an earlier one; answers the number left.
std::int64_t withoutDuplicates(std::vector<Data::Track>& tracks, std::int64_t total)
{
    // The set remembers ids while the vector keeps the order, so the first occurrence wins and the
    // service's sorting survives. Ids A, B, A leave A, B.
    std::set<std::string> seen;
    std::vector<Data::Track> kept;
    // The id is copied into the set before the track is moved from, so testing and moving in one
    // pass is sound.
    for (auto& track : tracks)
        if (seen.insert(track.locationDevOrStreamingId).second) kept.push_back(std::move(track));
    tracks = std::move(kept);
    // The answer is bounded by both numbers: two tracks left of a total of 3 give 2, and 50
    // distinct tracks read from a total of 200 give 50. As a `finish` hook this replaces the
    // pager's own count, the total less the uncounted elements.
    return std::min<std::int64_t>(static_cast<std::int64_t>(tracks.size()), total);
}

// Sets up a paged album list; the request starts when it is handed to the pager. The address must
// already contain a "?" because pages append "&offset=" and "&limit=".
TidalPagedList<Data::Album> albumList(std::string url, std::string logName)
{
    TidalPagedList<Data::Album> list;
    list.url = std::move(url);
    list.pageSize = 25;
    // The prefix has to end in exactly two separator characters: the pager cuts the last two off
    // to build its second text, turning "Tidal getArtistAlbums error: " into "Tidal
    // getArtistAlbums error no json".
    list.logPrefix = "Tidal " + logName + " error: ";
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool& uncounted) {
        return listedAlbum(element, uncounted);
    };
    return list;
}

// The same frame for tracks, with a page size the caller may raise. Its reader never marks an
// element as uncounted, so without a `finish` hook the service's total is reported unchanged.
TidalPagedList<Data::Track> trackList(std::string url, std::string logName, std::int64_t pageSize = 25)
{
    TidalPagedList<Data::Track> list;
    list.url = std::move(url);
    list.pageSize = pageSize;
    list.logPrefix = "Tidal " + logName + " error: ";
    // tidalTrackFromJson returns a track and not an optional, so the way for an element to be
    // refused here is a throw, which the pager catches for that element alone.
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Track> {
        return tidalTrackFromJson(element);
    };
    return list;
}

TidalPagedList<Data::Artist> artistList(std::string url, std::string logName)
{
    TidalPagedList<Data::Artist> list;
    list.url = std::move(url);
    list.pageSize = 25;
    list.logPrefix = "Tidal " + logName + " error: ";
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Artist> {
        return tidalArtistFromJson(element);
    };
    return list;
}

// Starts from the plain album list to keep its page size and prefix form, then replaces the
// reader, because a favourites page wraps each album in an element that also holds the date.
TidalPagedList<Data::Album> favoriteAlbumList(std::string url)
{
    auto list = albumList(std::move(url), "getAlbumsFavorites");
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool& uncounted) -> std::optional<Data::Album> {
        const Data::JsonValue* item = Data::jsonMember(element, "item");
        // A wrapper without an object inside is skipped but stays in the reported total, since
        // `uncounted` is left false.
        if (!Data::jsonIsObject(item)) return std::nullopt;
        // `uncounted` is handed on so that a refused album lowers the total here just as it does
        // in the unwrapped lists.
        auto album = listedAlbum(*item, uncounted);
        if (album) album->favoritedDate = createdDate(element);
        return album;
    };
    return list;
}

TidalPagedList<Data::Track> favoriteTrackList(std::string url)
{
    auto list = trackList(std::move(url), "getTracksFavorites");
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Track> {
        const Data::JsonValue* item = Data::jsonMember(element, "item");
        if (!Data::jsonIsObject(item)) return std::nullopt;
        Data::Track track = tidalTrackFromJson(*item);
        // The date is assigned only when there is one, so a track without "created" keeps whatever
        // tidalTrackFromJson put there; the album and artist readers assign the optional itself,
        // empty or not.
        if (const auto date = createdDate(element)) track.favoritedDate = *date;
        return track;
    };
    // The same track can arrive twice across pages. Removing repeats after the last page covers
    // the whole result, which a check inside `readItem` could not do, as it sees one element at a
    // time.
    list.finish = withoutDuplicates;
    return list;
}

TidalPagedList<Data::Artist> favoriteArtistList(std::string url)
{
    auto list = artistList(std::move(url), "getArtistsFavorites");
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Artist> {
        const Data::JsonValue* item = Data::jsonMember(element, "item");
        if (!Data::jsonIsObject(item)) return std::nullopt;
        Data::Artist artist = tidalArtistFromJson(*item);
        artist.favoritedDate = createdDate(element);
        return artist;
    };
    return list;
}

}  // namespace

// The part of a favourites address that belongs to the signed-in user, to be put after a base
// address. An empty answer means there is no usable session, and the callers here test for it
// before building an address, since the result would otherwise lack the user altogether.
std::string TidalClient::userPath() const
{
    // One session() result serves both the test and the use, so the user id that was checked is
    // the one that goes into the path.
    const auto s = session();
    if (s->sessionId.empty() || s->userId.empty()) return {};
    return "/users/" + Util::percentEncode(s->userId);
}

// ---------------------------------------------------------------------------------------
// Constant answers.

void TidalClient::getBrowseCategories(BrowseCategoriesCallback callback)
{
    // The number is the index into the table of categoryPath: 2 leads to "/featured", 1 to
    // "/moods" and 0 to "/genres".
    auto category = [](std::int32_t index) {
        auto request = std::make_shared<TidalBrowseCategory>();
        request->category = index;
        return request;
    };
    std::vector<BrowseCategory> categories(4);
    categories[0].title = Util::localizedString("TidalSourceNew");
    categories[0].request = category(2);
    categories[1].title = Util::localizedString("TidalSourcePlaylists");
    categories[1].request = category(1);
    categories[2].title = Util::localizedString("TidalSourceGenres");
    categories[2].request = category(0);
    // This entry gets a kind and no request: favourites are read through the user's own addresses
    // and have no category path.
    categories[3].kind = BrowseCategoryKind::Favorites;
    categories[3].title = Util::localizedString("TidalSourceMyMusic");
    categories[3].contentKinds = 7;
    // Nothing is fetched, so the callback runs on the calling thread before this method returns.
    callback(true, std::move(categories));
}

std::vector<Data::SourceListItem> TidalClient::homeSources()
{
    struct Entry {
        const char* key;
        Data::NavViewType view;
        std::int64_t id;
    };
    // The items come back in the order of this table.
    const Entry entries[] = {{"TidalSourceExplore", Data::NavViewType::streamingBrowseSelection, -1},
                             {"TidalSourcePlaylists", Data::NavViewType::streamingBrowse, 1},
                             {"TidalSourceGenres", Data::NavViewType::streamingGenresSelection, 1},
                             {"TidalSourceMyMusic", Data::NavViewType::streamingFavorites, 1}};
    std::vector<Data::SourceListItem> items;
    for (const auto& entry : entries) {
        Data::SourceListItem item;
        item.displayName = Util::localizedString(entry.key);
        item.type = Data::SourceListKind::myMusic;
        item.navItem.viewType = entry.view;
        item.navItem.service = Service::TIDAL;
        item.navItem.integerId = entry.id;
        items.push_back(std::move(item));
    }
    return items;
}

// Starts two independent jobs with a callback for each; neither waits for the other, so callers
// cannot rely on which one reports first.
void TidalClient::refreshUserLibrary(ResultCallback albumsDone, ResultCallback playlistsDone)
{
    // Despite its name this rebuilds favourite tracks and artists as well, and albumsDone reports
    // on all three together.
    refreshFavoriteAlbumsIndex(std::move(albumsDone));
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    getUserPlaylistsCached([weak, playlistsDone = std::move(playlistsDone)](bool ok) {
        if (weak.expired()) return;
        playlistsDone(ok);
    });
}

// ---------------------------------------------------------------------------------------
// Albums.

void TidalClient::getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                    AlbumListCallback callback)
{
    const auto path = categoryPath(query);
    if (!path) {
        callback(false, 0, {});
        return;
    }
    // A negative offset is raised to 0 before the cast, as -1 would turn into
    // 18446744073709551615. The list runs on a worker, so this callback arrives there, whereas the
    // refusal above calls back on the calling thread before the method returns.
    tidalPagedList(*this,
                   albumList(m_endpoints.tidalApiBaseUrl() + *path + "/albums?countryCode=" + session()->countryCode,
                             "getAlbumsFeatured"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

void TidalClient::getFavoriteAlbums(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                    std::int64_t count, AlbumListCallback callback)
{
    // Without a signed-in user there is no address to ask, so the call fails at once instead of
    // sending a request.
    const std::string user = userPath();
    if (user.empty()) {
        callback(false, 0, {});
        return;
    }
    // orderQuery comes first in the query because it carries no "&" of its own; the country code
    // follows with one, and the pager adds offset and limit after that.
    tidalPagedList(*this,
                   favoriteAlbumList(m_endpoints.tidalApiBaseUrl() + user + "/favorites/albums?" +
                                     orderQuery(kFavoriteAlbumOrders, sortKey, ascending) +
                                     "&countryCode=" + session()->countryCode),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

void TidalClient::getSimilarAlbums(const std::string& albumId, std::int64_t offset, std::int64_t count,
                                   AlbumListCallback callback)
{
    // An empty id would give the address "/albums//similar", so it is refused along with a missing
    // login before anything is sent.
    if (!isLoggedIn() || albumId.empty()) {
        callback(false, 0, {});
        return;
    }
    tidalPagedList(*this,
                   albumList(m_endpoints.tidalApiBaseUrl() + "/albums/" + Util::percentEncode(albumId) +
                                 "/similar?countryCode=" + session()->countryCode,
                             "getAlbumSimilarAlbums"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

// The shared first step of getAlbum and getAlbumWithTracks: it reads the bare album record,
// without tracks or review. The log name is the caller's, so a failure is logged under the public
// method that was asked.
void TidalClient::m_albumRecord(const std::string& albumId, const char* logName, AlbumCallback callback)
{
    if (albumId.empty()) {
        callback(false, std::nullopt);
        return;
    }
    // Kept without the colon because two texts grow from it: "Tidal getAlbum error: " for failures
    // and "Tidal getAlbum error no json" for unreadable replies.
    const std::string prefix = std::string("Tidal ") + logName + " error";
    tidalGatedGet<Data::Album>(
        *this,
        m_endpoints.tidalApiBaseUrl() + "/albums/" + Util::percentEncode(albumId) +
            "?countryCode=" + session()->countryCode,
        {prefix + ": ", prefix + " no json"},
        [](const Data::JsonValue& root, bool&) -> std::optional<Data::Album> { return tidalAlbumFromJson(root, false); },
        [callback](std::optional<Data::Album> album) { callback(album.has_value(), std::move(album)); });
}

// Reads the review of an album and passes on its text first and its summary second, both converted
// from the service's link markup to HTML. withReview uses the text and ignores the summary.
void TidalClient::getAlbumDescription(const std::string& albumId, DescriptionCallback callback)
{
    using Review = std::pair<std::string, std::string>;
    tidalGatedGet<Review>(
        *this,
        m_endpoints.tidalApiBaseUrl() + "/albums/" + Util::percentEncode(albumId) + "/review?countryCode=" +
            session()->countryCode + "&includeImageLinks=false",
        {"Tidal getAlbumDescription error: ", "Tidal getAlbumDescription error no json"},
        [](const Data::JsonValue& root, bool&) -> std::optional<Review> {
            // A missing member becomes an empty string, so a reply holding only one of the two
            // still counts as a success.
            const auto read = [&root](const char* name) {
                const auto text = Data::jsonString(Data::jsonMember(root, name));
                return text ? tidalLinksToHtml(*text) : std::string();
            };
            return Review{read("text"), read("summary")};
        },
        [callback](std::optional<Review> review) {
            if (!review) return callback(false, {}, {});
            callback(true, std::move(review->first), std::move(review->second));
        });
}

namespace {

// The album completed with its review's text; an album whose review fails comes without one.
void withReview(TidalClient& client, const std::string& albumId, Data::Album album, bool doubleBreaks,
                TidalClient::AlbumCallback callback)
{
    // The album is moved into the lambda and out again when the review arrives; that second move
    // is why the lambda has to be mutable.
    client.getAlbumDescription(albumId, [album = std::move(album), doubleBreaks, callback](
                                            bool, std::string text, std::string) mutable {
        // The success flag is ignored on purpose of the result: a failed read delivers empty text,
        // so the abstract is overwritten with nothing and the album is still reported as found.
        album.abstract = std::move(text);
        // Doubling each break leaves a blank line between paragraphs: "A<br/>B" becomes
        // "A<br/><br/>B". Only getAlbum asks for it; the lookup by code and the album with tracks
        // keep single breaks.
        if (doubleBreaks) Util::replaceAll(album.abstract, "<br/>", "<br/><br/>");
        callback(true, std::move(album));
    });
}

}  // namespace

// Two reads in a row: the record, then its review. A failed record fails the call; a failed review
// does not.
void TidalClient::getAlbum(const std::string& albumId, AlbumCallback callback)
{
    // The client is held weakly across the request and locked again in the reply, so a pending
    // request does not keep it alive. If it has gone by then, the callback is not run.
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    m_albumRecord(albumId, "getAlbum", [weak, albumId, callback](bool ok, std::optional<Data::Album> album) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok || !album) return callback(false, std::nullopt);
        withReview(*self, albumId, std::move(*album), true, callback);
    });
}

bool TidalClient::getAlbumByUpc(const std::string& upc, AlbumCallback callback)
{
    // The code goes into the address unescaped, so it must pass this check first. A refused code
    // is reported through the callback, and the return value is true on this path as well.
    if (!isNumericId(upc)) {
        callback(false, std::nullopt);
        return true;
    }
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // The lookup answers a list of albums; the first is the one with that code.
    tidalGatedGet<Data::Album>(
        *this, m_endpoints.tidalApiBaseUrl() + "/albums?upc=" + upc + "&countryCode=" + session()->countryCode,
        {"Tidal getAlbum error: ", "Tidal getAlbum error no json"},
        [](const Data::JsonValue& root, bool&) -> std::optional<Data::Album> {
            // An answer without a filled "items" array is read as if the root were the album
            // itself.
            const Data::JsonValue* items = Data::jsonMember(root, "items");
            if (Data::jsonArraySize(items) > 0) return tidalAlbumFromJson(Data::jsonArrayElement(*items, 0), false);
            return tidalAlbumFromJson(root, false);
        },
        [weak, callback](std::optional<Data::Album> album) {
            const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
            if (!self) return;
            if (!album) return callback(false, std::nullopt);
            // The caller knows only the code, so the id for the review comes from the record. It
            // is copied out first because the next line moves the album away, and a reference into
            // it would then point at a moved-from string.
            const std::string id = album->parentDeviceOrStreamingId;
            withReview(*self, id, std::move(*album), false, callback);
        });
    return true;
}

void TidalClient::getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback)
{
    // Checked here because the address is built before the list starts; an empty id would leave
    // "/albums//items".
    if (albumId.empty()) {
        callback(false, {});
        return;
    }
    // Every page of the album, as many as its first page's total says, within the list cap.
    tidalPagedList<Data::Track>(*this,
                                trackList(m_endpoints.tidalApiBaseUrl() + "/albums/" + Util::percentEncode(albumId) +
                                              "/items?countryCode=" + session()->countryCode,
                                          "getAlbumTracks", 50),
                                0, maxItemCount(),
                                [callback](bool ok, std::int64_t, std::vector<Data::Track> tracks) {
                                    // The total is dropped, as the callback has no place for it.
                                    // Suppose 120 tracks and a larger cap: the pages ask for 50,
                                    // 50 and 20, because the first total lowers what is still
                                    // wanted from the cap to 120.
                                    callback(ok, std::move(tracks));
                                });
}

// Three reads in sequence: record, tracks, review. The first two must succeed; the review is
// optional. No step starts before the previous one has answered, and the client is looked up again
// after each wait.
void TidalClient::getAlbumWithTracks(const std::string& albumId, AlbumCallback callback)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    m_albumRecord(albumId, "getAlbumWithTracks", [weak, albumId, callback](bool ok, std::optional<Data::Album> album) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok || !album) {
            callback(false, std::nullopt);
            return;
        }
        // The finished record travels inside the callback while the tracks are paged on a worker.
        // The id is captured separately because the review needs it after that.
        self->getAlbumTracks(albumId, [weak, albumId, album = std::move(*album), callback](bool tracksOk,
                                                                                 std::vector<Data::Track> tracks) mutable {
            const auto client = std::static_pointer_cast<TidalClient>(weak.lock());
            if (!client) return;
            // An album without its tracks would look complete to the caller, so the record already
            // read is given up and the whole call fails.
            if (!tracksOk) {
                client->logLine("Tidal getAlbumWithTracks error retrieving tracks");
                callback(false, std::nullopt);
                return;
            }
            // The tracks go in before withReview, which takes the album over by move and hands it
            // to the callback.
            album.setTracks(tracks);
            withReview(*client, albumId, std::move(album), false, callback);
        });
    });
}

// ---------------------------------------------------------------------------------------
// Tracks.

void TidalClient::getFeaturedTracks(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                    TrackListCallback callback)
{
    // Uses the same categories and paths as getFeaturedAlbums; only the ending "/tracks" differs.
    // An unknown category or an unaccepted sub-path is refused before any request.
    const auto path = categoryPath(query);
    if (!path) {
        callback(false, 0, {});
        return;
    }
    tidalPagedList(*this,
                   trackList(m_endpoints.tidalApiBaseUrl() + *path + "/tracks?countryCode=" + session()->countryCode,
                             "getTracksFeatured"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

void TidalClient::getFavoriteTracks(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                    std::int64_t count, TrackListCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false, 0, {});
        return;
    }
    // Repeated tracks are removed after the last page, so the callback's count is that of the
    // distinct tracks delivered, bounded by the service's total.
    tidalPagedList(*this,
                   favoriteTrackList(m_endpoints.tidalApiBaseUrl() + user + "/favorites/tracks?" +
                                     orderQuery(kFavoriteTrackOrders, sortKey, ascending) +
                                     "&countryCode=" + session()->countryCode),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

// Finds tracks to follow a queue, seeded by its first track alone; the rest of the vector is not
// looked at.
void TidalClient::getAutoplayTracks(const std::vector<Data::Track>& tracks, TrackListCallback callback)
{
    // The order of the tests matters: front() on an empty vector is undefined, so emptiness is
    // ruled out first. The id check also covers the address below, where the seed stands
    // unescaped.
    if (!isLoggedIn() || tracks.empty() || !isNumericId(tracks.front().locationDevOrStreamingId)) {
        callback(false, 0, {});
        return;
    }
    const std::string seed = tracks.front().locationDevOrStreamingId;
    auto list = trackList(m_endpoints.tidalApiBaseUrl() + "/tracks/" + seed + "/radio?countryCode=" +
                              session()->countryCode,
                          "getTracksAutoplay");
    // Runs once over all pages. The seed is removed before the repeats are counted: 50 tracks that
    // hold the seed once and one repeat come back as 48, if the service's total is no lower.
    list.finish = [seed](std::vector<Data::Track>& found, std::int64_t total) {
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const Data::Track& t) { return t.locationDevOrStreamingId == seed; }),
                    found.end());
        return withoutDuplicates(found, total);
    };
    // At most 50 tracks are asked for, which is two pages of 25. Removed tracks are not made up
    // for with a further page, so the caller may get fewer.
    tidalPagedList(*this, std::move(list), 0, 50, std::move(callback));
}

void TidalClient::getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                     TrackListCallback callback)
{
    auto list = trackList(m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                              "/toptracks?countryCode=" + session()->countryCode,
                          "getArtistTopTracks", 50);
    // Under this rule the total is information for the caller and does not shorten the paging. The
    // list ends when the wanted number has been asked for or a page comes back empty: a limit of
    // 120 asks for 50, 50 and 20.
    list.totalRule = TidalPagedList<Data::Track>::TotalRule::First;
    // A service that keeps listing would otherwise page on without end.
    tidalPagedList(*this, std::move(list), static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)),
                   std::min<std::int64_t>(limit, maxItemCount()), std::move(callback));
}

// ---------------------------------------------------------------------------------------
// Artists.

void TidalClient::getFavoriteArtists(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                     std::int64_t count, ArtistListCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false, 0, {});
        return;
    }
    tidalPagedList(*this,
                   favoriteArtistList(m_endpoints.tidalApiBaseUrl() + user + "/favorites/artists?" +
                                      orderQuery(kFavoriteArtistOrders, sortKey, ascending) +
                                      "&countryCode=" + session()->countryCode),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

// Reads the artist and then the biography, and calls back once with both. addFavoriteArtist also
// goes through here, so favourites added locally carry the biography too.
void TidalClient::getArtist(std::int64_t artistId, ArtistCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, std::nullopt);
        return;
    }
    // Built before the first request, so both addresses use the country code of the moment the
    // call was made, even if the session changes in between.
    const std::string bioUrl = m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                               "/bio?countryCode=" + session()->countryCode;
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    tidalGatedGet<Data::Artist>(
        *this,
        m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
            "?countryCode=" + session()->countryCode,
        {"Tidal getArtist error: ", "Tidal getArtist error no json"},
        [](const Data::JsonValue& root, bool&) -> std::optional<Data::Artist> { return tidalArtistFromJson(root); },
        [weak, bioUrl, callback](std::optional<Data::Artist> artist) {
            const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
            if (!self) return;
            // The login is tested again because it can end while the first request is under way.
            // In that case the artist already read is dropped and the call reports failure.
            if (!artist || !self->isLoggedIn()) {
                callback(false, std::nullopt);
                return;
            }
            // The biography never fails the artist: without it the artist comes as read.
            tidalGatedGet<std::string>(
                *self, bioUrl, {"Tidal getArtistBio error: ", "Tidal getArtistBio error no json"},
                [](const Data::JsonValue& root, bool& logged) -> std::optional<std::string> {
                    const auto text = Data::jsonString(Data::jsonMember(root, "text"));
                    // No text is no biography (quietly); an empty text is an empty one.
                    if (!text) {
                        logged = true;
                        return std::nullopt;
                    }
                    return tidalLinksToHtml(*text);
                },
                [artist = std::move(*artist), callback](std::optional<std::string> biography) mutable {
                    // An absent biography leaves the artist's field as it was read; an empty one
                    // overwrites it. Breaks are doubled as in getAlbum, to set paragraphs apart.
                    if (biography) {
                        artist.biography = std::move(*biography);
                        Util::replaceAll(artist.biography, "<br/>", "<br/><br/>");
                    }
                    callback(true, std::move(artist));
                });
        });
}

void TidalClient::getArtistAlbums(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                  AlbumListCallback callback)
{
    // The filter comes after the country code as a further parameter; the pager's offset and limit
    // then follow it.
    tidalPagedList(*this,
                   albumList(m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                                 "/albums?countryCode=" + session()->countryCode + "&filter=ALL",
                             "getArtistAlbums"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

// Lists one kind of release by an artist and tells the caller whether there is more to load, in
// place of a total.
void TidalClient::getArtistAlbumsOfType(std::int64_t artistId, std::int32_t format, std::int64_t offset,
                                        std::int64_t count, FormatAlbumsCallback callback)
{
    // Formats 0, 2 and 4 have a filter; any other number, such as 1 or 3, is refused without a
    // request.
    const char* filter = format == 0 ? "ALBUMS" : format == 2 ? "EPSANDSINGLES" : format == 4 ? "COMPILATIONS" : nullptr;
    if (!filter) {
        callback(false, false, {});
        return;
    }
    // The clamped offset is kept because it is needed twice: for the request and for working out
    // whether more albums follow.
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    tidalPagedList<Data::Album>(*this,
                                albumList(m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                                              "/albums?countryCode=" + session()->countryCode + "&filter=" + filter,
                                          "getArtistAlbumsOfType"),
                                static_cast<std::uint64_t>(first), count,
                                [callback, first](bool ok, std::int64_t total, std::vector<Data::Album> albums) {
                                    // Compares the end of this stretch with the total. Starting at
                                    // 50 with 25 albums read and a total of 80, 75 is below 80 and
                                    // there is more; with a total of 75 there is not. A failed
                                    // list never claims more.
                                    const bool more = ok && first + static_cast<std::int64_t>(albums.size()) < total;
                                    callback(ok, more, std::move(albums));
                                });
}

void TidalClient::getArtistCompilations(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                        AlbumListCallback callback)
{
    // The same filter that format 4 selects in getArtistAlbumsOfType, but here the caller receives
    // the total itself.
    tidalPagedList(*this,
                   albumList(m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                                 "/albums?countryCode=" + session()->countryCode + "&filter=COMPILATIONS",
                             "getArtistCompilations"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

void TidalClient::getSimilarArtists(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                    ArtistListCallback callback)
{
    // Refused before the address is built, with the same empty result a failed list gives.
    if (!isLoggedIn()) {
        callback(false, 0, {});
        return;
    }
    tidalPagedList(*this,
                   artistList(m_endpoints.tidalApiBaseUrl() + "/artists/" + std::to_string(artistId) +
                                  "/similar?countryCode=" + session()->countryCode,
                              "getSimilarArtists"),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count, std::move(callback));
}

// ---------------------------------------------------------------------------------------
// Favourite edits.

void TidalClient::m_favoriteEdit(bool add, const std::string& url, const std::string& body, const std::string& logName,
                                 std::function<void(TidalClient& self, bool ok)> done)
{
    // Common path of all favourite edits: sends the change, judges the reply, logs a failure and
    // then calls `done` with the verdict. The caches are left to `done`, so that adding can first
    // fetch the full record and removing can act at once.
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    auto reply = [weak, logName, done](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                       const Net::HttpClient::Headers&) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        std::optional<std::string> message;
        // A confirmed edit may come with no body, as a 204 does, so parsing is attempted only when
        // there are bytes. A body that is not a JSON object leaves `message` unset and does not by
        // itself fail the edit.
        if (data && length > 0) {
            const ReplyDocument document(data, length);
            if (const auto* root = document.object())
                if (const auto text = Data::jsonString(Data::jsonMember(*root, "userMessage")))
                    message = loggableText(*text);
        }
        // Only 200 and 204 confirm an edit (a 201 does not); a refusal is logged by its
        // status, a confirmed reply that carries the service's message by that message.
        const bool confirmed = ok && (status == 200 || status == 204);
        // The mere presence of a "userMessage" turns a confirmed reply into a failure. So 204
        // without a body is accepted, 200 with a message is refused, and 201 is refused whatever
        // it holds.
        const bool accepted = confirmed && !message;
        if (!confirmed)
            self->logLine("Tidal " + logName + " error: " + std::to_string(status));
        else if (message)
            self->logLine("Tidal " + logName + " error: " + *message);
        // The client is locked for the length of this call, so `done` may use the reference freely
        // while it runs. Work that outlives the call has to take its own weak pointer, as the add
        // methods do.
        done(*self, accepted);
    };
    const Net::HttpClient::Headers form{{"Content-Type", "application/x-www-form-urlencoded"}};
    // The body and the form header belong to adding. Removing names the item in its address and
    // sends no body, so callers pass an empty string that goes unused.
    if (add)
        http()->post(url, body, form, std::move(reply));
    else
        http()->del(url, std::nullopt, std::move(reply));
}

// Adds on the service first, then fetches the full album and enters it in the local stores.
// Failure of the fetch is reported as failure of the call, although the service has already taken
// the album.
void TidalClient::addFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty() || albumId.empty()) {
        callback(false);
        return;
    }
    // Escaped because the id becomes a value in a form body, where characters such as "&" or "="
    // would otherwise split it.
    const std::string id = Util::percentEncode(albumId);
    m_favoriteEdit(true, m_endpoints.tidalProxyBaseUrl() + user + "/favorites/albums?countryCode=" + session()->countryCode,
                   "albumId=" + id, "createFavoriteAlbum", [albumId, callback](TidalClient& self, bool ok) {
                       if (!ok) {
                           callback(false);
                           return;
                       }
                       // `self` is a reference that holds only while this callback runs, and the
                       // album arrives later, so a weak pointer is taken along in its place.
                       std::weak_ptr<StreamingServiceClient> weak = self.weakSelf;
                       self.getAlbumWithTracks(albumId, [weak, callback](bool found, std::optional<Data::Album> album) {
                           const auto client = std::static_pointer_cast<TidalClient>(weak.lock());
                           if (!client) return;
                           // Nothing is marked that cannot be shown: the caches stay as they were.
                           if (!found || !album) {
                               client->logLine("Tidal createFavoriteAlbum error retrieving album");
                               callback(false);
                               return;
                           }
                           // The ids, the cached albums and the index change under one lock, so
                           // other holders of favoritesMutex do not see an album marked as
                           // favourite but missing from the list.
                           std::lock_guard lock(client->favoritesMutex);
                           // Taken from the fetched record, which is what the cached entries are
                           // compared by. It is a copy, since the album is moved into the cache
                           // further down while the id is still needed for the comparison.
                           const std::string fetchedId = album->parentDeviceOrStreamingId;
                           client->favoriteAlbumIds.insert(fetchedId);
                           // Adding an album that is already cached must not list it twice. The id
                           // set absorbs repeats by itself, the vector does not; an existing entry
                           // keeps its earlier date.
                           const bool cached = std::any_of(
                               client->favoriteAlbums.begin(), client->favoriteAlbums.end(),
                               [&](const Data::Album& a) { return a.parentDeviceOrStreamingId == fetchedId; });
                           if (!cached) {
                               // The date is set before the album goes to the index and the cache,
                               // so both receive it. The index comes first because the next line
                               // moves the album away.
                               album->favoritedDate = nowSeconds();
                               if (client->favoritesIndex) client->favoritesIndex->addAlbum(*album);
                               client->favoriteAlbums.push_back(std::move(*album));
                           }
                           callback(true);
                       });
                   });
}

// Removes on the service and, only after a confirmed reply, locally. Unlike adding, it needs no
// second request, as the id alone identifies the entry.
void TidalClient::removeFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty() || albumId.empty()) {
        callback(false);
        return;
    }
    m_favoriteEdit(false, m_endpoints.tidalProxyBaseUrl() + user + "/favorites/albums/" + Util::percentEncode(albumId),
                   "", "deleteFavoriteAlbum", [albumId, callback](TidalClient& self, bool ok) {
                       if (ok) {
                           // The lock ends with this block, before the callback below runs.
                           std::lock_guard lock(self.favoritesMutex);
                           self.favoriteAlbumIds.erase(albumId);
                           auto& albums = self.favoriteAlbums;
                           // remove_if moves the surviving albums to the front and erase cuts off
                           // the rest. An id that is not cached changes nothing, so removing twice
                           // does no harm locally.
                           albums.erase(std::remove_if(albums.begin(), albums.end(),
                                                       [&](const Data::Album& a) {
                                                           return a.parentDeviceOrStreamingId == albumId;
                                                       }),
                                        albums.end());
                           if (self.favoritesIndex) self.favoritesIndex->removeAlbum(Service::TIDAL, albumId);
                       }
                       callback(ok);
                   });
}

// Follows the same steps as addFavoriteAlbum. The id is an integer, so it needs neither escaping
// nor a check, and the signed-in user is the one precondition.
void TidalClient::addFavoriteArtist(std::int64_t artistId, ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false);
        return;
    }
    m_favoriteEdit(true,
                   m_endpoints.tidalProxyBaseUrl() + user + "/favorites/artists?countryCode=" + session()->countryCode,
                   "artistId=" + std::to_string(artistId), "createFavoriteArtist",
                   [artistId, callback](TidalClient& self, bool ok) {
                       if (!ok) {
                           callback(false);
                           return;
                       }
                       std::weak_ptr<StreamingServiceClient> weak = self.weakSelf;
                       self.getArtist(artistId, [weak, callback](bool found, std::optional<Data::Artist> artist) {
                           const auto client = std::static_pointer_cast<TidalClient>(weak.lock());
                           if (!client) return;
                           if (!found || !artist) {
                               client->logLine("Tidal createFavoriteArtist error retrieving artist");
                               callback(false);
                               return;
                           }
                           std::lock_guard lock(client->favoritesMutex);
                           // Read before the artist is moved into the cache; the id set and the
                           // comparison both use it.
                           const auto fetchedId = artist->streamingId;
                           client->favoriteArtistIds.insert(fetchedId);
                           const bool cached =
                               std::any_of(client->favoriteArtists.begin(), client->favoriteArtists.end(),
                                           [&](const Data::Artist& a) { return a.streamingId == fetchedId; });
                           // An artist already in the list is neither dated anew nor entered again
                           // in the index.
                           if (!cached) {
                               artist->favoritedDate = nowSeconds();
                               if (client->favoritesIndex) client->favoritesIndex->addArtist(*artist);
                               client->favoriteArtists.push_back(std::move(*artist));
                           }
                           callback(true);
                       });
                   });
}

void TidalClient::removeFavoriteArtist(std::int64_t artistId, ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false);
        return;
    }
    m_favoriteEdit(false, m_endpoints.tidalProxyBaseUrl() + user + "/favorites/artists/" + std::to_string(artistId), "",
                   "deleteFavoriteArtist", [artistId, callback](TidalClient& self, bool ok) {
                       // On a refused edit all three local stores stay untouched, so they keep
                       // matching what the service last confirmed.
                       if (ok) {
                           std::lock_guard lock(self.favoritesMutex);
                           self.favoriteArtistIds.erase(artistId);
                           auto& artists = self.favoriteArtists;
                           artists.erase(std::remove_if(artists.begin(), artists.end(),
                                                        [&](const Data::Artist& a) { return a.streamingId == artistId; }),
                                         artists.end());
                           if (self.favoritesIndex) self.favoritesIndex->removeArtist(Service::TIDAL, artistId);
                       }
                       callback(ok);
                   });
}

void TidalClient::addFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    const std::string user = userPath();
    // The track id goes unescaped into the form body, so it has to pass this check, where the
    // album methods escape theirs.
    if (user.empty() || !isNumericId(trackId)) {
        callback(false);
        return;
    }
    m_favoriteEdit(true,
                   m_endpoints.tidalProxyBaseUrl() + user + "/favorites/tracks?countryCode=" + session()->countryCode,
                   "trackId=" + trackId, "createFavoriteTrack", [trackId, callback](TidalClient& self, bool ok) {
                       if (!ok) {
                           callback(false);
                           return;
                       }
                       std::weak_ptr<StreamingServiceClient> weak = self.weakSelf;
                       self.getTrack(trackId, [weak, callback](bool found, const Data::Track* track, std::int32_t) {
                           const auto client = std::static_pointer_cast<TidalClient>(weak.lock());
                           if (!client) return;
                           if (!found || !track) {
                               client->logLine("Tidal createFavoriteTrack error retrieving track");
                               callback(false);
                               return;
                           }
                           std::lock_guard lock(client->favoritesMutex);
                           const std::string fetchedId = track->locationDevOrStreamingId;
                           client->favoriteTrackIds.insert(fetchedId);
                           const bool cached = std::any_of(
                               client->favoriteTracks.begin(), client->favoriteTracks.end(),
                               [&](const Data::Track& t) { return t.locationDevOrStreamingId == fetchedId; });
                           if (!cached) {
                               // The track arrives through a pointer to const, so a copy is made
                               // to carry the date. That copy goes to the index and is then moved
                               // into the cache.
                               Data::Track added = *track;
                               added.favoritedDate = nowSeconds();
                               if (client->favoritesIndex) client->favoritesIndex->addTrack(added);
                               client->favoriteTracks.push_back(std::move(added));
                           }
                           callback(true);
                       });
                   });
}

void TidalClient::removeFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    const std::string user = userPath();
    // Here the id becomes the last segment of the address, again unescaped, which is why the check
    // comes before the request.
    if (user.empty() || !isNumericId(trackId)) {
        callback(false);
        return;
    }
    m_favoriteEdit(false, m_endpoints.tidalProxyBaseUrl() + user + "/favorites/tracks/" + trackId, "",
                   "deleteFavoriteTrack", [trackId, callback](TidalClient& self, bool ok) {
                       // Ids, cached tracks and index are cleaned together under the lock; a
                       // refused edit skips all of it and reports false.
                       if (ok) {
                           std::lock_guard lock(self.favoritesMutex);
                           self.favoriteTrackIds.erase(trackId);
                           auto& tracks = self.favoriteTracks;
                           tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                                       [&](const Data::Track& t) {
                                                           return t.locationDevOrStreamingId == trackId;
                                                       }),
                                        tracks.end());
                           if (self.favoritesIndex) self.favoritesIndex->removeTrack(Service::TIDAL, trackId);
                       }
                       callback(ok);
                   });
}

// ---------------------------------------------------------------------------------------
// The favourites rebuild.

void TidalClient::refreshFavoriteAlbumsIndex(ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false);
        return;
    }
    // All addresses are built on the calling thread, so the three lists belong to one user even if
    // the session changes while the worker runs.
    const std::string base = m_endpoints.tidalApiBaseUrl() + user;
    const std::string country = "&countryCode=" + session()->countryCode;
    // Key 0 with direction 0 asks for "order=DATE&orderDirection=DESC", newest first, so if the
    // bound of kRebuildCount is reached, the oldest favourites are the ones left out.
    const auto albums = favoriteAlbumList(base + "/favorites/albums?" + orderQuery(kFavoriteAlbumOrders, 0, 0) + country);
    const auto tracks = favoriteTrackList(base + "/favorites/tracks?" + orderQuery(kFavoriteTrackOrders, 0, 0) + country);
    const auto artists =
        favoriteArtistList(base + "/favorites/artists?" + orderQuery(kFavoriteArtistOrders, 0, 0) + country);
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // The paged reads block their thread, so the rebuild has a worker to itself. The mutex is
    // captured on its own because the worker holds the client only weakly and cannot reach it
    // through there.
    Dispatch::runAsync([weak, rebuildMutex = m_rebuildMutex, albums, tracks, artists, callback] {
        bool ok = false;
        // Starts as true so that a client that vanished during the lists leads to no callback; it
        // is settled after the last fetch.
        bool gone = true;
        try {
            // Rebuilds run one after another. A second one waits here and reads its lists after
            // the first has finished, so older lists cannot overwrite newer ones. The favourites
            // lock is not held meanwhile, which leaves edits free during the slow requests.
            std::lock_guard rebuild(*rebuildMutex);
            // All three lists first: a failed one leaves the index and the caches as they were.
            struct Lists {
                std::optional<std::vector<Data::Album>> albums;
                std::optional<std::vector<Data::Track>> tracks;
                std::optional<std::vector<Data::Artist>> artists;
            } lists;
            // tidalPagedFetch calls back on this same thread before it returns, so capturing
            // `lists` by reference is sound. If the client is gone it returns without calling, and
            // the optional simply stays empty.
            tidalPagedFetch<Data::Album>(weak, albums, 0, kRebuildCount, [&](bool done, std::int64_t, auto items) {
                if (done) lists.albums = std::move(items);
            });
            // Each list is asked for only when the one before it arrived. A failure thus spares
            // the remaining requests, and a filled `artists` proves that all three are filled.
            if (lists.albums)
                tidalPagedFetch<Data::Track>(weak, tracks, 0, kRebuildCount, [&](bool done, std::int64_t, auto items) {
                    if (done) lists.tracks = std::move(items);
                });
            if (lists.tracks)
                tidalPagedFetch<Data::Artist>(weak, artists, 0, kRebuildCount,
                                              [&](bool done, std::int64_t, auto items) {
                                                  if (done) lists.artists = std::move(items);
                                              });
            const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
            gone = !self;
            // Testing the last list is enough because of that chain, and the dereferences of the
            // other two below depend on it.
            if (self && lists.artists) {
                std::lock_guard lock(self->favoritesMutex);
                // The index is optional; without one the caches are still refreshed. TIDAL's
                // entries are removed as a whole first, so favourites deleted elsewhere disappear,
                // and other services' entries are not what this call names.
                if (const auto& index = self->favoritesIndex) {
                    index->removeService(Service::TIDAL);
                    for (const auto& album : *lists.albums) index->addAlbum(album);
                    for (const auto& track : *lists.tracks) index->addTrack(track);
                    for (const auto& artist : *lists.artists) index->addArtist(artist);
                }
                // The id sets are rebuilt from the lists before the lists are moved into the
                // caches below; the other way round they would be filled from moved-from vectors.
                self->favoriteAlbumIds.clear();
                for (const auto& album : *lists.albums) self->favoriteAlbumIds.insert(album.parentDeviceOrStreamingId);
                self->favoriteTrackIds.clear();
                for (const auto& track : *lists.tracks) self->favoriteTrackIds.insert(track.locationDevOrStreamingId);
                self->favoriteArtistIds.clear();
                for (const auto& artist : *lists.artists) self->favoriteArtistIds.insert(artist.streamingId);
                self->favoriteAlbums = std::move(*lists.albums);
                self->favoriteTracks = std::move(*lists.tracks);
                self->favoriteArtists = std::move(*lists.artists);
                // Set after the last assignment, so an exception at any earlier step reports
                // false.
                ok = true;
            }
        } catch (const std::exception& error) {
            if (const auto self = std::static_pointer_cast<TidalClient>(weak.lock()))
                self->logLine(std::string("Tidal refreshFavoriteAlbumsIndex error: exception: ") + error.what());
            gone = false;
        }
        // Outside the try block, so both locks are released before the callback runs, and an
        // exception from the callback is not logged as a failed rebuild.
        if (!gone) callback(ok);
    });
}

}  // namespace Corvelane::Streaming
