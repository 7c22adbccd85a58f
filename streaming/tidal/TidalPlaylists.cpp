// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist slots of the TIDAL client: the listener's playlists and their cache, one
// playlist with its tracks, featured playlists, following, and the edits of a playlist and
// of its items, each answering the playlist's new version tag.

#include "streaming/tidal/TidalClient.h"

#include "foundation/util/Strings.h"
#include "streaming/tidal/TidalCallFrame.h"
#include "streaming/tidal/TidalIds.h"
#include "streaming/tidal/TidalRecords.h"

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

// Reads the listener's playlists and changes them on the service. Lists go through
// tidalPagedList() with a reader for one element, while getPlaylistInfo() fetches a single record
// that getPlaylist() and addTracksToPlaylist() build on. Track edits go to the API with an access
// token and the playlist's version tag; title and description edits go to the proxy without
// either. Both kinds end in m_playlistEdit(), which answers the new tag for the caller to hand to
// its next track edit. Creating, deleting and following a playlist take their own routes and
// answer no tag.
constexpr std::int64_t kUserPlaylistsCount = 10000;

std::optional<std::string> headerValue(const Net::HttpClient::Headers& headers)
{
    // HTTP does not distinguish case in header names, so three spellings are tried and the first
    // one present is taken.
    for (const char* name : {"ETag", "Etag", "etag"})
        if (const auto found = headers.find(name); found != headers.end()) return found->second;
    return std::nullopt;
}

// Looks for the service's own error text in a reply. m_playlistEdit() and createPlaylist() treat a
// text found here as a failure even when the call itself succeeded.
std::optional<std::string> userMessage(const std::uint8_t* data, std::size_t length)
{
    // A successful edit may answer 204 with no body, which must not reach the parser.
    if (!data || length == 0) return std::nullopt;
    const ReplyDocument document(data, length);
    if (const auto* root = document.object())
        if (const auto text = Data::jsonString(Data::jsonMember(*root, "userMessage"))) return loggableText(*text);
    return std::nullopt;
}

// Puts the ids into one comma-separated text: "3" and "7" give "3,7". Nothing is encoded, so
// callers run allNumeric() first.
std::string joined(const std::vector<std::string>& ids)
{
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
    return text;
}

bool allNumeric(const std::vector<std::string>& ids)
{
    // True for an empty list as well, so callers that need at least one id test for that
    // themselves.
    return std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return isNumericId(id); });
}

// The common setup of the listener's list and the featured lists. The user id is copied into the
// reader, which runs after this function has returned.
TidalPagedList<Data::Playlist> playlistList(std::string url, std::string logName, std::string userId)
{
    TidalPagedList<Data::Playlist> list;
    list.url = std::move(url);
    list.pageSize = 25;
    list.logPrefix = "Tidal " + logName + " error: ";
    list.readItem = [userId](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Playlist> {
        return tidalPlaylistFromJson(element, userId);
    };
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading.

void TidalClient::getUserPlaylists(PlaylistListCallback callback)
{
    const std::string user = userPath();
    // An empty user path means there is no user to ask for, and the callback answers at once.
    if (user.empty()) {
        callback(false, 0, {});
        return;
    }
    const std::string userId = session()->userId;
    auto list = playlistList(m_endpoints.tidalApiBaseUrl() + user + "/playlistsAndFavoritePlaylists?countryCode=" +
                                 session()->countryCode,
                             "getUserPlaylists", userId);
    // Replaces the reader set by playlistList(), because here the playlist sits inside the
    // element's "playlist" member.
    list.readItem = [userId](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Playlist> {
        const Data::JsonValue* playlist = Data::jsonMember(element, "playlist");
        if (!Data::jsonIsObject(playlist)) return std::nullopt;
        return tidalPlaylistFromJson(*playlist, userId);
    };
    list.finish = [](std::vector<Data::Playlist>& playlists, std::int64_t total) {
        // Titles are compared character by character, so "Zebra" comes before "apple". The stable
        // sort leaves playlists with equal titles in the order they arrived.
        std::stable_sort(playlists.begin(), playlists.end(),
                         [](const Data::Playlist& a, const Data::Playlist& b) { return a.title < b.title; });
        return total;
    };
    // Bounded by its own constant, where getPlaylist() uses maxItemCount().
    tidalPagedList(*this, std::move(list), 0, kUserPlaylistsCount, std::move(callback));
}

void TidalClient::getUserPlaylistsCached(ResultCallback callback)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    getUserPlaylists([weak, callback](bool ok, std::int64_t, std::vector<Data::Playlist> playlists) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        // Without the client there is no cache to fill, and the callback is not called.
        if (!self) return;
        // A failed refresh keeps the playlists the listener had: a passing fault must not
        // empty the panel.
        if (ok)
            self->replaceCachedUserPlaylists(std::move(playlists));
        else
            self->logLine("Tidal retrieveInCacheUserPlaylists error");
        // Called after the cache has been replaced, so a receiver that reads the cache finds the
        // new playlists.
        callback(ok);
    });
}

// Fetches the playlist's record without its tracks and takes the version tag from the reply's
// headers, not its body. The track edits need that tag.
void TidalClient::getPlaylistInfo(const std::string& playlistId, PlaylistCallback callback)
{
    if (!isLoggedIn() || playlistId.empty()) {
        callback(false, nullptr);
        return;
    }
    const std::string userId = session()->userId;
    const std::string url = m_endpoints.tidalApiBaseUrl() + "/playlists/" + Util::percentEncode(playlistId) +
                            "/?countryCode=" + session()->countryCode;
    const auto http = this->http();
    const ReplyLog log = replyLog();
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    ensureAccessToken([weak, http, url, log, userId, callback](const std::string& token) {
        http->sendGet(url, token, [weak, log, userId, callback](bool ok, std::int32_t status, std::size_t length,
                                                                const std::uint8_t* data,
                                                                const Net::HttpClient::Headers& headers) {
            // The client is not used any further here, so testing for its end is enough and no
            // strong reference is taken.
            if (weak.expired()) return;
            auto playlist = readReply<std::optional<Data::Playlist>>(
                log, {"Tidal getPlaylist error: ", "Tidal getPlaylist error no json"}, ok, status, length, data,
                [&](const Data::JsonValue& root, bool&) -> std::optional<std::optional<Data::Playlist>> {
                    // Without a tag header, changeToken stays as tidalPlaylistFromJson() set it.
                    Data::Playlist read = tidalPlaylistFromJson(root, userId);
                    // A weak or unreadable tag opens the playlist all the same; its first edit
                    // then fetches a fresh one.
                    if (const auto tag = headerValue(headers)) read.changeToken = tidalETagNumber(*tag).value_or(0);
                    return read;
                },
                std::nullopt);
            // The record is a local variable of this handler and the pointer ends with the call;
            // getPlaylist() copies it for that reason.
            callback(playlist.has_value(), playlist ? &*playlist : nullptr);
        });
    });
}

// Works in two steps: the record through getPlaylistInfo(), then its tracks in pages. A failure in
// the first step answers without a record, one in the second still hands the record over.
void TidalClient::getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                              PlaylistCallback callback)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    getPlaylistInfo(playlistId, [weak, playlistId, offset, limit, callback](bool ok, const Data::Playlist* read) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok || !read) {
            callback(false, nullptr);
            return;
        }
        // A limit of 0 asks for the record alone and saves the track requests.
        if (limit == 0) {
            callback(true, read);
            return;
        }
        TidalPagedList<Data::Track> list;
        list.url = self->m_endpoints.tidalApiBaseUrl() + "/playlists/" + Util::percentEncode(playlistId) +
                   "/items?countryCode=" + self->session()->countryCode;
        list.pageSize = 50;
        list.logPrefix = "Tidal getPlaylistTracks error: ";
        list.totalRule = TidalPagedList<Data::Track>::TotalRule::FirstLowering;
        // Every element keeps its place in the playlist, readable or not, so that edits by
        // position reach the tracks the listener sees.
        list.readItem = [playlistId](const Data::JsonValue& element, std::int64_t position,
                                     bool&) -> std::optional<Data::Track> {
            const Data::JsonValue* item = Data::jsonMember(element, "item");
            if (!Data::jsonIsObject(item)) return std::nullopt;
            Data::Track track = tidalTrackFromJson(*item);
            // The position serves as the track's id within the playlist.
            // removeTracksFromPlaylist() and moveTracksInPlaylist() put these ids into the
            // address, so the element at position 7 is later addressed as "/items/7".
            track.playlistTrackId = std::to_string(position);
            track.parentPlaylistId = playlistId;
            return track;
        };
        // `read` is valid during this callback only, while the track pages arrive later. The
        // shared copy lives as long as the handler below.
        auto record = std::make_shared<Data::Playlist>(*read);
        // A negative offset starts at 0 and a negative limit means as many as maxItemCount()
        // allows. With a maximum of 1000, the limits -1 and 5000 both become 1000, and 20 stays
        // 20.
        tidalPagedList<Data::Track>(
            *self, std::move(list), static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)),
            std::min<std::int64_t>(limit < 0 ? self->maxItemCount() : limit, self->maxItemCount()),
            [record, callback](bool tracksOk, std::int64_t total, std::vector<Data::Track> tracks) {
                if (!tracksOk) {
                    // The record was read and is passed along although the tracks failed, so the
                    // receiver must not take a non-null pointer for success.
                    callback(false, record.get());
                    return;
                }
                // Limited before the cast to int: a total of 3000000000 becomes 2147483647 instead
                // of wrapping. This is the list's total, which can be larger than the number of
                // tracks loaded.
                record->trackCount = static_cast<int>(std::clamp<std::int64_t>(total, 0, INT32_MAX));
                record->streamingTracks = std::make_shared<const std::vector<Data::Track>>(std::move(tracks));
                callback(true, record.get());
            });
    });
}

void TidalClient::getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                                       PlaylistListCallback callback)
{
    // Gives null for a missing request and for one of another type; both are refused below.
    const auto* category = dynamic_cast<const TidalBrowseCategory*>(query.get());
    static const char* const paths[] = {"/genres", "/moods", "/featured", "/rising", "/channels"};
    // Seen as unsigned, a negative category becomes a very large number, so one comparison covers
    // both ends of the table. The null test has to come first.
    if (!isLoggedIn() || !category || static_cast<std::uint32_t>(category->category) >= 5 ||
        (!category->path.empty() && !isCategoryPath(category->path))) {
        callback(false, 0, {});
        return;
    }
    // The listener's mixes stand among the featured lists as one more entry.
    if (category->path == "myMix") {
        // getMyMixes() takes no offset or limit, so this entry answers with its whole list.
        getMyMixes(std::move(callback));
        return;
    }
    std::string path = paths[category->category];
    // Category 2 with the path "rising/new" gives "/featured/rising/new"; without a path the
    // category's own address is used.
    if (!category->path.empty()) path += "/" + category->path;
    tidalPagedList(*this,
                   playlistList(m_endpoints.tidalApiBaseUrl() + path + "/playlists?countryCode=" + session()->countryCode,
                                "getPlaylistsFeatured", session()->userId),
                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), limit, std::move(callback));
}

// ---------------------------------------------------------------------------------------
// Edits.

void TidalClient::m_playlistEdit(bool onApi, EditMethod method, const std::string& url, const std::string& body,
                                 std::optional<std::int64_t> versionTag, const std::string& logName,
                                 PlaylistEditCallback callback)
{
    const std::string prefix = "Tidal " + logName + " error: ";
    // The tag a failure answers with. An API edit gives back the tag it was called with, so the
    // caller still holds it, while a proxy edit gives 0.
    const auto failure = onApi ? versionTag : std::optional<std::int64_t>(0);
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // One handler for both routes. It goes through status, error text and tag in this order, and
    // each failure ends it with a single callback.
    auto reply = [weak, prefix, failure, callback](bool ok, std::int32_t status, std::size_t length,
                                                   const std::uint8_t* data, const Net::HttpClient::Headers& headers) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        // A call that went through can still carry a refusal such as 412, so the status is
        // compared as well.
        if (!ok || (status != 200 && status != 204)) {
            self->logLine(prefix + std::to_string(status));
            callback(false, failure);
            return;
        }
        // The service can explain a refusal in the body of a 200 reply, which is why the body is
        // read before the edit counts as done.
        if (const auto message = userMessage(data, length)) {
            self->logLine(prefix + *message);
            callback(false, failure);
            return;
        }
        const auto tag = headerValue(headers);
        // A reply without any tag header ends as a failure, whereas a tag that is present but
        // unreadable passes as 0 below.
        if (!tag) {
            callback(false, failure);
            return;
        }
        // The service made the change; a tag we cannot read only means the next edit asks
        // for a fresh one.
        callback(true, tidalETagNumber(*tag).value_or(0));
    };
    const Net::HttpClient::Headers form{{"Content-Type", "application/x-www-form-urlencoded"}};
    // The proxy route sends no access token and no version tag, so versionTag has no effect on it.
    if (!onApi) {
        if (method == EditMethod::Post)
            http()->post(url, body, form, std::move(reply));
        else
            http()->del(url, std::nullopt, std::move(reply));
        return;
    }
    // The tag goes along as a condition on the edit, with 0 standing in for an absent one.
    Net::HttpClient::Headers headers{{"If-None-Match", std::to_string(versionTag.value_or(0))}};
    // A delete has no body and so gets no form content type.
    if (method == EditMethod::Post) headers.insert(form.begin(), form.end());
    const auto client = http();
    // The token may arrive later, so the request's parts are copied into the handler. It is not
    // mutable, which is why `reply` is passed on as a copy and not moved.
    ensureAccessToken([weak, client, method, url, body, headers, reply](const std::string& token) {
        // If the client ended while the token was awaited, no edit is sent and no callback
        // follows.
        if (weak.expired()) return;
        if (method == EditMethod::Post)
            client->sendPost(url, body, headers, token, reply);
        else
            client->sendDelete(url, headers, token, reply);
    });
}

// Sends the edit directly when the caller knows the version tag. Otherwise it fetches the playlist
// first and calls itself again with the tag found there.
void TidalClient::addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                      std::optional<std::int64_t> versionTag, bool tagKnown,
                                      PlaylistEditCallback callback)
{
    if (!isLoggedIn() || playlistId.empty() || !allNumeric(trackIds)) {
        callback(false, versionTag);
        return;
    }
    // Both conditions are needed: a tag the caller does not vouch for through tagKnown is ignored
    // and a fresh one fetched.
    if (tagKnown && versionTag) {
        // An empty list would send "itemIds=" with nothing behind it.
        if (trackIds.empty()) {
            callback(false, versionTag);
            return;
        }
        // The ids 11 and 12 give the body "itemIds=11,12&toIndex=10000".
        m_playlistEdit(true, EditMethod::Post,
                       m_endpoints.tidalApiBaseUrl() + "/playlists/" + Util::percentEncode(playlistId) + "/items",
                       "itemIds=" + joined(trackIds) + "&toIndex=10000", versionTag, "addTracksToPlaylist",
                       std::move(callback));
        return;
    }
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    getPlaylistInfo(playlistId, [weak, playlistId, trackIds, callback](bool ok, const Data::Playlist* playlist) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok || !playlist) {
            // When the fetch fails the answer carries 0, not the tag the caller passed in.
            callback(false, 0);
            return;
        }
        self->addTracksToPlaylist(playlistId, trackIds, playlist->changeToken, true, callback);
    });
}

void TidalClient::removeTracksFromPlaylist(const std::string& playlistId,
                                           const std::vector<std::string>& playlistTrackIds,
                                           std::optional<std::int64_t> versionTag, PlaylistEditCallback callback)
{
    // These are positions from getPlaylist(), not TIDAL track ids. They go into the address
    // unencoded, hence the digits check. Removing or moving a track shifts the ones behind it, so
    // ids read before such an edit no longer fit.
    if (!isLoggedIn() || playlistId.empty() || playlistTrackIds.empty() || !allNumeric(playlistTrackIds)) {
        callback(false, versionTag);
        return;
    }
    // Removing the positions 4 and 9 addresses ".../items/4,9" in a single request, so no position
    // shifts in between.
    m_playlistEdit(true, EditMethod::Delete,
                   m_endpoints.tidalApiBaseUrl() + "/playlists/" + Util::percentEncode(playlistId) + "/items/" +
                       joined(playlistTrackIds),
                   "", versionTag, "deleteTracksFromPlaylist", std::move(callback));
}

// Moves tracks by position within the playlist. The fourth parameter has no name and no effect.
void TidalClient::moveTracksInPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                       std::int64_t destinationIndex, std::int64_t,
                                       std::optional<std::int64_t> versionTag, PlaylistEditCallback callback)
{
    if (!isLoggedIn() || playlistId.empty() || playlistTrackIds.empty() || !allNumeric(playlistTrackIds) ||
        destinationIndex < 0) {
        callback(false, versionTag);
        return;
    }
    // The address is the same as for a removal; the method Post and the "toIndex" in the body make
    // it a move.
    m_playlistEdit(true, EditMethod::Post,
                   m_endpoints.tidalApiBaseUrl() + "/playlists/" + Util::percentEncode(playlistId) + "/items/" +
                       joined(playlistTrackIds),
                   "toIndex=" + std::to_string(destinationIndex), versionTag, "reorderTracksInPlaylist",
                   std::move(callback));
}

// Changes title and description in one request through the proxy. The two flags have no names and
// are not sent.
void TidalClient::updatePlaylist(const std::string& playlistId, const std::string& name,
                                 const std::string& description, bool, bool, PlaylistEditCallback callback)
{
    if (!isLoggedIn() || playlistId.empty()) {
        callback(false, 0);
        return;
    }
    std::string body = "title=" + Util::percentEncode(name);
    // An empty description is left out, so this method cannot clear one. setPlaylistDescription()
    // sends the member even when it is empty.
    if (!description.empty()) body += "&description=" + Util::percentEncode(description);
    m_playlistEdit(false, EditMethod::Post,
                   m_endpoints.tidalProxyBaseUrl() + "/playlists/" + Util::percentEncode(playlistId), body, 0,
                   "updatePlaylist", std::move(callback));
}

void TidalClient::renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback)
{
    // With an empty description the request carries the title alone, and no description is sent.
    updatePlaylist(playlistId, name, std::string(), false, false, std::move(callback));
}

void TidalClient::setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                         PlaylistEditCallback callback)
{
    if (!isLoggedIn() || playlistId.empty()) {
        callback(false, 0);
        return;
    }
    // The title is not part of this body. Empty text gives "description=" with nothing behind it.
    m_playlistEdit(false, EditMethod::Post,
                   m_endpoints.tidalProxyBaseUrl() + "/playlists/" + Util::percentEncode(playlistId),
                   "description=" + Util::percentEncode(description), 0, "setPlaylistDescription",
                   std::move(callback));
}

// Posts to the proxy itself rather than through m_playlistEdit(), because the answer is the new
// playlist's id from the body and not a version tag.
void TidalClient::createPlaylist(const std::string& name, const std::string& description, bool, bool,
                                 NewPlaylistCallback callback)
{
    const std::string user = userPath();
    if (user.empty()) {
        callback(false, std::string());
        return;
    }
    std::string body = "title=" + Util::percentEncode(name);
    if (!description.empty()) body += "&description=" + Util::percentEncode(description);
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // The weak reference is there because the handler needs the client for its log lines; once the
    // client is gone, the callback is dropped.
    http()->post(m_endpoints.tidalProxyBaseUrl() + user + "/playlists", body,
                 Net::HttpClient::Headers{{"Content-Type", "application/x-www-form-urlencoded"}},
                 [weak, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                  const Net::HttpClient::Headers&) {
                     const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
                     if (!self) return;
                     // The status is not compared here. A refusal without an error text is caught
                     // further down, because it brings no "uuid".
                     if (!ok) {
                         self->logLine("Tidal createPlaylist error: " + std::to_string(status));
                         callback(false, std::string());
                         return;
                     }
                     if (const auto message = userMessage(data, length)) {
                         self->logLine("Tidal createPlaylist error: " + *message);
                         callback(false, std::string());
                         return;
                     }
                     std::optional<std::string> uuid;
                     if (data && length > 0) {
                         const ReplyDocument document(data, length);
                         if (const auto* root = document.object())
                             if (const auto text = Data::jsonString(Data::jsonMember(*root, "uuid")))
                                 uuid = std::string(*text);
                     }
                     // Without the id the caller could not open the new playlist, so a reply that
                     // lacks it counts as a failure and its status is logged.
                     if (!uuid) {
                         self->logLine("Tidal createPlaylist no uuid error: " + std::to_string(status));
                         callback(false, std::string());
                         return;
                     }
                     callback(true, *uuid);
                 });
}

void TidalClient::deletePlaylist(const std::string& playlistId, ResultCallback callback)
{
    if (!isLoggedIn() || playlistId.empty()) {
        callback(false);
        return;
    }
    // Goes through m_favoriteEdit(), whose answer is plain success or failure. The client it hands
    // to the lambda is not needed.
    m_favoriteEdit(false, m_endpoints.tidalProxyBaseUrl() + "/playlists/" + Util::percentEncode(playlistId), "",
                   "deletePlaylist", [callback](TidalClient&, bool ok) { callback(ok); });
}

void TidalClient::subscribePlaylist(const std::string& playlistId, ResultCallback callback)
{
    // The favorites are part of the user's address, so an empty user path ends the call before any
    // request.
    const std::string user = userPath();
    if (user.empty() || playlistId.empty()) {
        callback(false);
        return;
    }
    // Following sends the playlist's id in the form body as "uuid".
    m_favoriteEdit(true,
                   m_endpoints.tidalProxyBaseUrl() + user + "/favorites/playlists?countryCode=" + session()->countryCode,
                   "uuid=" + Util::percentEncode(playlistId), "subscribePlaylist",
                   [callback](TidalClient&, bool ok) { callback(ok); });
}

void TidalClient::unsubscribePlaylist(const std::string& playlistId, ResultCallback callback)
{
    const std::string user = userPath();
    if (user.empty() || playlistId.empty()) {
        callback(false);
        return;
    }
    // The counterpart to subscribePlaylist(): the first argument is false, and the id is part of
    // the address while the body stays empty.
    m_favoriteEdit(false,
                   m_endpoints.tidalProxyBaseUrl() + user + "/favorites/playlists/" + Util::percentEncode(playlistId),
                   "", "unsubscribePlaylist", [callback](TidalClient&, bool ok) { callback(ok); });
}

}  // namespace Corvelane::Streaming
