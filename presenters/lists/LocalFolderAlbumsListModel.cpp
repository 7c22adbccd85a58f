// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalFolderAlbumsListModel.h"

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/AlbumQueries.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"


namespace Corvelane::Controller {

namespace {

// Fills a grid with the library albums of one folder and keeps it in step with the database. The
// settings are read at construction, except for a one-off remote request, which reads them within
// its fetch. A fetch copies the model's state into a database task, and that task fills one
// Fetched, which is handed whole to the main thread and moved into the model there. The first
// reload registers a change listener, whose notices come back through libraryChanged and end in
// another reload, a rebuilt menu or nothing.
struct Fetched {
    bool deep = true;
    // Left empty unless the task itself read the stored setting, so an empty value tells the
    // publishing step to keep what the model has.
    std::optional<std::vector<Data::TrackSortDescriptor>> sort;
    std::optional<int> subtitle;
    std::vector<VignetteItem> items;
    std::size_t trackCount = 0;
    double totalDuration = 0.0;
};

}  // namespace

LocalFolderAlbumsListModel::LocalFolderAlbumsListModel(AppController* appController, ListModelMode mode,
                                                       std::string deviceId, std::string folderPath,
                                                       std::shared_ptr<Data::LibraryDatabase> database,
                                                       std::shared_ptr<Data::LibraryPreferences> preferences)
    : VignettesListModel(appController, mode),
      deviceId(std::move(deviceId)),
      folderPath(std::move(folderPath)),
      m_database(std::move(database)),
      m_preferences(std::move(preferences))
{
    // Captures `this` bare, which holds because it runs before the constructor returns: directly,
    // or through runSync, which waits for it.
    auto readSettings = [this] {
        m_readDeepFetch();
        if (m_preferences) {
            sortDescriptors = m_preferences->getLibraryAlbumCollectionSortDescriptors();
            subtitleType = m_preferences->getLibraryAlbumCollectionSubtitleType();
        } else {
            // Without preferences the caption type keeps its initial 0 and only the order needs a
            // value here.
            sortDescriptors = {{3, true}, {2, true}};
        }
    };
    // A one-off remote request reads its settings in its fetch's own database task; the
    // other models read them now, in one hand-over instead of one each, for whoever asks first.
    if (mode == ListModelMode::RemoteRequest && m_database && m_preferences) m_settingsFromFetch = m_sortFromFetch = true;
    else if (m_database && m_preferences && !m_database->isClosed()) m_database->runSync(readSettings);
    else readSettings();
}

LocalFolderAlbumsListModel::~LocalFolderAlbumsListModel()
{
    // Does something only when close was not called before, since close empties the id.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void LocalFolderAlbumsListModel::m_readDeepFetch()
{
    // The fallback of true matches the one in the fetch task, so both read the same depth when
    // there are no preferences.
    deepFetch = m_preferences ? m_preferences->getFolderShowDeepFetchedContents() : true;
}

void LocalFolderAlbumsListModel::close(bool saveState)
{
    // The id is emptied after the removal so that the destructor does not remove it a second time,
    // and so that a later reload could register again.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (mode == ListModelMode::App && saveState) saveFirstVisibleItem(static_cast<int>(firstVisibleItem()));
    VignettesListModel::close(saveState);
}

bool LocalFolderAlbumsListModel::showsIndexLetters() const
{
    return albumSortShowsIndexLetters(sortDescriptors);
}

void LocalFolderAlbumsListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    sortDescriptors = albumSortDescriptors(criteria);
    // A fetch already on its way checks this flag when it answers, so clearing it keeps the stored
    // order from replacing the criteria just set. The caption type has its own flag and is still
    // taken from that fetch.
    m_sortFromFetch = false;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void LocalFolderAlbumsListModel::reload(bool restoreScroll)
{
    // A one-off remote request is answered and dropped: nothing to keep current.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        // Registered here and not in the constructor, where weak_from_this is still empty because
        // no shared_ptr owns the object yet. The weak pointer keeps the listener from prolonging
        // the model's life.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<LocalFolderAlbumsListModel&>(*self).libraryChanged(changes);
        });
    }
    VignettesListModel::reload(restoreScroll);
}

void LocalFolderAlbumsListModel::fetchItems(std::function<void(bool)> done)
{
    auto database = m_database;
    if (!database) {
        fetchInProgress = false;
        return done(false);
    }
    if (playableSources) availableLocations = playableSources().locations;
    // Everything the query needs is taken here, on the main thread, which alone writes it.
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The depth setting, the albums and the counts in one task on the database thread (a pool
    // task would only wait there); the depth read there is published with the tiles it chose.
    // A task the closing library drops takes `done` with it, which answers the failure.
    database->runAsync([weak, done, database, preferences = m_preferences, device = deviceId, folder = folderPath,
                        sort = sortDescriptors, subtitle = subtitleType, locations = availableLocations,
                        readSort = m_sortFromFetch, readSubtitle = m_settingsFromFetch]() mutable {
        auto fetched = std::make_shared<Fetched>();
        try {
            fetched->deep = preferences ? preferences->getFolderShowDeepFetchedContents() : true;
            // Assigns twice: the task's own copy, which the query below sorts by, and the result,
            // which carries the order back to the model.
            if (preferences && readSort) fetched->sort = sort = preferences->getLibraryAlbumCollectionSortDescriptors();
            if (preferences && readSubtitle)
                fetched->subtitle = subtitle = preferences->getLibraryAlbumCollectionSubtitleType();
            Data::queryFolderAlbums(device, folder, fetched->deep, sort, subtitle, *database, locations,
                                    fetched->items);
            // Counts with the same depth as the tile query, so the info line and the tiles cover
            // the same folders.
            const auto [count, seconds] = Data::folderTracksCountAndDuration(device, folder, fetched->deep, *database);
            // A negative count becomes 0 before the cast; -1 would otherwise turn into the largest
            // std::size_t.
            fetched->trackCount = static_cast<std::size_t>(std::max(count, 0));
            fetched->totalDuration = seconds;
        } catch (const std::exception&) {
            // The grid keeps what it showed.
            return done(false);
        }
        Dispatch::runOnMain([weak, done, fetched] {
            auto alive = weak.lock();
            if (!alive) return;
            auto& model = static_cast<LocalFolderAlbumsListModel&>(*alive);
            model.fetchInProgress = false;
            model.deepFetch = fetched->deep;
            // Settings read by the fetch; a sort set meanwhile stays.
            if (fetched->sort && model.m_sortFromFetch) model.sortDescriptors = std::move(*fetched->sort);
            if (fetched->subtitle && model.m_settingsFromFetch) model.subtitleType = *fetched->subtitle;
            // Cleared only after a successful fetch: a failed one returns earlier and leaves them
            // set, so the next fetch reads the settings again.
            model.m_sortFromFetch = model.m_settingsFromFetch = false;
            model.totalTracks = fetched->trackCount;
            model.totalDuration = fetched->totalDuration;
            model.items = std::move(fetched->items);
            model.totalItems = static_cast<std::int64_t>(model.items.size());
            std::vector<std::string> lines{Util::infoLineAlbums(static_cast<std::int64_t>(model.totalItems))};
            // With a total of 0.0 only the album line is shown, and the track count is left out
            // too. Fractions of a second are cut: 3725.8 is formatted as 3725.
            if (model.totalDuration != 0.0) {
                lines.push_back(Util::infoLineTracks(static_cast<std::int64_t>(model.totalTracks)));
                lines.push_back(Util::formatDuration(static_cast<std::int64_t>(model.totalDuration)));
            }
            model.onBreadcrumbChanged(lines);
            done(true);
        });
    });
}

void LocalFolderAlbumsListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // Good for a single call, since the first one moves `answer` out. Each path below, the early
    // return included, calls it once.
    auto reply = [answer = std::move(answer)](std::vector<Data::Track> tracks) mutable {
        Dispatch::runOnMain([answer = std::move(answer), tracks = std::move(tracks)]() mutable {
            answer(std::move(tracks));
        });
    };
    // The row may come from a remote client.
    if (index >= items.size() || !m_database) return reply({});
    if (playableSources) availableLocations = playableSources().locations;
    // One flag serves all the tracks, as the folder lies on one volume. It is worked out before
    // the task starts because the set belongs to the main thread.
    const bool mounted = idSetContains(availableLocations, deviceId);
    // The album id is copied, not the row, because a fetch may replace `items` while this task
    // waits. The depth is the one published with the tiles, so a tile opens onto the folders it
    // was chosen from.
    Dispatch::runAsync([database = m_database, device = deviceId, folder = folderPath, deep = deepFetch,
                        albumId = items[index].albumId, mounted, reply = std::move(reply)]() mutable {
        std::vector<Data::Track> tracks;
        try {
            tracks = Data::queryFolderAlbumTracks(device, folder, deep, albumId, *database);
        } catch (const std::exception&) {
            tracks.clear();
        }
        for (auto& track : tracks) track.isPlayable = mounted;
        reply(std::move(tracks));
    });
}

void LocalFolderAlbumsListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    // The shown tiles decide first; the loop below can only add a reason to reload, never take one
    // away.
    const AlbumGridChange decided = albumGridChange(changes, items);
    bool reloadWanted = decided.reload;
    const bool menuWanted = decided.playlists;
    for (const auto& change : changes.updated) {
        if (reloadWanted) break;
        if (!isChangedTable(change.table, "artists")) continue;
        // Tiles caption their album artists: any artist may be one of them.
        if (subtitleType == 0 || albumSortUsesKey(sortDescriptors, 3)) {
            // One such artist settles it without reading its row: with caption type 0, or key 3 in
            // the order, the first updated artist ends the loop.
            reloadWanted = true;
            break;
        }
        if (!m_database) continue;
        // Reached only when album artists are neither captioned nor sorted by. With caption type 1
        // and key 2 alone in the order, the row is loaded and a reload follows only if the artist
        // is a composer.
        Data::Artist artist(m_database.get());
        try {
            if (artist.loadSync(change.rowid) && artist.isComposer
                && (subtitleType == 1 || albumSortUsesKey(sortDescriptors, 5)))
                reloadWanted = true;
        } catch (const std::exception&) {
            // An artist that cannot be read changes no composer caption.
        }
    }
    // At most one of the two runs, and the reload goes first when both are wanted.
    if (reloadWanted) reload(false);
    else if (menuWanted) buildMoreMenu();
}

}  // namespace Corvelane::Controller
