// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsLocalArtistListModel.h"

#include "controller/queue/LocalPlayQueue.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/albums/AlbumQueries.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/MoreMenus.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Controller {

namespace {

// The artist's albums in grid order; `sections` (may be null) gets the performer view's two
// headings when the artist appears on other albums. Database thread.
std::vector<VignetteItem> artistAlbumTiles(Data::LibraryDatabase& database, std::int64_t artistId, bool asComposer,
                                           std::vector<VignetteSection>* sections, std::size_t* ownCount = nullptr)
{
    // The queries append to this one vector, so its size after the first query marks where the
    // artist's own albums end and the others begin. Callers rely on that order.
    std::vector<VignetteItem> tiles;
    // The composer view returns before any heading is made, so its grid stays one undivided list.
    if (asComposer) {
        Data::queryComposerAlbums(database, artistId, true, tiles);
        if (ownCount) *ownCount = tiles.size();
        Data::queryComposerAlbums(database, artistId, false, tiles);
        return tiles;
    }
    Data::queryArtistAlbums(database, artistId, tiles);
    if (ownCount) *ownCount = tiles.size();
    const auto own = static_cast<std::int64_t>(tiles.size());
    Data::queryArtistAppearanceAlbums(database, artistId, tiles);
    const auto all = static_cast<std::int64_t>(tiles.size());
    // Sections are half-open ranges of tile indexes. With 3 own albums and 2 appearances they are
    // 0 to 3 and 3 to 5; with no own albums and 2 appearances only the second heading is made, for
    // 0 to 2; with no appearances there are none.
    if (sections && all > own) {
        if (own > 0) sections->push_back({0, own, Util::localizedString("ArtistAlbumsAlbums")});
        sections->push_back({own, all, Util::localizedString("ArtistAlbumsAppearing")});
    }
    return tiles;
}

}  // namespace

// The artist is read through the raw pointer while the parameter still owns the database. Members
// are initialised in the order the class declares them, so m_database must stay declared after
// artist: moved from first, the parameter would give a null pointer.
AlbumsLocalArtistListModel::AlbumsLocalArtistListModel(AppController* appController, ListModelMode mode,
                                                       std::shared_ptr<Data::LibraryDatabase> database,
                                                       std::int64_t artistId, bool option)
    : VignettesListModel(appController, mode), artist(database.get(), artistId), option(option),
      m_database(std::move(database))
{
}

AlbumsLocalArtistListModel::~AlbumsLocalArtistListModel()
{
    // After close the listener id is empty, so this removes only a listener that close has not
    // already removed.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void AlbumsLocalArtistListModel::startLoading()
{
    // Registration waits until here because weak_from_this yields nothing inside a constructor.
    // The test of m_changeListener keeps a repeated load from adding a second listener.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        // The listener holds the model weakly: a strong reference would make a cycle, as the model
        // itself owns the database that keeps the listener.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<AlbumsLocalArtistListModel&>(*self).libraryChanged(changes);
        });
    }
    // Loading starts after the listener is in place, so there is no gap between the read and the
    // following of changes.
    VignettesListModel::startLoading();
}

void AlbumsLocalArtistListModel::fetchItems(std::function<void(bool)> done)
{
    auto database = m_database;
    if (!database || !artist.artist_id) {
        fetchInProgress = false;
        return done(false);
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The task gets copies of the artist id and the view choice and never reads the model, which
    // belongs to the main thread. If the model is already gone, the task ends without answering.
    database->runAsync([weak, done, database, artistId = *artist.artist_id, asComposer = option]() mutable {
        if (weak.expired()) return;
        auto sections = std::make_shared<std::vector<VignetteSection>>();
        auto tiles = std::make_shared<std::vector<VignetteItem>>();
        try {
            *tiles = artistAlbumTiles(*database, artistId, asComposer, sections.get());
        } catch (const std::exception&) {
            // The failure is carried to the main queue because the flag is the model's. Items and
            // sections are not touched, so the grid keeps its last good content.
            Dispatch::runOnMain([weak, done] {
                auto alive = weak.lock();
                if (!alive) return;
                static_cast<AlbumsLocalArtistListModel&>(*alive).fetchInProgress = false;
                done(false);
            });
            return;
        }
        // Tiles and sections are replaced in the same step, since the sections are index ranges
        // into these very tiles; new ranges over old tiles could point past their end.
        Dispatch::runOnMain([weak, done, sections, tiles] {
            auto alive = weak.lock();
            if (!alive) return;
            auto& model = static_cast<AlbumsLocalArtistListModel&>(*alive);
            model.fetchInProgress = false;
            model.sections = std::move(*sections);
            model.items = std::move(*tiles);
            model.totalItems = static_cast<std::int64_t>(model.items.size());
            done(true);
        });
    });
}

void AlbumsLocalArtistListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // Both the refusal and the result go through this one wrapper, so the caller is answered in
    // the same way in either case. It moves the answer out when called, so each path may call it
    // only once.
    auto reply = [answer = std::move(answer)](std::vector<Data::Track> tracks) mutable {
        Dispatch::runOnMain([answer = std::move(answer), tracks = std::move(tracks)]() mutable {
            answer(std::move(tracks));
        });
    };
    if (index >= items.size() || !m_database) return reply({});
    // The album id is taken here, while the index has just been checked against the tiles; by the
    // time the task runs the grid may hold other albums.
    m_database->runAsync([database = m_database, albumId = items[index].albumId, reply = std::move(reply)]() mutable {
        std::vector<Data::Track> tracks;
        try {
            Data::Album album(database.get(), albumId);
            tracks = album.tracks();
        } catch (const std::exception&) {
            // A failed read is answered as an empty list, so the caller is never left waiting but
            // cannot tell it from an album without tracks.
            tracks.clear();
        }
        reply(std::move(tracks));
    });
}

bool AlbumsLocalArtistListModel::playFrom(std::size_t index, bool start)
{
    // From here on the call is about the whole artist, and the index is not used.
    if (start) return VignettesListModel::playFrom(index, start);
    auto queue = playQueue ? playQueue() : nullptr;
    // The returned true means only that the work was accepted: the tracks are read later, and a
    // read that fails is not reported to the caller.
    if (!ownPlayQueue(queue) || !m_database || !artist.artist_id) return false;
    // The albums and their tracks are read on the database thread; the queue changes on the
    // main queue, once.
    m_database->runAsync([database = m_database, artistId = *artist.artist_id, asComposer = option, queue] {
        std::vector<Data::Track> tracks;
        try {
            // The artist's own albums whole; of the others (a compilation it appears on, an
            // album with a piece it composed) only its own tracks: a shuffled play of the artist
            // never starts with, nor plays, another artist's track.
            std::size_t own = 0;
            const auto tiles = artistAlbumTiles(*database, artistId, asComposer, nullptr, &own);
            // The performer's track ids are read once for all albums. The composer view needs no
            // set, because each track carries its composer's id.
            const Data::IdSet theirs = asComposer ? Data::IdSet{} : Data::Track::idsOfArtist(artistId, *database);
            // The tiles were read by this task, so each album is still there: only its rows
            // are read.
            for (std::size_t at = 0; at < tiles.size(); ++at) {
                // The inner try limits a failure to one album: the loop goes on with the next tile
                // and keeps the tracks gathered so far.
                try {
                    auto albumTracks = Data::queryAlbumTracks(tiles[at].albumId, *database);
                    // Tiles from `own` on are the other albums. With 3 own albums and 2
                    // appearances, tiles 0 to 2 are kept whole and tiles 3 and 4 are filtered. In
                    // the performer view a track without an id is dropped, as it cannot be looked
                    // up in the set.
                    if (at >= own)
                        std::erase_if(albumTracks, [&](const Data::Track& track) {
                            return asComposer ? track.composer_id != artistId
                                              : !track.track_id || !theirs.count(*track.track_id);
                        });
                    tracks.insert(tracks.end(), std::make_move_iterator(albumTracks.begin()),
                                  std::make_move_iterator(albumTracks.end()));
                } catch (const std::exception&) {
                    // An album that cannot be read is left out.
                }
            }
        } catch (const std::exception&) {
            tracks.clear();
        }
        // Only the queue is captured, not the model, so the play still takes effect if the
        // artist's page is closed during the read.
        Dispatch::runOnMain([queue, tracks = std::move(tracks)]() mutable {
            // The queue is tested a second time because this runs later than the first test, and
            // the pointer is used only within this step.
            if (auto* local = ownPlayQueue(queue))
                local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"), true,
                                 false);
        });
    });
    return true;
}

void AlbumsLocalArtistListModel::openItem(std::size_t index)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto open = [weak, index] {
        auto self = weak.lock();
        if (!self) return;
        auto& model = static_cast<AlbumsLocalArtistListModel&>(*self);
        // The index is checked against the tiles of this moment, so a grid that shrank while the
        // call waited opens nothing.
        if (index >= model.items.size()) return;
        const auto& tile = model.items[index];
        Data::NavItem item;
        item.isChildOfPrevnavItem = true;
        item.name = tile.title;
        item.viewType = Data::NavViewType::albumDetails;
        item.integerId = tile.albumId;
        item.otherStringId = Data::objectSourceName(tile.objectSource);
        model.navigate(item);
    };
    // On the main thread the page opens before this returns; from another thread the call returns
    // at once and the tile is read later.
    if (Dispatch::isMainThread()) open();
    else Dispatch::runOnMain(open);
}

// Changes are first matched against the tiles in memory; the database is asked only about new
// albums, and only when nothing else has already called for a reload.
void AlbumsLocalArtistListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    bool reloadNeeded = false;
    bool playlistsChanged = false;
    std::vector<std::int64_t> added;
    for (const auto& change : changes.inserted) {
        // A new album has no tile to match, so its id is kept for the artist lookup below.
        if (isChangedTable(change.table, "albums")) added.push_back(change.rowid);
        if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
    }
    for (const auto* list : {&changes.deleted, &changes.updated}) {
        for (const auto& change : *list) {
            if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
            // Once one shown album has matched, the scan of the tiles is skipped for the remaining
            // changes, while changes of playlists are still noted.
            if (!reloadNeeded && isChangedTable(change.table, "albums"))
                reloadNeeded = std::any_of(items.begin(), items.end(),
                                           [&](const VignetteItem& tile) { return tile.albumId == change.rowid; });
        }
    }
    // New albums are asked about together: one read on the database thread for the whole set.
    if (!reloadNeeded && !added.empty() && m_database) {
        try {
            // This waits for the database thread, and stops at the first album that names the
            // artist, since one is enough to reload. Members that belong to a streaming service
            // are passed over, as their ids are not compared with library ids.
            reloadNeeded = m_database->runSync([&] {
                for (const auto id : added) {
                    try {
                        Data::Album album(m_database.get(), id);
                        for (const auto& member : album.artists())
                            if (!member.service && member.artist_id == artist.artist_id) return true;
                    } catch (const std::exception&) {
                        // An album that cannot be read is ignored.
                    }
                }
                return false;
            });
        } catch (const std::exception&) {
            // When the lookup itself fails the grid is left as it is, and a change of playlists
            // can still rebuild the menu below.
            reloadNeeded = false;
        }
    }
    // The tiles come from the album queries alone, so a change of playlists by itself needs no new
    // read of the grid.
    if (reloadNeeded)
        reload(false);
    else if (playlistsChanged)
        buildMoreMenu();
}

void AlbumsLocalArtistListModel::close(bool)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // Emptying the id makes a second close, and the destructor, skip the removal; it must follow
    // the removal, which needs the id.
    m_changeListener.reset();
    // Only a model shown in the application window has its view dropped here.
    if (mode == ListModelMode::App) destroyView();
}

}  // namespace Corvelane::Controller
