// SPDX-License-Identifier: GPL-3.0-or-later
// The calls that read playlists: the user's own (fetched whole, and into the cache), one
// playlist with its tracks, editor picks and the dynamic tracklists.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonAccess.h"
#include "streaming/net/HttpClient.h"

#include <algorithm>
#include <string_view>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

using PlaylistItems = std::vector<Data::Playlist>;

constexpr std::int64_t kUserPlaylistsPage = 200;
// Asked for until the service gives the number of the user's playlists.
constexpr std::int64_t kUserPlaylistsFirstBound = 500;
constexpr std::int64_t kPlaylistTracksPage = 100;
constexpr std::int64_t kEditorPicksPage = 20;
// Compared byte for byte with the key of the browse request, so this spelling has to stay the same
// as the one used there.
constexpr std::string_view kDynamicCategory = "dynamic_trackslists";

// Appends each element the reader takes; one it refuses is left out and the next is read.
template <typename Read>
void readEach(const JsonValue* array, PlaylistItems& items, Read&& read)
{
    for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
        try {
            // The element is appended after it was read in full, so a throw leaves `items` as it
            // was. The result can therefore be shorter than the array.
            items.push_back(read(Data::jsonArrayElement(*array, i)));
        } catch (...) {
        }
    }
}

// An id shorter than the prefix simply compares unequal and doesn't throw. The prefix is the one
// that qobuzDynamicTracklistFromJson puts before the type.
bool isDynamic(const std::string& playlistId)
{
    return playlistId.compare(0, kDynamicTracklistPrefix.size(), kDynamicTracklistPrefix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The user's playlists.

void QobuzClient::getUserPlaylists(PlaylistListCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, 0, {});
        return;
    }
    // Copied now, because the pages are read later on another queue. It also decides in
    // qobuzPlaylistFromJson whether a playlist is the user's own.
    const std::string userId = session().userId;
    QobuzPagedCall<Data::Playlist> call;
    call.address = m_endpoints.apiBase + "/playlist/getUserPlaylists";
    if (!userId.empty()) call.address += "?user_id=" + queryValue(userId);
    call.pageSize = kUserPlaylistsPage;
    call.texts = {"Qobuz getUserPlaylists error: ", "Qobuz getUserPlaylists json error"};
    // Goes with kUserPlaylistsFirstBound: the total in the reply takes the place of that first
    // guess as the number of playlists to fetch.
    call.totalReplacesCount = true;
    call.readPage = [userId](const JsonValue& root, PlaylistItems& items, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue* playlists = jsonMember(root, "playlists");
        // Two cases are kept apart: without a "playlists" object there is no page, hence nullopt,
        // while a page that merely lacks its total is still read and returns kQobuzNoTotal.
        if (!Data::jsonIsObject(playlists)) return std::nullopt;
        const JsonValue* array = jsonMember(*playlists, "items");
        // Taken from the raw array and not from `items`. If 3 of 200 elements are refused, 197 are
        // kept; even if all were refused, the page would not count as empty.
        empty = Data::jsonArraySize(array) == 0;
        readEach(array, items, [&](const JsonValue& item) { return qobuzPlaylistFromJson(item, userId); });
        const auto total = Data::jsonInt32(jsonMember(*playlists, "total"));
        return total ? *total : kQobuzNoTotal;
    };
    std::weak_ptr<QobuzClient> weak = std::static_pointer_cast<QobuzClient>(weakSelf.lock());
    // Thrown before anything is posted, so in this case the callback is never called. The client
    // must be owned through the pointer that weakSelf watches.
    if (weak.expired()) throw std::bad_weak_ptr();
    // From here on the work, and with it the callback, runs on the global queue. The refusal for a
    // missing login above is answered directly on the caller's thread. The task holds the client
    // weakly and so doesn't prolong its life.
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), callback = std::move(callback)] {
        qobuzPagedFetch<Data::Playlist>(weak, call, 0, kUserPlaylistsFirstBound,
                                        [&](bool ok, std::int64_t total, PlaylistItems playlists) {
                                            // Byte for byte: upper case before lower case, no locale.
                                            std::stable_sort(playlists.begin(), playlists.end(),
                                                             [](const auto& a, const auto& b) { return a.title < b.title; });
                                            // On failure the total is forced to 0, but the list is
                                            // passed on as the fetch gave it.
                                            callback(ok, ok ? total : 0, std::move(playlists));
                                        });
    });
}

// Fetches the whole list and puts it in the cache. Several of these may run at once and finish in
// any order, so each takes a number and the session's generation before it starts, and both are
// tested before the cache is touched.
void QobuzClient::getUserPlaylistsCached(ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    const auto self = std::static_pointer_cast<QobuzClient>(weakSelf.lock());
    if (!self) throw std::bad_weak_ptr();
    std::uint64_t fetch = 0;
    {
        std::lock_guard lock(m_cacheMutex);
        // Numbers are given out in the order the fetches start, under the lock that also guards
        // the applied mark.
        fetch = ++m_cacheFetchesStarted;
    }
    // Read before the request, so that a change of session while it runs can be noticed when the
    // answer comes.
    const std::uint64_t generation = m_generationNow();
    std::weak_ptr<QobuzClient> weak = self;
    // The qualified name calls this class's own version directly, past any override.
    QobuzClient::getUserPlaylists([weak, fetch, generation, callback = std::move(callback)](
                                      bool ok, std::int64_t, PlaylistItems playlists) {
        const auto client = weak.lock();
        // With the client gone there is no cache to fill, and the callback isn't called.
        if (!client) return;
        if (!ok) {
            // A passing failure must not take the playlists from the panel and the sidebar.
            client->m_log("Qobuz retrieveInCacheUserPlaylists error");
            callback(false);
            return;
        }
        {
            std::lock_guard lock(client->m_cacheMutex);
            // The list of an ended session, or one older than the list already shown, is stale.
            if (client->m_current(generation) && fetch > client->m_cacheFetchApplied) {
                // The mark and the list change under one lock. If fetch 2 ends before fetch 1, the
                // mark is 2; fetch 1 then fails the test 1 > 2 and its list is dropped.
                // replaceCachedUserPlaylists runs with m_cacheMutex held.
                client->m_cacheFetchApplied = fetch;
                client->replaceCachedUserPlaylists(std::move(playlists));
            }
        }
        // Called after the lock is released, so the callback may use the cache. True says that the
        // fetch worked; it is also the answer when the list was dropped as stale.
        callback(true);
    });
}

// ---------------------------------------------------------------------------------------
// One playlist with its tracks.

void QobuzClient::getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                              PlaylistCallback callback)
{
    const bool dynamic = isDynamic(playlistId);
    QobuzPagedCall<Data::Track> call;
    // The prefix only marks the id inside the program and is cut off before sending: the prefix
    // followed by "weekly" asks for type=weekly. An ordinary playlist needs "extra=tracks" so that
    // its tracks come with it.
    call.address = dynamic ? m_endpoints.apiBase + "/dynamic-tracks/get?type=" +
                                 queryValue(playlistId.substr(kDynamicTracklistPrefix.size()))
                           : m_endpoints.apiBase + "/playlist/get?playlist_id=" + queryValue(playlistId) +
                                 "&extra=tracks";
    call.pageSize = kPlaylistTracksPage;
    call.texts = {"Qobuz getPlaylistWithTracks error: ", "Qobuz getPlaylistWithTrackss error no json"};
    // The record is filled from a page, so one must be read whatever range of tracks is asked for.
    // Without it `record` stays empty and the callback would report a failure.
    call.firstPageAlways = true;
    // The first page gives every field of the record; later pages only add tracks.
    auto record = std::make_shared<std::optional<Data::Playlist>>();
    const std::string userId = session().userId;
    call.readPage = [dynamic, userId, record](const JsonValue& root, std::vector<Data::Track>& tracks,
                                              bool& empty) -> std::optional<std::int64_t> {
        // Passing `tracks` sends the page's tracks there and not into the record. The record gets
        // its full list once, after the last page.
        Data::Playlist page =
            dynamic ? qobuzDynamicTracklistFromJson(root, &tracks) : qobuzPlaylistFromJson(root, userId, &tracks);
        empty = tracks.empty();
        if (!*record) *record = std::move(page);
        // The count comes from the first page's record each time, so a later page can't change the
        // total during the fetch.
        return (*record)->trackCount;
    };
    std::weak_ptr<QobuzClient> weak = std::static_pointer_cast<QobuzClient>(weakSelf.lock());
    if (weak.expired()) throw std::bad_weak_ptr();
    // A negative offset starts at the first track. The limit goes to the fetch unchanged.
    const std::uint64_t from = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), record, from, limit,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Track>(weak, call, from, limit,
                                     [&](bool ok, std::int64_t, std::vector<Data::Track> tracks) {
                                         // A fetch that reports success without ever having filled
                                         // the record is answered as a failure too.
                                         if (!ok || !*record) {
                                             callback(false, nullptr);
                                             return;
                                         }
                                         Data::Playlist& playlist = **record;
                                         playlist.streamingTracks =
                                             std::make_shared<const std::vector<Data::Track>>(std::move(tracks));
                                         // The pointer leads into `record`, which this task and
                                         // the page reader hold. It is good for the length of the
                                         // callback; the receiver must copy or move out what it
                                         // wants to keep.
                                         callback(true, &playlist);
                                     });
    });
}

// ---------------------------------------------------------------------------------------
// Editor picks and dynamic tracklists.

void QobuzClient::getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                                       PlaylistListCallback callback)
{
    // A null query, or a request of another type, gives a null pointer here. The category is then
    // empty and the plain editor picks are fetched.
    const auto* request = dynamic_cast<const QobuzBrowseRequest*>(query.get());
    const std::string category = request ? request->key : std::string();
    std::weak_ptr<QobuzClient> weak = std::static_pointer_cast<QobuzClient>(weakSelf.lock());
    if (weak.expired()) throw std::bad_weak_ptr();
    const std::string userId = session().userId;

    // The dynamic tracklists come in one reply without pages, so this branch sends a single GET of
    // its own and answers with the whole list.
    if (category == kDynamicCategory) {
        const std::string url = m_endpoints.apiBase + "/dynamic-tracks/list";
        const auto http = m_http();
        ensureAccessToken(
            [http, url, weak, callback](const std::string& token) {
                http->sendGet(url, token, [weak, callback](bool ok, std::int32_t status, std::size_t length,
                                                           const std::uint8_t* data, const Net::HttpClient::Headers&) {
                    const auto self = weak.lock();
                    if (!self) return;
                    static const QobuzCallTexts texts{"Qobuz getDynamicTracklists error: ",
                                                      "Qobuz getDynamicTracklists error no json"};
                    const QobuzClient::LogLine log = [&](const std::string& line) { self->logLine(line); };
                    // The root of this reply is itself the array, hence QobuzReplyRoot::array and
                    // &root as the array to read. An empty array still gives a filled optional:
                    // success with no lists, unlike a failure, which leaves `lists` empty.
                    auto lists = qobuzReadReply<std::optional<PlaylistItems>>(
                        log, texts, ok, status, length, data,
                        [](const JsonValue& root) -> std::optional<std::optional<PlaylistItems>> {
                            PlaylistItems items;
                            readEach(&root, items, [](const JsonValue& item) { return qobuzDynamicTracklistFromJson(item); });
                            return std::optional<PlaylistItems>(std::move(items));
                        },
                        std::nullopt, QobuzReplyRoot::array);
                    // A list model waits for an answer: a failure is one too.
                    qobuzDeliver(log, texts, status, [&] {
                        if (!lists) {
                            callback(false, 0, {});
                            return;
                        }
                        // Counted before the call, since the order in which arguments are
                        // evaluated isn't fixed and the move could empty the list first. It counts
                        // the lists that could be read.
                        const auto count = static_cast<std::int64_t>(lists->size());
                        callback(true, count, std::move(*lists));
                    });
                });
            },
            [callback] { callback(false, 0, {}); });
        return;
    }

    QobuzPagedCall<Data::Playlist> call;
    call.address = m_endpoints.apiBase + "/playlist/getFeatured?type=editor-picks";
    if (!category.empty()) call.address += "&tags=" + queryValue(category);
    // The address already has its query, so this is joined with "&". Genres 10 and 20 add
    // "&genre_ids=10,20".
    if (request && !request->genreIds.empty()) {
        call.address += "&genre_ids=";
        for (std::size_t i = 0; i < request->genreIds.size(); ++i)
            call.address += (i ? "," : "") + queryValue(request->genreIds[i]);
    }
    call.pageSize = kEditorPicksPage;
    call.texts = {"Qobuz getPlaylistsFeatured error: ", "Qobuz getPlaylistsFeatured error no json"};
    call.readPage = [userId](const JsonValue& root, PlaylistItems& items, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue* playlists = jsonMember(root, "playlists");
        // Stricter than the user's own list: a missing object or total throws with a text that
        // says which one it was.
        if (!Data::jsonIsObject(playlists)) throw QobuzReplyFault("Qobuz getPlaylistsFeatured error no playlists");
        const auto total = Data::jsonInt32(jsonMember(*playlists, "total"));
        if (!total) throw QobuzReplyFault("Qobuz getPlaylistsFeatured error no total playlists");
        const JsonValue* array = jsonMember(*playlists, "items");
        empty = Data::jsonArraySize(array) == 0;
        readEach(array, items, [&](const JsonValue& item) { return qobuzPlaylistFromJson(item, userId); });
        return *total;
    };
    const std::uint64_t from = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from, limit, callback = std::move(callback)] {
        // The callback is handed over as it is, so the picks keep the service's order and aren't
        // sorted by title.
        qobuzPagedFetch<Data::Playlist>(weak, call, from, limit, callback);
    });
}

}  // namespace Corvelane::Streaming
