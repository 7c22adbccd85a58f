// Edits of the user's own playlists. None changes the client: the cached playlists follow at
// the next refresh. Every id is percent-encoded, so an id cannot add or cut parameters.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"

#include "foundation/util/Strings.h"

#include <utility>

namespace Corvelane::Streaming {

namespace {

// How an edit's reply is judged: "OK" at the start and a "data" object (the detail is the
// reply's "message"), or exactly "OK" (a fixed line).
enum class EditCheck { statusAndData, statusOnly };

// The reply of one edit: (accepted, the data object) to `done`, outside the guard.
using EditDone = std::function<void(bool accepted, const Data::JsonValue* data)>;

void sendEdit(HraClient& client, const std::string& name, EditCheck check, const std::string& path,
              std::string body, EditDone done)
{
    std::weak_ptr<HraClient> weak = std::static_pointer_cast<HraClient>(client.weakSelf.lock());
    if (weak.expired()) throw std::bad_weak_ptr();
    client.post(path, std::move(body),
                [weak, name, check, done = std::move(done)](bool ok, std::int32_t status, const Data::JsonValue* root) {
                    const auto self = weak.lock();
                    if (!self) return;
                    if (!ok) {
                        self->logLine("HRA " + name + " error: " + std::to_string(status));
                        done(false, nullptr);
                        return;
                    }
                    bool accepted = false;
                    const Data::JsonValue* data = nullptr;
                    hraGuard(self->logger(), name, status, [&] {
                        if (check == EditCheck::statusOnly) {
                            accepted = root && hraStatusIsOk(*root);
                            if (!accepted) self->logLine("HRA " + name + " error");
                            return;
                        }
                        data = root ? Data::jsonMember(*root, "data") : nullptr;
                        accepted = root && hraStatusBeginsWithOk(*root) && Data::jsonIsObject(data);
                        if (!accepted)
                            self->logLine("HRA " + name + " error: " + (root ? hraText(*root, "message") : std::string()));
                    });
                    done(accepted, accepted ? data : nullptr);
                });
}

std::string joinedIds(const std::vector<std::string>& ids)
{
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty()) joined += ",";
        joined += Util::percentEncode(id);
    }
    return joined;
}

// The service keeps no playlist versions.
void noVersion(const HraClient::PlaylistEditCallback& callback, bool ok)
{
    callback(ok, std::nullopt);
}

}  // namespace

void HraClient::createPlaylist(const std::string& name, const std::string& description, bool, bool,
                               NewPlaylistCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, std::string());
        return;
    }
    *body += "&playlist_title=" + Util::percentEncode(name) + "&playlist_description=" +
             Util::percentEncode(description);
    sendEdit(*this, "createPlaylist", EditCheck::statusAndData, "/user/CreateUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue* data) {
                 std::optional<std::string> id;
                 if (accepted && data) {
                     const Data::JsonValue* value = Data::jsonMember(*data, "playlist_id");
                     if (const auto number = Data::jsonInt64(value))
                         id = std::to_string(*number);
                     else if (const auto text = Data::jsonString(value))
                         id = std::string(*text);
                 }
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
    sendEdit(*this, "deletePlaylist", EditCheck::statusOnly, "/user/DeleteUserPlaylist",
             *body + "&playlist_id=" + Util::percentEncode(playlistId),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { callback(accepted); });
}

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
    sendEdit(*this, "updatePlaylist", EditCheck::statusAndData, "/user/RenameUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

void HraClient::renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&playlist_title=" + Util::percentEncode(name);
    sendEdit(*this, "renamePlaylist", EditCheck::statusAndData, "/user/RenameUserPlaylist", std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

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
    sendEdit(*this, "updatePlaylistDescription", EditCheck::statusAndData, "/user/RenameUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

void HraClient::addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                    std::optional<std::int64_t>, bool, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body || trackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&id=" + joinedIds(trackIds);
    sendEdit(*this, "addTracksToPlaylist", EditCheck::statusOnly, "/user/AddMultipleTitleToUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

void HraClient::removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                         std::optional<std::int64_t>, PlaylistEditCallback callback)
{
    auto body = sessionBody(false);
    if (!body || trackIds.empty()) {
        callback(false, std::nullopt);
        return;
    }
    *body += "&playlist_id=" + Util::percentEncode(playlistId) + "&id=" + joinedIds(trackIds);
    sendEdit(*this, "deleteTracksFromPlaylist", EditCheck::statusOnly, "/user/DeleteMultipleTitleFromUserPlaylist",
             std::move(*body),
             [callback = std::move(callback)](bool accepted, const Data::JsonValue*) { noVersion(callback, accepted); });
}

}  // namespace Corvelane::Streaming
