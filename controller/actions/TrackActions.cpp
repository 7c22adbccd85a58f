// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/actions/TrackActions.h"

#include "controller/app/UndoStack.h"
#include "controller/lists/PlaylistTracksUndo.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/events/EventJson.h"

#include <chrono>
#include <map>

namespace Corvelane::Controller {

using Data::PlaylistType;
using Data::Track;

namespace {

// Marks the playing track as a favourite and adds it to playlists, in the library or through a
// streaming client. showAddToPlaylistMenu builds items whose actions run later and look up the
// playing track afresh through the bridge. Library additions go through appendToLibraryPlaylist,
// which also records an undo step, while streaming additions first fetch the playlist and finish
// in callbacks. libraryPlaylistsTree reads the database into the tree form that
// libraryPlaylistItems walks.
constexpr std::size_t kMessageBytes = 249;

// The cast to seconds drops the fraction before the conversion to double, so the result is a whole
// number of seconds.
double nowSeconds()
{
    return double(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

std::optional<Track> playingEntry(PlayQueue& queue)
{
    const std::size_t index = queue.playingIndex;
    // An index at or past the end means no entry is playing, which also covers an empty queue.
    if (index >= queue.count()) return std::nullopt;
    return queue.trackAt(index);
}

void updateQueued(const std::shared_ptr<PlayQueue>& queue, const Track& track)
{
    // The cast gives null for a null queue as well as for another kind of queue, so callers
    // needn't check either.
    if (auto* local = dynamic_cast<LocalPlayQueue*>(queue.get()); local && !local->isITunesQueue())
        local->updateTrack(track, true);
}

std::string formatted(const char* key, const std::string& title)
{
    // The cut comes after the title is filled in, so the limit holds for the whole message and not
    // just for the title.
    return Remote::cutUtf8(Util::fillPlaceholders(Util::localizedString(key), {title}), kMessageBytes);
}

const char* serviceTitle(Streaming::Service service)
{
    switch (service) {
    case Streaming::Service::Qobuz:
        return "Qobuz";
    case Streaming::Service::HRA:
        return "HRA-Streaming";
    case Streaming::Service::TIDAL:
        return "TIDAL";
    }
    return "";
}

void addToLocalPlaylist(TrackActionsBridge& bridge, std::int64_t playlistId);
void addToStreamingPlaylist(TrackActionsBridge& bridge, Streaming::Service service, const std::string& playlistId);

void addToLocalPlaylist(TrackActionsBridge& bridge, std::int64_t playlistId)
{
    if (!bridge.playQueue || bridge.playQueue->isITunesQueue() || !bridge.database) return;
    // The track is the one playing when the item is chosen, which may differ from the one playing
    // when the menu was built.
    auto track = playingEntry(*bridge.playQueue);
    if (!track) return;
    const auto title = appendToLibraryPlaylist(bridge.database, bridge.undoStack, playlistId, {*track},
                                               "Add1TrackToPlaylistUndo");
    // An empty result means nothing was appended, so no message claims otherwise.
    if (title && bridge.showInfoLine) bridge.showInfoLine(formatted("PlaylistAdded1Track", *title), 4);
}

void addToStreamingPlaylist(TrackActionsBridge& bridge, Streaming::Service service, const std::string& playlistId)
{
    if (!bridge.playQueue || bridge.playQueue->isITunesQueue()) return;
    auto track = playingEntry(*bridge.playQueue);
    // Checked again here because the playing track may have changed since the menu was built, and
    // an id of one service means nothing to another.
    if (!track || track->service != service) return;
    auto client = bridge.client ? bridge.client(service) : nullptr;
    if (!client) return;
    auto showInfoLine = bridge.showInfoLine;
    // The callback holds the client weakly, so a pending request doesn't keep it alive; if it is
    // gone when the playlist arrives, nothing is added.
    std::weak_ptr<TrackActionsClient> weakClient = client;
    const std::string trackId = track->locationDevOrStreamingId;
    // The playlist is fetched first because the add request needs its current change token, and
    // the message needs its title.
    client->getPlaylist(playlistId, [weakClient, trackId, showInfoLine](bool ok, std::optional<Data::Playlist> playlist) {
        auto client = weakClient.lock();
        if (!ok || !playlist || !client) return;
        const std::string title = playlist->title;
        client->addTracksToPlaylist(playlist->streamingId, {trackId}, playlist->changeToken,
                                    [title, showInfoLine](bool added) {
                                        if (!added || !showInfoLine) return;
                                        Dispatch::runOnMain([title, showInfoLine] {
                                            showInfoLine(formatted("PlaylistAdded1Track", title), 4);
                                        });
                                    });
    });
}

}  // namespace

// Returns the playlist's title on success, and nothing when there is no database, no track, no
// such playlist, no usable id or when the append fails.
std::optional<std::string> appendToLibraryPlaylist(Data::LibraryDatabase* database, UndoStack* undoStack,
                                                   std::int64_t playlistId, const std::vector<Track>& tracks,
                                                   const char* undoKey)
{
    if (!database || tracks.empty()) return std::nullopt;
    Data::Playlist playlist(database);
    if (!Data::Playlist::load(playlist, playlistId)) return std::nullopt;
    std::vector<std::int64_t> ids;
    // Each track is a copy, so what save changes in it stays out of the caller's vector.
    for (Track track : tracks) {
        // A file or streaming track stands in a playlist through a library row of its own.
        if (!track.track_id && track.type != Data::TrackType::libraryTrack) track.save(database);
        // A track that still has no id is passed over and the others go on: of three tracks with
        // one such, two are appended.
        if (track.track_id) ids.push_back(*track.track_id);
    }
    if (ids.empty()) return std::nullopt;
    // The entries must be read before appendTracks runs, or the undo step would restore the list
    // with the new tracks already in it.
    std::vector<std::int64_t> previous;
    for (const auto& entry : playlist.trackEntries()) previous.push_back(entry.trackId);
    const std::string undoName = formatted(undoKey, playlist.title);
    if (!playlist.appendTracks(ids)) return std::nullopt;
    // Only a change that happened gets an undo entry.
    if (undoStack)
        undoStack->push(undoName, [undoStack, back = PlaylistTracksSnapshot(database, *playlist.playlistId, previous)] {
            restorePlaylistTracks(back, undoStack);
        });
    return playlist.title;
}

// Walks the tree recursively and keeps its order. A folder is offered only if something under it
// is: one that holds just the left-out playlist disappears, and so does a parent holding only that
// folder.
std::vector<MenuItem> libraryPlaylistItems(const std::vector<PlaylistTreeNode>& nodes,
                                           const std::optional<std::int64_t>& leftOut,
                                           const std::function<void(std::int64_t)>& add)
{
    std::vector<MenuItem> items;
    for (const auto& child : nodes) {
        if (leftOut && *leftOut == child.playlistId) continue;
        if (child.kind == PlaylistType::folder) {
            MenuItem folder(child.title, nullptr);
            folder.children = libraryPlaylistItems(child.children, leftOut, add);
            if (!folder.children.empty()) items.push_back(std::move(folder));
        } else if (child.kind == PlaylistType::normal) {
            // Rule-based playlists choose their own tracks: only plain ones take more.
            const std::int64_t id = child.playlistId;
            // The action takes copies of the id and of add, because child refers into the caller's
            // nodes and the item may be chosen after they are gone.
            items.emplace_back(child.title, [add, id] { add(id); });
        }
    }
    return items;
}

// Switches the playing track's mark by one of two routes. A streaming track goes to its service's
// client, and the queue and button follow once the answer is in; any other track needs a library
// row and is changed at once.
void toggleFavorite(TrackActionsBridge& bridge)
{
    auto queue = bridge.playQueue;
    if (!queue || queue->isITunesQueue()) return;
    auto playing = queue->playingTrack();
    if (!playing) {
        bridge.favoriteButton = 0;
        return;
    }
    Track track = *playing;
    if (track.service && !track.locationDevOrStreamingId.empty()) {
        auto client = bridge.client ? bridge.client(*track.service) : nullptr;
        if (!client) {
            bridge.favoriteButton = 0;
            return;
        }
        // The direction comes from what the client holds as favourite, not from the date in the
        // queue's record.
        const bool add = !client->isFavoriteTrack(track.locationDevOrStreamingId);
        if (add) track.favoritedDate = nowSeconds();
        else track.favoritedDate.reset();
        TrackActionsBridge* target = &bridge;
        auto answer = [target, queue, track, add](bool ok) {
            Dispatch::runOnMain([target, queue, track, add, ok] {
                if (!ok) {
                    // A refused change puts the button back to the state before it: 0 after a
                    // failed add, 1 after a failed removal. The queue's record is left as it was.
                    target->favoriteButton = add ? 0 : 1;
                    return;
                }
                updateQueued(queue, track);
                target->favoriteButton = add ? 1 : 0;
                target->favoriteChanged(track.service, add);
            });
        };
        if (add) client->addFavoriteTrack(track.locationDevOrStreamingId, answer);
        else client->removeFavoriteTrack(track.locationDevOrStreamingId, answer);
        // Ends here even if the track also has a library id, so the library route below doesn't
        // mark it a second time.
        return;
    }
    // Without a library row there is nowhere to store the mark.
    if (!track.track_id) {
        bridge.favoriteButton = 0;
        return;
    }
    if (track.type != Data::TrackType::libraryTrack) {
        // A record that only points at a library row is marked through that row, so the
        // button never shows a state nothing stored.
        try {
            track = Track::loadById(bridge.database, *track.track_id, true);
        } catch (const std::exception&) {
            // If the row can't be loaded, the button and the queue keep their present state.
            return;
        }
    }
    // For a track with a date, old is true: the mark is removed, the button becomes 0 and
    // favoriteChanged gets false, with no service to show that it was a library change.
    const bool old = track.favoritedDate.has_value();
    track.setFavorite(!old);
    updateQueued(queue, track);
    bridge.favoriteButton = old ? 0 : 1;
    bridge.favoriteChanged(std::nullopt, !old);
}

std::vector<MenuItem>& showAddToPlaylistMenu(TrackActionsBridge& bridge)
{
    // Cleared before the checks, so each early return below hands back an empty menu instead of
    // the items of an earlier call.
    bridge.menuItems.clear();
    // Runs before the tree and the selected playlist are looked at, so that whatever it changes in
    // the bridge is used for this menu.
    if (bridge.readPlaylistsPanel) bridge.readPlaylistsPanel(bridge);
    if (!bridge.playlistsTree || !bridge.playQueue || bridge.playQueue->isITunesQueue()) return bridge.menuItems;
    auto track = playingEntry(*bridge.playQueue);
    if (!track) return bridge.menuItems;
    bridge.menuItems.emplace_back(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
    const auto& tree = *bridge.playlistsTree;
    for (const auto& node : tree) {
        // A source group without a service is the library's own. Its playlists go straight into
        // the menu, while those of a service are put in a submenu.
        if (node.kind == PlaylistType::sourceGroup && !node.service) {
            std::optional<std::int64_t> selected;
            // Only a selected library playlist is left out; the playlistId of a streaming one must
            // not be compared with library ids.
            if (bridge.selectedPlaylist && !bridge.selectedPlaylist->service)
                selected = bridge.selectedPlaylist->playlistId;
            TrackActionsBridge* target = &bridge;
            auto add = [target](std::int64_t id) { addToLocalPlaylist(*target, id); };
            for (auto& item : libraryPlaylistItems(node.children, selected, add))
                bridge.menuItems.push_back(std::move(item));
            break;
        }
    }
    if (track->service) {
        for (const auto& node : tree) {
            // Only the group of the playing track's own service is offered, since
            // addToStreamingPlaylist turns down a track from another.
            if (node.kind != PlaylistType::sourceGroup || node.service != track->service) continue;
            MenuItem group(serviceTitle(*track->service), nullptr);
            TrackActionsBridge* target = &bridge;
            const Streaming::Service service = *track->service;
            for (const auto& child : node.children) {
                if (child.kind != PlaylistType::streamingNormal) continue;
                std::string id = child.streamingId;
                group.children.emplace_back(child.title,
                                            [target, service, id] { addToStreamingPlaylist(*target, service, id); });
            }
            if (!group.children.empty()) bridge.menuItems.push_back(std::move(group));
            break;
        }
    }
    return bridge.menuItems;
}

// Reads the playlists as flat rows, then links them by parent id into one library group. Rows
// arrive sorted by title and are attached in that order, so siblings stay sorted at every level.
std::vector<PlaylistTreeNode> libraryPlaylistsTree(Data::LibraryDatabase& database)
{
    struct Row {
        std::int64_t id;
        std::optional<std::int64_t> parent;
        PlaylistTreeNode node;
    };
    std::vector<Row> rows = database.runSync([&] {
        std::vector<Row> result;
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT playlist_id, parent_id, title, type FROM playlists WHERE type IN (0, 1, 2) ORDER BY title, "
            "playlist_id");
        // A statement that can't be prepared gives no rows, and the caller gets a library group
        // without children.
        if (!statement) return result;
        while (statement->stepResult() == Platform::SqliteCode::Row) {
            Row row;
            row.id = statement->columnInt64(0);
            row.parent = statement->columnOptionalInt64(1);
            row.node.playlistId = row.id;
            row.node.title = statement->columnText(2);
            // The stored number is cast directly, so the values of PlaylistType must stay equal to
            // the types kept in the database.
            row.node.kind = static_cast<PlaylistType>(statement->columnInt64(3));
            result.push_back(std::move(row));
        }
        return result;
    });
    // The index is complete before any row is linked, because by title a child can come ahead of
    // its parent.
    std::map<std::int64_t, std::size_t> byId;
    for (std::size_t i = 0; i < rows.size(); ++i) byId[rows[i].id] = i;
    // Children first, deepest last: attach each row to its parent, bottom-up by depth.
    std::map<std::int64_t, std::vector<std::size_t>> childrenOf;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto parent = rows[i].parent;
        // A row whose parent is absent or is itself becomes a root, so it still shows. With rows 1
        // (parent 2), 2 (no parent) and 3 (parent 9, absent), row 1 goes under 2, and 2 and 3 are
        // roots.
        if (parent && byId.count(*parent) && *parent != rows[i].id) childrenOf[*parent].push_back(i);
        else roots.push_back(i);
    }
    // Roots have depth 0; a row at depth 64 is still built, but without its children.
    std::function<PlaylistTreeNode(std::size_t, int)> build = [&](std::size_t i, int depth) {
        PlaylistTreeNode node = rows[i].node;
        // A damaged library may hold a loop of folders: stop well before it matters.
        if (depth < 64)
            for (std::size_t child : childrenOf[rows[i].id]) node.children.push_back(build(child, depth + 1));
        return node;
    };
    PlaylistTreeNode library;
    // The service is left unset, which is how showAddToPlaylistMenu recognises the library's
    // group.
    library.kind = PlaylistType::sourceGroup;
    library.title = "Library";
    for (std::size_t root : roots) library.children.push_back(build(root, 0));
    return {library};
}

}  // namespace Corvelane::Controller
