// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of the user's own playlists. None changes the client: the cached playlists follow at
// the next refresh. Every id is percent-encoded, so an id cannot add or cut parameters.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"

#include "foundation/util/Strings.h"

#include <utility>

namespace Corvelane::Streaming {

namespace {

// Builds the form body of each playlist edit and turns the verdict on the reply into the caller's
// answer. Each method starts from a copy of the session's user data and answers false at once when
// there is none. Otherwise it appends its parameters and passes the body to hraSendEdit with the
// check to apply and a step that owns the callback. The two track edits also refuse an empty list
// before anything is sent.
std::string joinedIds(const std::vector<std::string>& ids)
{
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty()) joined += ",";
        // The comma goes in outside the encoding, so it stays a bare separator: ids 12 and 34 give
        // "12,34".
        joined += Util::percentEncode(id);
    }
    return joined;
}

// The service keeps no playlist versions.
void noVersion(const HraClient::PlaylistEditCallback& callback, bool ok)
{
    // The version is empty on success and on failure alike, so only `ok` tells them apart.
    callback(ok, std::nullopt);
}

}  // namespace

// The two unnamed flags, public and collaborative, are not sent; a caller that sets them gets the
// same request.
void HraClient::createPlaylist(const std::string& name, const std::string& description, bool, bool,
                               NewPlaylistCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        // This runs on the calling thread before the method returns, so a caller must not hold a
        // lock that its callback also takes.
        callback(false, std::string());
        return;
    }
    *body += "&playlist_title=" + Util::percentEncode(name) + "&playlist_description=" +
             Util::percentEncode(description);
    hraSendEdit(*this, "createPlaylist", HraEditCheck::statusAndData, "/user/CreateUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue* data) {
                 // Stays empty unless the edit was accepted and the data holds a readable id.
                 std::optional<std::string> id;
                 if (accepted && data) {
                     const Data::JsonValue* value = Data::jsonMember(*data, "playlist_id");
                     // The id may arrive as a number or as a string: 815 and "815" both become
                     // "815".
                     if (const auto number = Data::jsonInt64(value))
                         id = std::to_string(*number);
                     else if (const auto text = Data::jsonString(value))
                         id = std::string(*text);
                 }
                 // Success means that an id was read, not just that the service agreed: an
                 // accepted reply without a usable id answers false and an empty text, so the
                 // caller never gets true without an id.
                 callback(id.has_value(), id.value_or(std::string()));
             });
}

void HraClient::deletePlaylist(const std::string& playlistId, ResultCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false);
        return;
    }
    // The status alone decides here, since the step has no use for the reply's data.
    hraSendEdit(*this, "deletePlaylist", HraEditCheck::statusOnly, "/user/DeleteUserPlaylist",
             *body + "&playlist_id=" + Util::percentEncode(playlistId),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { callback(accepted); });
}

// Title and description are both sent each time, even when empty, so a caller changing one must
// pass the current value of the other or use the single-field methods below. The two flags are
// ignored.
void HraClient::updatePlaylist(const std::string& playlistId, const std::string& name, const std::string& description,
                               bool, bool, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&playlist_title=" + Util::percentEncode(name) +
             "&playlist_description=" + Util::percentEncode(description);
    hraSendEdit(*this, "updatePlaylist", HraEditCheck::statusAndData, "/user/RenameUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

// Uses the same service path as updatePlaylist but leaves the description parameter out of the
// body altogether, which is different from sending it empty.
void HraClient::renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&playlist_title=" + Util::percentEncode(name);
    hraSendEdit(*this, "renamePlaylist", HraEditCheck::statusAndData, "/user/RenameUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

// The counterpart of renamePlaylist: same path, with the description sent and no title parameter.
void HraClient::setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                       PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&playlist_description=" +
             Util::percentEncode(description);
    hraSendEdit(*this, "updatePlaylistDescription", HraEditCheck::statusAndData, "/user/RenameUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

// The version tag and its flag are unnamed because nothing here compares versions; a stale tag
// does not stop the edit.
void HraClient::addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                    std::optional<std::int64_t>, bool, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    // An empty list would leave a bare "&id=" at the end of the body, so it counts as a failure
    // and not as an edit with nothing to do. With playlist 7 and tracks 12 and 34 the added part
    // is "&playlist_id=7&id=12,34".
    if (!body || trackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&id=" + joinedIds(trackIds);
    hraSendEdit(*this, "addTracksToPlaylist", HraEditCheck::statusOnly, "/user/AddMultipleTitleToUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

// The header names these ids playlistTrackIds; they travel in the same "id" parameter as in
// addTracksToPlaylist, and only the service path tells removal from adding.
void HraClient::removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                         std::optional<std::int64_t>, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body || trackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&id=" + joinedIds(trackIds);
    // All ids go in one request, so the caller gets a single verdict for the whole list and no
    // word on individual tracks.
    hraSendEdit(*this, "deleteTracksFromPlaylist", HraEditCheck::statusOnly, "/user/DeleteMultipleTitleFromUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

}  // namespace Corvelane::Streaming
