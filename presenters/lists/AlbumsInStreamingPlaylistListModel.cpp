// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsInStreamingPlaylistListModel.h"

#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksDocument.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace Corvelane::Controller {

using Data::Track;

namespace {

// Names are joined in cache order, so artists "A" and "B" give "A, B". An album without an artist
// cache gives an empty text, which buildTiles takes as the sign that a subtitle may still be
// worked out from the tracks.
std::string joinedArtists(const Data::Album& album)
{
    std::string text;
    if (!album.artistsCache) return text;
    for (const auto& artist : *album.artistsCache) text += (text.empty() ? "" : ", ") + artist.name;
    return text;
}

// Falls through the sizes until one is set: large when more than 300 pixels are wanted, then
// small, then thumbnail, then large again for an album that has nothing else. The result is empty
// when the album has no picture at all.
std::string imageOf(const Data::Album& album, int pixels)
{
    // The service's sizes: the large picture for anything above a thumbnail.
    if (pixels > 300 && !album.strmLargeImage.empty()) return album.strmLargeImage;
    if (!album.strmSmallImage.empty()) return album.strmSmallImage;
    if (!album.strmThumbnail.empty()) return album.strmThumbnail;
    return album.strmLargeImage;
}

// The test shared by canPaste and paste, so what enables the command is also what gets added: a
// streaming track of the given service that carries an id to send.
bool qualifies(const Track& track, std::optional<Streaming::Service> service)
{
    return track.type == Data::TrackType::streamingTrack && track.service == service
        && !track.locationDevOrStreamingId.empty();
}

}  // namespace

AlbumsInStreamingPlaylistListModel::AlbumsInStreamingPlaylistListModel(AppController* appController,
                                                                       ListModelMode mode, Streaming::Service service,
                                                                       std::string playlistId,
                                                                       StreamingClientLookup clients,
                                                                       QueueLookup queue, InfoLine infoLine)
    : VignettesListModel(appController, mode),
      playlist(service, std::move(playlistId)),
      m_clients(std::move(clients)),
      m_queue(std::move(queue)),
      m_infoLine(std::move(infoLine))
{
    // Must come before the m_client() call below, which reads the member and gives null while it
    // is unset. The parameter hides the member, hence this->.
    this->service = service;
    if (auto client = m_client()) {
        // A ratio of zero or less counts as unknown and gives square tiles.
        double ratio = client->playlistImageAspectRatio();
        imageAspectRatio = ratio > 0.0 ? ratio : 1.0;
    }
}

// Looked up anew on each call instead of being kept, so the result can change between calls. Null
// when there is no lookup or no service; callers check before use.
std::shared_ptr<StreamingPlaylistClient> AlbumsInStreamingPlaylistListModel::m_client() const
{
    if (!m_clients || !service) return nullptr;
    return m_clients(*service);
}

// Only the first descriptor counts, as it decides the main order. Of the keys setSortCriteria
// hands out, 0, 1, 2, 4 and 5 show letters; 11 and above do not.
bool AlbumsInStreamingPlaylistListModel::showsIndexLetters() const
{
    if (sortDescriptors.empty()) return false;
    int key = sortDescriptors.front().key;
    return (key >= 0 && key <= 9) || key == 14 || key == 32;
}

// A criterion is a position in the key table, not a key: 4 gives key 1. From position 8 on the
// tables differ, so 8 means key 17 for TIDAL but key 22 elsewhere. Positions outside the table are
// dropped, and an empty list clears the sort and still reloads.
void AlbumsInStreamingPlaylistListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    const bool tidal = service == Streaming::Service::TIDAL;
    std::vector<int> keys{0, 2, 5, 4, 1, 11, 12, 15};
    if (tidal) keys.insert(keys.end(), {17, 22, 23, 25});
    else keys.insert(keys.end(), {22, 23, 25});
    sortDescriptors.clear();
    for (const auto& criterion : criteria) {
        if (criterion.criterion < 0 || criterion.criterion >= static_cast<std::int64_t>(keys.size())) continue;
        sortDescriptors.push_back(Data::TrackSortDescriptor{keys[static_cast<std::size_t>(criterion.criterion)],
                                                            criterion.ascending});
    }
    // During a load only the flag is set, so that no second load is started from here on top of
    // the running one.
    if (busy) reloadPending = true;
    else reload(false);
}

// Puts key 3 in front of the first key 1, with the same direction, unless a key 3 already comes
// earlier: 5, 1 becomes 5, 3, 1, while 3, 1 stays as it is. It works on a copy, so sortDescriptors
// keeps what the user chose and showsIndexLetters still judges that.
std::vector<Data::TrackSortDescriptor> AlbumsInStreamingPlaylistListModel::fetchOrder(
    std::vector<Data::TrackSortDescriptor> descriptors)
{
    for (auto it = descriptors.begin(); it != descriptors.end(); ++it) {
        if (it->key == 3) break;
        if (it->key == 1) {
            // The insertion invalidates the iterator, so the loop has to end right after it.
            descriptors.insert(it, Data::TrackSortDescriptor{3, it->ascending});
            break;
        }
    }
    return descriptors;
}

// Makes one tile per album, placed where the album's first track stands in the given order;
// sorting the tracks therefore sorts the tiles. Tracks without an album or album id get no tile.
// It uses no model state, so fetchItems can run it inside the client's answer.
std::vector<VignetteItem> AlbumsInStreamingPlaylistListModel::buildTiles(const std::vector<Track>& tracks,
                                                                         std::optional<Streaming::Service> service,
                                                                         const std::set<std::string>& favoriteAlbums,
                                                                         int imagePixels)
{
    std::vector<VignetteItem> tiles;
    std::map<std::string, std::size_t> tileOfAlbum;
    // Per album: artist text -> (count, first track).
    std::map<std::string, std::map<std::string, std::pair<std::size_t, std::size_t>>> artistCounts;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        Track track = tracks[i];
        auto album = track.album();
        if (!album || album->parentDeviceOrStreamingId.empty()) continue;
        const std::string& albumId = album->parentDeviceOrStreamingId;
        // Counting has to come before the check for an existing tile below: each track of the
        // album takes part in the majority, not just the one that creates the tile.
        if (service == Streaming::Service::TIDAL) {
            if (auto artists = track.artistsText()) {
                auto& entry = artistCounts[albumId][*artists];
                if (entry.first++ == 0) entry.second = i;
            }
        }
        // Later tracks of the same album add nothing more, so the quality marks on the tile come
        // from its first track in the sorted order.
        if (tileOfAlbum.count(albumId)) continue;
        VignetteItem tile;
        tile.service = service;
        tile.objectSource = Data::ObjectSource::streamingTemp;
        tile.streamingId = albumId;
        tile.title = album->title;
        tile.subtitle = joinedArtists(*album);
        tile.imageUri = imageOf(*album, imagePixels);
        tile.canFavorite = true;
        tile.favorite = favoriteAlbums.count(albumId) > 0;
        tile.mqa = track.mqa;
        tile.hiRes = track.hiRes;
        tile.playable = true;
        // Noted before the push, while the size still equals the index the new tile will get.
        tileOfAlbum[albumId] = tiles.size();
        tiles.push_back(std::move(tile));
    }
    // Only TIDAL tracks were counted, so this does nothing for other services. It fills subtitles
    // that joinedArtists left empty and leaves the rest alone.
    for (const auto& [albumId, counts] : artistCounts) {
        auto found = tileOfAlbum.find(albumId);
        if (found == tileOfAlbum.end() || !tiles[found->second].subtitle.empty()) continue;
        // Counts only tracks that have an artist text. With 4 such tracks the limit below is 3, so
        // all 4 must agree; with 5 it is also 3, so 4 are enough. A single track gives a limit of
        // 0 and decides alone.
        std::size_t total = 0;
        const std::pair<const std::string, std::pair<std::size_t, std::size_t>>* best = nullptr;
        for (const auto& entry : counts) {
            total += entry.second.first;
            // The map runs in text order, so on equal counts the first text stays.
            if (!best || entry.second.first > best->second.first) best = &entry;
        }
        // A clear majority only: more than three quarters of the album's tracks.
        if (best && best->second.first > (3 * total) / 4) tiles[found->second].subtitle = best->first;
    }
    return tiles;
}

// Runs in three steps: the settings are copied here, the client's answer sorts the tracks and
// builds the tiles from those copies, and a block on the main thread puts the result into the
// model. If the model is gone by then, done is not called.
void AlbumsInStreamingPlaylistListModel::fetchItems(std::function<void(bool)> done)
{
    auto client = m_client();
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (!client) {
        fetchInProgress = false;
        Dispatch::runOnMain([weak, done] {
            if (weak.lock()) done(false);
        });
        return;
    }
    pageSize = client->defaultPageSize(false);
    // At least 400 pixels, so imageOf picks the large picture whenever there is one. An item size
    // of 160 at scale 2 gives 320 and is raised to 400; 250 at scale 2 gives 500.
    const int pixels = static_cast<int>(std::max(400.0, itemSize * backingScaleFactor));
    const auto ownService = service;
    auto order = fetchOrder(sortDescriptors);
    // Asks for everything in one request from position 0, since albums can only be grouped and
    // sorted once their tracks are all known.
    client->getPlaylist(
        playlist.streamingId, 0, client->maxItemCount(),
        [weak, client, done, pixels, ownService,
         order = std::move(order)](bool ok, std::shared_ptr<const StreamingPlaylistContent> content) {
            auto self = weak.lock();
            if (!self) return;
            auto& model = static_cast<AlbumsInStreamingPlaylistListModel&>(*self);
            if (!ok || !content) {
                Dispatch::runOnMain([weak, done] {
                    if (weak.lock()) done(false);
                });
                model.fetchInProgress = false;
                return;
            }
            // The service gives its own order; the tiles follow the user's, sorted here since
            // the playlist's tracks are in no table.
            Data::Playlist record = content->playlist;
            // Filled in on the copy, because the content is shared and const.
            if (!record.service) record.service = ownService;
            record.streamingTracks = std::make_shared<const std::vector<Track>>(content->tracks);
            std::vector<Track> sorted;
            // If sorting fails, the tiles follow the service's order instead of staying empty.
            if (!record.tracks(false, std::nullopt, order, sorted)) sorted = content->tracks;
            auto tiles = buildTiles(sorted, ownService, client->favoriteAlbumIds(), pixels);
            // The lambda is mutable so that the tiles can be moved into the model; in a const one
            // the move would turn into a copy.
            Dispatch::runOnMain([weak, done, content, tiles = std::move(tiles)]() mutable {
                auto alive = weak.lock();
                if (!alive) return;
                auto& m = static_cast<AlbumsInStreamingPlaylistListModel&>(*alive);
                // Playlist, tracks and tiles are replaced in one main thread step. fetchItemTracks
                // looks up a tile's album id in m_tracks, and edits send the playlist's change
                // token, so these must come from the same answer.
                m.playlist = content->playlist;
                // Kept in the service's order, not the tiles' order; fetchItemTracks sorts each
                // album for itself.
                m.m_tracks = std::make_shared<const std::vector<Track>>(content->tracks);
                m.items = std::move(tiles);
                m.totalItems = static_cast<std::int64_t>(m.items.size());
                // A negative count from the service becomes 0, which also leaves tracks and
                // duration out of the info line.
                m.totalTracks = std::max<std::int64_t>(content->playlist.trackCount, 0);
                m.totalDuration = content->playlist.totalDuration;
                std::string info = Util::infoLineAlbums(static_cast<std::int64_t>(m.totalItems));
                if (m.totalTracks != 0)
                    info += " - " + Util::infoLineTracks(static_cast<std::int64_t>(m.totalTracks)) + " - "
                        + Util::formatDuration(static_cast<std::int64_t>(m.totalDuration));
                m.infoTextCallback(info);
                done(true);
            });
            model.fetchInProgress = false;
        });
}

// Answers before it returns, and playFrom relies on that. An index past the last tile gives an
// empty list.
void AlbumsInStreamingPlaylistListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    std::vector<Track> result;
    if (index < items.size()) {
        const std::string& albumId = items[index].streamingId;
        for (const auto& entry : *m_tracks) {
            Track track = entry;
            auto album = track.album();
            if (album && album->parentDeviceOrStreamingId == albumId) result.push_back(std::move(track));
        }
        // Album order: disc, track number, title, then path, so disc 1 track 9 comes before disc 2
        // track 1. Missing numbers count as 0 and come first. The sort is stable, so entries with
        // equal keys, such as a track added twice, keep their playlist order.
        std::stable_sort(result.begin(), result.end(), [](const Track& a, const Track& b) {
            auto key = [](const Track& t) {
                return std::make_tuple(t.discNumber.value_or(0), t.trackNumber.value_or(0), t.title,
                                       t.locationRelPath.string());
            };
            return key(a) < key(b);
        });
    }
    answer(std::move(result));
}

bool AlbumsInStreamingPlaylistListModel::m_editable() const
{
    return playlist.type == Data::PlaylistType::streamingNormal && !playlist.streamingId.empty();
}

bool AlbumsInStreamingPlaylistListModel::canDelete() const
{
    return hasSelection() && playlist.type == Data::PlaylistType::streamingNormal;
}

// Builds the answer shared by adding and removing. It may arrive after the model is gone, so it
// holds the model weakly and keeps its own copy of the key.
StreamingPlaylistClient::EditAnswer AlbumsInStreamingPlaylistListModel::m_editAnswer(const char* failureKey)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    std::string key = failureKey;
    return [weak, key](bool ok, std::int64_t changeToken) {
        Dispatch::runOnMain([weak, key, ok, changeToken] {
            auto self = weak.lock();
            if (!self) return;
            auto& model = static_cast<AlbumsInStreamingPlaylistListModel&>(*self);
            if (ok) {
                // Each edit sends the token held here, so the new one has to be stored before
                // another edit is made. The reload then fetches the changed playlist; the tiles
                // are not altered by hand.
                model.playlist.changeToken = changeToken;
                model.reload(false);
            } else if (model.m_infoLine) {
                model.m_infoLine(Util::localizedString(key), 4);
            }
        });
    };
}

// One fitting track is enough. A document with two fitting tracks and one from another service can
// be pasted, and paste then adds just the two.
bool AlbumsInStreamingPlaylistListModel::canPaste(const std::string& text) const
{
    if (!m_editable()) return false;
    auto tracks = readTracksDocument(text, nullptr);
    if (!tracks) return false;
    return std::any_of(tracks->begin(), tracks->end(), [&](const Track& t) { return qualifies(t, service); });
}

void AlbumsInStreamingPlaylistListModel::paste(const std::string& text)
{
    if (!m_editable()) return;
    auto tracks = readTracksDocument(text, nullptr);
    if (!tracks) return;
    std::vector<std::string> ids;
    for (const auto& track : *tracks)
        if (qualifies(track, service)) ids.push_back(track.locationDevOrStreamingId);
    auto client = m_client();
    if (ids.empty() || !client) return;
    client->addTracksToPlaylist(playlist.streamingId, ids, playlist.changeToken, true,
                                m_editAnswer("PlaylistErrorAddingTr"));
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The selection is cleared without waiting for the service's answer.
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) self->setSelectedIndexes({});
    });
}

// Removes whole albums: each selected tile stands for all its tracks in this playlist. The flag
// passed in has no effect here.
void AlbumsInStreamingPlaylistListModel::deleteSelection(bool)
{
    const auto selected = selectedIndexes();
    if (selected.empty() || !m_editable()) return;
    std::vector<std::size_t> tiles;
    for (std::size_t index : selected)
        if (index < items.size()) tiles.push_back(index);
    // This model's tracks are at hand, so the wait ends at the main queue's next turn.
    const auto tracks = tracksAtHand(tiles);
    if (!tracks) return;
    // Entries are removed by their playlistTrackId, not by the streaming id used for adding;
    // tracks without one are left out.
    std::vector<std::string> ids;
    for (const auto& track : *tracks)
        if (!track.playlistTrackId.empty()) ids.push_back(track.playlistTrackId);
    auto client = m_client();
    if (ids.empty() || !client) return;
    client->removeTracksFromPlaylist(playlist.streamingId, ids, playlist.changeToken,
                                     m_editAnswer("PlaylistErrorRemovingTr"));
    setSelectedIndexes({});
}

// A playlist cannot be dropped onto itself, and only one from the same service is taken.
bool AlbumsInStreamingPlaylistListModel::canDropStreamingPlaylist(Streaming::Service dropped,
                                                                  const std::string& playlistId) const
{
    return playlist.type == Data::PlaylistType::streamingNormal && playlist.service == dropped
        && playlistId != playlist.streamingId;
}

void AlbumsInStreamingPlaylistListModel::dropStreamingPlaylist(Streaming::Service dropped,
                                                               const std::string& playlistId)
{
    if (playlist.type != Data::PlaylistType::streamingNormal || service != dropped
        || playlistId == playlist.streamingId)
        return;
    auto client = m_client();
    if (!client) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Held weakly so that the waiting answer does not keep the client alive by itself. A client
    // that has gone by then is reported like a failed request.
    std::weak_ptr<StreamingPlaylistClient> weakClient = client;
    client->getPlaylist(playlistId, 0, client->maxItemCount(),
                        [weak, weakClient](bool ok, std::shared_ptr<const StreamingPlaylistContent> content) {
                            auto self = weak.lock();
                            if (!self) return;
                            auto& model = static_cast<AlbumsInStreamingPlaylistListModel&>(*self);
                            auto client = weakClient.lock();
                            if (!ok || !content || !client) {
                                Dispatch::runOnMain([weak] {
                                    auto alive = weak.lock();
                                    if (!alive) return;
                                    auto& m = static_cast<AlbumsInStreamingPlaylistListModel&>(*alive);
                                    if (m.m_infoLine) m.m_infoLine(Util::localizedString("PlaylistErrorAddingTr"), 4);
                                });
                                return;
                            }
                            // No service check as in paste: these tracks came from this model's
                            // own client. Only those without an id are skipped.
                            std::vector<std::string> ids;
                            for (const auto& track : content->tracks)
                                if (!track.locationDevOrStreamingId.empty()) ids.push_back(track.locationDevOrStreamingId);
                            client->addTracksToPlaylist(model.playlist.streamingId, ids, model.playlist.changeToken,
                                                        true, model.m_editAnswer("PlaylistErrorAddingTr"));
                            Dispatch::runOnMain([weak] {
                                if (auto alive = weak.lock()) alive->setSelectedIndexes({});
                            });
                        });
}

// Does nothing unless the current queue is a LocalPlayQueue that is not the iTunes one. The cast
// gives null for a missing queue too, so one test covers both. The queue variable has to stay in
// scope while local points into it.
void AlbumsInStreamingPlaylistListModel::m_replaceQueue(std::vector<Track> tracks)
{
    auto queue = m_queue ? m_queue() : nullptr;
    auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
    if (!local || local->isITunesQueue()) return;
    local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"), true, false);
}

// With playItem the tile's album replaces the queue, in album order. Without it the index is
// ignored and the whole playlist is fetched again and queued in the service's order, not the
// grid's sort. In that case true means only that the request was sent.
bool AlbumsInStreamingPlaylistListModel::playFrom(std::size_t index, bool playItem)
{
    auto queue = m_queue ? m_queue() : nullptr;
    if (!queue || queue->isITunesQueue()) return false;
    if (playItem) {
        // Remote clients name tiles by index: one that is not shown plays nothing.
        if (index >= items.size()) return false;
        // Capturing this is fine only because fetchItemTracks calls the answer before returning;
        // an answer given later would need the weak pointer used below.
        fetchItemTracks(index, [this](std::vector<Track> tracks) { m_replaceQueue(std::move(tracks)); });
        return true;
    }
    auto client = m_client();
    if (!client) return false;
    std::weak_ptr<ListModel> weak = weak_from_this();
    client->getPlaylist(playlist.streamingId, 0, client->maxItemCount(),
                        [weak](bool ok, std::shared_ptr<const StreamingPlaylistContent> content) {
                            if (!ok || !content) return;
                            // Handed over without waiting: the client's thread is never held
                            // by the main thread.
                            Dispatch::runOnMain([weak, content] {
                                auto self = weak.lock();
                                if (!self) return;
                                static_cast<AlbumsInStreamingPlaylistListModel&>(*self).m_replaceQueue(content->tracks);
                            });
                        });
    return true;
}

}  // namespace Corvelane::Controller
