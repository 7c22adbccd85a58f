// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsItunesListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "library/albums/AlbumQueries.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/TrashAndItunesQueries.h"

namespace Corvelane::Controller {

// The database, the preferences and the iTunes reader are shared, so a job started by a fetch can
// hold its own references and outlive the model.
AlbumsItunesListModel::AlbumsItunesListModel(AppController* appController, ListModelMode mode,
                                             std::int64_t playlistPersistentId,
                                             std::shared_ptr<Data::LibraryDatabase> database,
                                             std::shared_ptr<Data::LibraryPreferences> preferences,
                                             std::shared_ptr<Platform::ITunesLibraryReader> itunes)
    : VignettesListModel(appController, mode), playlistPersistentId(playlistPersistentId),
      m_database(std::move(database)), m_preferences(std::move(preferences)), m_itunes(std::move(itunes))
{
    // Without preferences the sort stays empty and the subtitle type keeps its default of 0.
    if (m_preferences) {
        sortDescriptors = m_preferences->getLibraryAlbumCollectionSortDescriptors();
        subtitleType = m_preferences->getLibraryAlbumCollectionSubtitleType() == 1 ? 1 : 0;
    }
}

// Changes the order of this model only; the stored preference is not written.
void AlbumsItunesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    sortDescriptors = albumSortDescriptors(criteria);
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void AlbumsItunesListModel::fetchItems(std::function<void(bool)> done)
{
    if (!m_database || !m_itunes) return done(false);
    // Everything the job reads is taken here, on the main thread that alone writes it.
    std::optional<std::vector<Data::TrackSortDescriptor>> order;
    // The order stays unset unless the preference is on and there is at least one descriptor, so
    // the query can tell "no order chosen" from an order. With the preference off, a sort picked
    // through setSortCriteria has no effect on this fetch.
    if (m_preferences && m_preferences->getLibraryTrackListSortManualPlaylists() && !sortDescriptors.empty())
        order = sortDescriptors;
    // Calling an empty std::function throws, hence the test; without the callback the query gets
    // an empty set of locations.
    const std::set<std::string> locations = availableLocations ? availableLocations() : std::set<std::string>{};
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::global, [weak, done, order, locations, subtitle = subtitleType,
                                             id = playlistPersistentId, database = m_database, itunes = m_itunes] {
        if (weak.expired()) return;
        // Only a null result ends the fetch as failed. A playlist that exists but is empty goes on
        // and replaces the tiles with what the queries find.
        const auto ids = itunes->playlistItemIds(id);
        // No iTunes library or no such playlist: the grid keeps its tiles.
        if (!ids) return done(false);
        auto tiles = std::make_shared<std::vector<VignetteItem>>();
        const std::string idArray = "[" + itunesIdList(*ids) + "]";
        const std::string albumQuery = itunesPlaylistAlbumsQuery(order, subtitle);
        std::int64_t count = 0;
        double seconds = 0.0;
        // The jobs write into these while this thread waits for them.
        database->runSync([&] { return readItunesAlbumRows(*database, albumQuery, idArray, locations, *tiles); }, 0);
        // The count uses the same id list as the tiles, so the totals and the grid describe one
        // reading of the playlist.
        database->runSync(
            [&] { return countItunesPlaylistTracks(kItunesPlaylistTracksCondition, *database, idArray, count, seconds); },
            0);
        Util::postTask(Util::TaskQueue::main, [weak, done, tiles, count, seconds] {
            auto alive = std::static_pointer_cast<AlbumsItunesListModel>(weak.lock());
            if (!alive) return;
            alive->items = std::move(*tiles);
            // Both counts equal the number of tiles, since the whole list arrives at once and
            // fetchNextPage has nothing to add.
            alive->totalItems = alive->requestedCount = static_cast<std::int64_t>(alive->items.size());
            alive->totalTracks = count;
            alive->totalDuration = seconds;
            done(true);
        });
    });
}

void AlbumsItunesListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size() || !m_database || !m_itunes) return answer({});
    // The album id is copied before leaving this thread, because a reload may replace the tiles
    // while the job waits.
    Util::postTask(Util::TaskQueue::global, [answer, albumId = items[index].albumId, id = playlistPersistentId,
                                             database = m_database, itunes = m_itunes] {
        // The playlist is read again rather than remembered from the grid's fetch, so the tracks
        // follow its present content.
        const auto ids = itunes->playlistItemIds(id);
        answer(ids ? Data::queryITunesPlaylistAlbumTracks(albumId, *ids, *database) : std::vector<Data::Track>{});
    });
}

}  // namespace Corvelane::Controller
