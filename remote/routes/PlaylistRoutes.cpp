// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistRoutes.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/SortKeys.h"
#include "platform/beast/HttpServer.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/LocalPlaylistEdits.h"
#include "remote/routes/RemoteStreamingClient.h"
#include "remote/routes/RouteFields.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <stdexcept>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

using JsonAnswer = std::function<void(std::string json)>;

// Builds one JSON array: the constructor opens it, callers add elements through writer(), and
// take() closes it. take() comes last and once, as nothing can be added to a closed array.
class ArrayWriter {
public:
    ArrayWriter() { m_writer.StartArray(); }
    Data::JsonWriter& writer() { return m_writer; }
    void text(const char* key, std::string_view value)
    {
        m_writer.Key(key);
        // The length is passed along because a string_view need not end in a null byte.
        m_writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    std::string take()
    {
        m_writer.EndArray();
        // The text is copied into the returned string, so it outlives the buffer of this object.
        return m_buffer.GetString();
    }

private:
    // Has to stay declared before the writer, which is built on it: members are initialised in the
    // order of their declaration.
    rapidjson::StringBuffer m_buffer;
    Data::JsonWriter m_writer{m_buffer};
};

// Lists the headings of the source list, not the playlists below them. The library's own group is
// always there, the iTunes group needs a recorded synchronization, and a service needs a client
// that is signed in. Null preferences only leave out the iTunes group.
void writeSourceGroups(NetworkRemoteControl& control, Data::LibraryPreferences* preferences, const JsonAnswer& answer)
{
    ArrayWriter array;
    array.writer().StartObject();
    array.text("title", Util::localizedString("SourceListMyPlaylists"));
    array.text("type", "sourceGroup");
    array.writer().EndObject();
    if (preferences && preferences->getLibraryLastiTunesSynchronization()) {
        array.writer().StartObject();
        array.text("title", Util::localizedString("PlaylistsItunes"));
        array.text("type", "sourceGroup");
        array.writer().Key("iTunesPlaylist");
        array.writer().Bool(true);
        array.writer().EndObject();
    }
    const auto& host = control.host();
    for (const auto service : Streaming::allServices) {
        const auto client = host.streamingClient ? host.streamingClient(service) : nullptr;
        if (!client || !client->isLoggedIn()) continue;
        array.writer().StartObject();
        array.text("title", Streaming::serviceDisplayName(service));
        array.text("type", "sourceGroup");
        // The service's word goes out beside its display name because listRoute reads a service
        // back from its word.
        array.text("service", Streaming::serviceWord(service));
        array.writer().EndObject();
    }
    answer(array.take());
}

// Every record, in the order of the library's search keys of their titles (each key made
// once). The records are a copy: the client's cache is never held while sorting.
std::string streamingPlaylistsJson(std::vector<Data::Playlist> playlists, const Data::LibraryDatabase* database)
{
    // The pointers lead into `playlists`, which stays unchanged until the array is written.
    // Sorting these pairs moves keys and pointers, not whole playlists.
    std::vector<std::pair<std::string, const Data::Playlist*>> keyed;
    keyed.reserve(playlists.size());
    // Without a database there is no library sort key, and the title with its ASCII letters in
    // lower case takes its place.
    for (const auto& playlist : playlists)
        keyed.emplace_back(database ? Data::librarySortKey(database, playlist.title) : Data::lowerAsciiCopy(playlist.title),
                           &playlist);
    // Only the keys are compared, as comparing whole pairs would order equal titles by address.
    // The stable sort leaves those in the order the client gave.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ArrayWriter array;
    for (const auto& [key, playlist] : keyed) playlist->toJson(array.writer());
    return array.take();
}

// Answers at once when the client is signed in and has playlists in its cache, else after a
// refresh. `answer` is taken by value because the refresh may call it after this function has
// returned.
void writeStreamingPlaylists(NetworkRemoteControl& control, Streaming::Service service,
                             std::shared_ptr<Data::LibraryDatabase> database, JsonAnswer answer)
{
    const auto client = control.host().streamingClient ? control.host().streamingClient(service) : nullptr;
    if (!client) return answer("[]");
    if (client->isLoggedIn()) {
        auto cached = client->cachedUserPlaylists();
        if (!cached.empty()) return answer(streamingPlaylistsJson(std::move(cached), database.get()));
    }
    // Fetched first; an empty list after the refresh (no playlists, a failed refresh) is an
    // empty answer rather than none.
    client->retrieveInCacheUserPlaylists(
        [owner = control.weakSelf(), client, database, answer = std::move(answer)](bool) {
            // With the remote control gone nothing is answered, and the reply slot inside `answer`
            // is let go together with this callback.
            if (!owner.lock()) return;
            // The cache is read again, since the list looked at before the refresh was empty or
            // was not read at all.
            answer(streamingPlaylistsJson(client->cachedUserPlaylists(), database.get()));
        });
}

// Without a folder id `folder` is never loaded and stands for the top level, so its children are
// the top-level playlists.
void writeLibraryPlaylists(Data::LibraryDatabase& database, std::optional<std::int64_t> folderId,
                           const JsonAnswer& answer)
{
    Data::Playlist folder(&database);
    // A folder id that names no playlist lists nothing, not the top level.
    if (folderId && !Data::Playlist::load(folder, *folderId)) return answer("[]");
    std::vector<Data::Playlist> children;
    // The task may use `folder` and `children` by reference because runSync hands back its result
    // before this function goes on.
    const bool read = database.runSync([&] { return folder.loadChildren(children); });
    // Caught in listRoute's job, which turns it into a 400, so a failed read does not pass for an
    // empty folder.
    if (!read) throw std::runtime_error("Unable to read playlists");
    ArrayWriter array;
    for (const auto& child : children) {
        // Children of other types are passed over. These are the same types that movable()
        // accepts.
        if (child.type == Data::PlaylistType::normal || child.type == Data::PlaylistType::smart ||
            child.type == Data::PlaylistType::folder)
            child.toJson(array.writer());
    }
    answer(array.take());
}

// Picks one listing in a fixed order: source groups, then a known service, then iTunes, then the
// library. With both "sourceGroups" and "service" set, the groups are listed. An unknown service
// word counts as no service.
void listRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    const auto slot = makeReplySlot(response);
    // This and `fail` each hold the slot, so a reply can still be written once the route has
    // returned.
    const JsonAnswer answer = [slot](std::string json) { slot->writeJson(200, std::move(json)); };
    const auto fail = [slot] { slot->write(400); };
    try {
        const FormFields form = FormFields::parse(request->body);
        const bool sourceGroups = readFlagField(form.get("sourceGroups"));
        const auto folderId = readSignedField(form.get("playlist_id").value_or(""));
        const bool iTunes = readFlagField(form.get("iTunesPlaylist"));
        const auto service = Streaming::serviceFromWord(form.get("service").value_or(""));
        // The iTunes/Music library exists on the Mac only: its branch always finds it closed.
        if (!sourceGroups && !service && iTunes) return answer("[]");
        withLibrary(server, [=](NetworkRemoteControl& control, auto database, auto preferences) {
            // The outer try does not cover a job that runs after the route has returned, so the
            // job needs its own.
            try {
                if (sourceGroups) return writeSourceGroups(control, preferences.get(), answer);
                if (service) return writeStreamingPlaylists(control, *service, database, answer);
                // Tested after the two listings above because they can do without an open library.
                if (!database) return fail();
                writeLibraryPlaylists(*database, folderId, answer);
            } catch (const std::exception&) {
                fail();
            }
        });
    } catch (const std::exception&) {
        fail();
    }
}

bool movable(Data::PlaylistType type)
{
    return type == Data::PlaylistType::normal || type == Data::PlaylistType::smart ||
           type == Data::PlaylistType::folder;
}

// Moves a playlist into the folder "parentId", or to the top level when none is readable. The edit
// gives true or false, and answerPlaylistEdit makes the reply from what editInOneTask returns.
void moveRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    const auto slot = makeReplySlot(response);
    try {
        const FormFields form = FormFields::parse(request->body);
        const auto idText = form.get("playlist_id");
        // An absent id becomes 0 and goes on to the lookup, while an unreadable one gives nothing
        // and is refused below.
        const auto playlistId = idText ? readSignedField(*idText) : std::optional<std::int64_t>(0);
        const auto parentId = readSignedField(form.get("parentId").value_or(""));
        if (!playlistId) return (void)slot->write(400);
        withLibrary(server, [slot, playlistId = *playlistId, parentId](NetworkRemoteControl&, auto database, auto) {
            if (!database) return (void)slot->write(400);
            answerPlaylistEdit(*slot, editInOneTask(*database, [&] {
                std::optional<Data::Playlist> parent;
                if (parentId) {
                    try {
                        // The parent is looked up before the playlist, so a parent that cannot be
                        // loaded refuses the move before anything is touched.
                        parent.emplace(database.get(), *parentId);
                    } catch (const std::exception&) {
                        return false;
                    }
                    if (parent->type != Data::PlaylistType::folder) {
                        logMessage("Remote Error: non folder parent playlist identifier " + std::to_string(*parentId) +
                                       " in movePlaylist",
                                   Util::LogError);
                        return false;
                    }
                }
                try {
                    Data::Playlist playlist(database.get(), playlistId);
                    // The special playlists (history, library views...) keep their place.
                    if (!movable(playlist.type)) return false;
                    // Into a folder: refused when the folder is the playlist itself or lies below
                    // it, which would cut the sub-tree off in a loop.
                    if (parent) return parent->moveIntoFolder({playlistId});
                    // Without a parent the playlist belongs to the top level. This path has to
                    // save the change itself, whereas the folder path leaves the whole move to
                    // moveIntoFolder.
                    playlist.parentId.reset();
                    return playlist.save();
                } catch (const std::exception&) {
                    logMessage("Remote Error in playlist identifier " + std::to_string(playlistId) + " in movePlaylist",
                               Util::LogError);
                    return false;
                }
            }));
        });
    } catch (const std::exception&) {
        slot->write(400);
    }
}

}  // namespace

// Both handlers keep a reference to the server, which therefore has to outlive its routes.
void addPlaylistRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/playlist/list$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            listRoute(server, response, request);
        },
        RemoteServer::RouteWork::Quick);
    server.addTokenRoute(
        "POST", "^/playlist/move$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            moveRoute(server, response, request);
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
