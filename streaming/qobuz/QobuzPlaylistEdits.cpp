// SPDX-License-Identifier: GPL-3.0-or-later
// The calls that change the user's playlists: create, delete, update, rename, describe,
// subscribe, reorder, and the edits of a playlist's tracks. Each is one GET carrying the change
// in its query; the service's reply body, whatever its status, says whether it was taken.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"

#include "foundation/records/JsonAccess.h"
#include "streaming/net/HttpClient.h"

#include <string_view>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

// The reply's "id" as text; empty when it is neither an integer nor a string.
std::string replyId(const JsonValue& root)
{
    // A missing id and an unreadable one both come out as an empty string, so callers have one
    // case to test for.
    return qobuzIdText(jsonMember(root, "id")).value_or(std::string());
}

// The comparison is exact and needs a string: a reply with no status, or with "Success" in another
// case, counts as refused.
bool statusIsSuccess(const JsonValue& root)
{
    const auto status = Data::jsonString(jsonMember(root, "status"));
    return status && *status == "success";
}

// For replies judged by their status alone. A taken edit gives an empty string and a refused one
// gives nullopt, so callers must look at has_value() and not at the text.
QobuzClient::EditCheck statusCheck()
{
    return [](const JsonValue& root) -> std::optional<std::string> {
        if (statusIsSuccess(root)) return std::string();
        return std::nullopt;
    };
}

// The reply names the playlist that was asked for, byte for byte.
QobuzClient::EditCheck idCheck(const std::string& playlistId, bool errorRefuses = false)
{
    // Both values are captured by copy, since the check runs when the reply arrives and the
    // caller's string may be gone by then.
    return [playlistId, errorRefuses](const JsonValue& root) -> std::optional<std::string> {
        // Looked at before the id, so with errorRefuses set a reply that names the right playlist
        // is still refused when it has an "error" member too.
        if (errorRefuses && jsonMember(root, "error")) return std::nullopt;
        const std::string id = replyId(root);
        // The test for empty keeps a reply without an id from matching an empty playlistId.
        if (!id.empty() && id == playlistId) return id;
        return std::nullopt;
    };
}

// The texts of the sheet-like edits (create, update, rename, describe).
QobuzClient::EditTexts sheetTexts(const std::string& prefix)
{
    // The last text is left empty, so m_sendEdit adds no line of its own when the check refuses
    // the reply.
    return {prefix + " error: ", prefix + " json error", {}};
}

// The texts of the list edits (subscriptions, order, tracks).
QobuzClient::EditTexts listTexts(const std::string& prefix)
{
    // Callers pass a prefix that already ends in "error". The bare prefix then serves twice, for a
    // body that can't be read and for a refusal.
    return {prefix + ": ", prefix, prefix};
}

// The ids of a list edit, each a query value, joined by commas.
std::string joined(const std::vector<std::string>& ids)
{
    std::string text;
    // The comma is added outside queryValue and is sent as it stands: "12" and "34" give "12,34".
    // An empty list gives an empty text, which is why the callers turn empty lists away first.
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + QobuzClient::queryValue(ids[i]);
    return text;
}

const char* flag(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

// The path shared by the edits: get an access token, send the GET, let `check` judge the body,
// then hand the verdict to `done`. `done` gets false when no token can be had. The url must be
// complete and its values already encoded, as nothing is added to it here.
void QobuzClient::m_sendEdit(const std::string& url, const EditTexts& texts, EditCheck check,
                             std::function<void(bool ok, const std::string& value)> done)
{
    // Copied into the token callback, so sending the request needs nothing from this object, which
    // may be gone when the token comes.
    const auto http = m_http();
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    ensureAccessToken(
        [http, url, weak, texts, check, done](const std::string& token) {
            http->sendGet(url, token, [weak, texts, check, done](bool ok, std::int32_t status, std::size_t length,
                                                                 const std::uint8_t* data,
                                                                 const Net::HttpClient::Headers&) {
                // The lock keeps the client alive to the end of this callback, which the log
                // lambda relies on as it uses `self` by reference. If the client is already gone,
                // `done` is not called at all.
                const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
                if (!self) return;
                const QobuzClient::LogLine log = [&](const std::string& line) { self->logLine(line); };
                const QobuzCallTexts callTexts{texts.error, texts.jsonError};
                // The outer optional belongs to the reading of the reply, the inner one is the
                // check's verdict. Returning `verdict` fills the outer one even when the verdict
                // itself is nullopt, so a refusal passes through as a reply that was read.
                auto value = qobuzReadReply<std::optional<std::string>>(
                    log, callTexts, ok, status, length, data,
                    [&](const JsonValue& root) -> std::optional<std::optional<std::string>> {
                        auto verdict = check(root);
                        if (!verdict && !texts.refused.empty()) log(texts.refused);
                        return verdict;
                    },
                    std::nullopt);
                // Here the verdict becomes the pair that `done` expects. True with an empty string
                // is a normal success: statusCheck gives no id.
                qobuzDeliver(log, callTexts, status, [&] { done(value.has_value(), value.value_or(std::string())); });
            });
        },
        [done] { done(false, std::string()); });
}

// Unlike the other edits, this one passes on the text that its check returned, because the caller
// can learn the new playlist's id in no other way.
void QobuzClient::createPlaylist(const std::string& name, const std::string& description, bool isPublic,
                                 bool collaborative, NewPlaylistCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, std::string());
        return;
    }
    // The name opens the query and both flags are always sent. A public, non-collaborative "Jazz"
    // ends in "?name=Jazz&is_public=1&is_collaborative=0".
    std::string url = m_endpoints.apiBase + "/playlist/create?name=" + queryValue(name) + "&is_public=" +
                      flag(isPublic) + "&is_collaborative=" + flag(collaborative);
    if (!description.empty()) url += "&description=" + queryValue(description);
    // There is no known id to compare with yet, so any id that isn't empty proves the creation.
    const auto anyId = [](const JsonValue& root) -> std::optional<std::string> {
        std::string id = replyId(root);
        if (id.empty()) return std::nullopt;
        return id;
    };
    m_sendEdit(url, sheetTexts("Qobuz createPlaylist"), anyId,
               [callback](bool ok, const std::string& id) { callback(ok, id); });
}

void QobuzClient::deletePlaylist(const std::string& playlistId, ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    const std::string url = m_endpoints.apiBase + "/playlist/delete?playlist_id=" + queryValue(playlistId);
    // One line serves for an unreadable body and for a refusal; the text with the colon is the
    // separate error text.
    const std::string line = "Qobuz deletePlaylist error";
    m_sendEdit(url, {"Qobuz deletePlaylist error: ", line, line}, statusCheck(),
               [callback](bool ok, const std::string&) { callback(ok); });
}

// The common end of update, rename and describe. `changes` is appended right after the playlist
// id, so it must start with "&" and hold encoded values. The callback's second argument is nullopt
// on both paths.
void QobuzClient::m_sendUpdate(const std::string& playlistId, const std::string& changes, const std::string& prefix,
                               PlaylistEditCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, std::nullopt);
        return;
    }
    m_sendEdit(m_endpoints.apiBase + "/playlist/update?playlist_id=" + queryValue(playlistId) + changes,
               sheetTexts(prefix), idCheck(playlistId),
               [callback](bool ok, const std::string&) { callback(ok, std::nullopt); });
}

void QobuzClient::updatePlaylist(const std::string& playlistId, const std::string& name,
                                 const std::string& description, bool isPublic, bool collaborative,
                                 PlaylistEditCallback callback)
{
    std::string changes = "&name=" + queryValue(name);
    // An empty description is left out here, while setPlaylistDescription sends it. Use that
    // method to clear the text.
    if (!description.empty()) changes += "&description=" + queryValue(description);
    // Appended in separate steps because flag returns a plain char pointer, and two of those can't
    // be joined with "+".
    changes += "&is_public=";
    changes += flag(isPublic);
    changes += "&is_collaborative=";
    changes += flag(collaborative);
    m_sendUpdate(playlistId, changes, "Qobuz updatePlaylist", std::move(callback));
}

void QobuzClient::renamePlaylist(const std::string& playlistId, const std::string& name,
                                 PlaylistEditCallback callback)
{
    m_sendUpdate(playlistId, "&name=" + queryValue(name), "Qobuz renamePlaylist", std::move(callback));
}

void QobuzClient::setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                         PlaylistEditCallback callback)
{
    // An empty description is sent too: it clears the one the playlist had.
    m_sendUpdate(playlistId, "&description=" + queryValue(description), "Qobuz updatePlaylistDescription",
                 std::move(callback));
}

void QobuzClient::subscribePlaylist(const std::string& playlistId, ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    m_sendEdit(m_endpoints.apiBase + "/playlist/subscribe?playlist_id=" + queryValue(playlistId),
               listTexts("Qobuz subscribePlaylist error"), statusCheck(),
               [callback](bool ok, const std::string&) { callback(ok); });
}

void QobuzClient::unsubscribePlaylist(const std::string& playlistId, ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    m_sendEdit(m_endpoints.apiBase + "/playlist/unsubscribe?playlist_id=" + queryValue(playlistId),
               listTexts("Qobuz unsubscribePlaylist error"), statusCheck(),
               [callback](bool ok, const std::string&) { callback(ok); });
}

// The ids are sent in the order given. An empty list is answered with false and no request goes
// out.
void QobuzClient::reorderUserPlaylists(const std::vector<std::string>& playlistIds, ResultCallback callback)
{
    if (!isLoggedIn() || playlistIds.empty()) {
        callback(false);
        return;
    }
    m_sendEdit(m_endpoints.apiBase + "/playlist/updatePlaylistsPosition?playlist_ids=" + joined(playlistIds),
               listTexts("Qobuz reorderPlaylists error"), statusCheck(),
               [callback](bool ok, const std::string&) { callback(ok); });
}

void QobuzClient::addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                      std::optional<std::int64_t>, bool, PlaylistEditCallback callback)
{
    if (!isLoggedIn() || trackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    // Adding is proved by the playlist's id in the reply, not by a status. Playlist 7 with tracks
    // 11 and 12 gives "?playlist_id=7&track_ids=11,12".
    m_sendEdit(m_endpoints.apiBase + "/playlist/addTracks?playlist_id=" + queryValue(playlistId) +
                   "&track_ids=" + joined(trackIds),
               listTexts("Qobuz addTracksToPlaylist error"), idCheck(playlistId),
               [callback](bool ok, const std::string&) { callback(ok, std::nullopt); });
}

// These are ids of playlist entries, which qobuzTrackFromJson keeps in playlistTrackId. The track
// ids that addTracksToPlaylist takes are a different kind of number.
void QobuzClient::removeTracksFromPlaylist(const std::string& playlistId,
                                           const std::vector<std::string>& playlistTrackIds,
                                           std::optional<std::int64_t>, PlaylistEditCallback callback)
{
    if (!isLoggedIn() || playlistTrackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    m_sendEdit(m_endpoints.apiBase + "/playlist/deleteTracks?playlist_id=" + queryValue(playlistId) +
                   "&playlist_track_ids=" + joined(playlistTrackIds),
               listTexts("Qobuz deleteTracksFromPlaylist error"), statusCheck(),
               [callback](bool ok, const std::string&) { callback(ok, std::nullopt); });
}

void QobuzClient::moveTracksInPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                       std::int64_t destinationIndex, std::int64_t movedAbove,
                                       std::optional<std::int64_t>, PlaylistEditCallback callback)
{
    // A row before the first one names no place in the list.
    if (!isLoggedIn() || playlistTrackIds.empty() || destinationIndex < 0 || movedAbove < 0) {
        callback(false, std::nullopt);
        return;
    }
    // The service counts from 1 and before the moved rows were taken out.
    const std::uint64_t insertBefore =
        static_cast<std::uint64_t>(destinationIndex) + static_cast<std::uint64_t>(movedAbove) + 1;
    // In A B C D E, moving A and B to sit before E means destinationIndex 2 (among C D E) and
    // movedAbove 2, so insert_before is 2 + 2 + 1 = 5, the place of E counted from 1. The sum is
    // unsigned because two large int64 values plus one still fit there.
    m_sendEdit(m_endpoints.apiBase + "/playlist/updateTracksPosition?playlist_id=" + queryValue(playlistId) +
                   "&playlist_track_ids=" + joined(playlistTrackIds) + "&insert_before=" + std::to_string(insertBefore),
               listTexts("Qobuz moveTracksInPlaylist error"), idCheck(playlistId, true),
               [callback](bool ok, const std::string&) { callback(ok, std::nullopt); });
}

}  // namespace Corvelane::Streaming
