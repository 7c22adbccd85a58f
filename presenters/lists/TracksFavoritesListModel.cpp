// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksFavoritesListModel.h"

#include "controller/app/PlayableSources.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/TracksStreamingFavoriteListModel.h"
#include "streaming/client/StreamingServiceClient.h"


namespace Corvelane::Controller {

namespace {


// In a list that also holds streaming tracks, whose keys come from their titles and names,
// a library track keys on the same texts rather than on its stored sort texts: its title, its
// album's title, its artists' names joined, its composer's name. A relation it lacks leaves
// no key. Database thread (the relations load inline there).
void keyOnShownTexts(Data::Track& track, Data::LibraryDatabase& database)
{
    track.setSortTitle(track.title);
    auto key = [&database](const std::string& text) { return Data::librarySortKey(&database, text); };
    const auto album = track.album();
    track.sortBinaryAlbum = album ? std::optional<std::string>(key(album->title)) : std::nullopt;
    const auto artists = track.artistsText();
    track.sortBinaryArtists = artists ? std::optional<std::string>(key(*artists)) : std::nullopt;
    const auto composer = track.composer();
    track.sortBinaryComposer = composer ? std::optional<std::string>(key(composer->name)) : std::nullopt;
}

// The local favourites playlist keeps one scroll position; the view type says whose it is.
constexpr std::int32_t kTracksViewType = 1;

}  // namespace

TracksFavoritesListModel::TracksFavoritesListModel(AppController* appController, ListModelMode mode,
                                                   std::shared_ptr<Data::LibraryDatabase> database,
                                                   std::shared_ptr<Data::LibraryPreferences> preferences,
                                                   SignedInClients clients)
    : TracksListModel(appController, mode, database.get()), m_database(std::move(database)),
      m_preferences(std::move(preferences)), m_clients(std::move(clients))
{
    // From the preferences' kept copy: a page opened while the database thread is busy (the
    // start's check, a synchronisation) waits for nothing.
    if (m_preferences) {
        sortCriterion = m_preferences->getLocalFavoriteTracksSortCriteria();
        sortAscending = m_preferences->getLocalFavoriteTracksSortAscending();
    }
}

TracksFavoritesListModel::~TracksFavoritesListModel()
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void TracksFavoritesListModel::prepare()
{
    if (mode == ListModelMode::RemoteRequest || m_changeListener || !m_database) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) static_cast<TracksFavoritesListModel&>(*self).libraryChanged(changes);
    });
}

void TracksFavoritesListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (mode == ListModelMode::App && saveState)
        m_storePosition(static_cast<int>(firstVisibleItem()), PositionWrite::behind);
    TracksListModel::close(saveState);
}

void TracksFavoritesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    if (criteria.empty()) return;
    sortCriterion = static_cast<int>(criteria.front().criterion);
    sortAscending = criteria.front().ascending;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

bool TracksFavoritesListModel::setSortColumn(int column, bool ascending)
{
    const auto criterion = TracksStreamingFavoriteListModel::favoritesCriterionOfColumn(column);
    if (!criterion) return false;
    sortCriterion = *criterion;
    sortAscending = ascending;
    return true;
}

std::string TracksFavoritesListModel::indexTextOfTrack(const Data::Track& track) const
{
    // The fetch loaded the relation the criterion files by; a row still without it loads it
    // on a copy, so the shared row stays as it is.
    const bool library = track.type == Data::TrackType::libraryTrack;
    auto name = [this](const Data::Artist& artist) { return localOnly ? artist.sortName : artist.name; };
    switch (sortCriterion) {
    case 1: {
        std::optional<Data::Album> album = track.albumCache;
        if (library && (!album || album->albumId != track.album_id)) album = Data::Track(track).album();
        return album ? (localOnly ? album->sortTitle : album->title) : std::string();
    }
    case 2: {
        std::optional<std::vector<Data::Artist>> artists = track.artistsCache;
        if (library && !artists) artists = Data::Track(track).artists();
        return artists && !artists->empty() ? name(artists->front()) : std::string();
    }
    case 3: return track.sortTitle;
    case 4: {
        std::optional<Data::Artist> composer = track.composerCache;
        if (library && (!composer || composer->artist_id != track.composer_id)) composer = Data::Track(track).composer();
        return composer ? name(*composer) : std::string();
    }
    default: return {};
    }
}

std::optional<int> TracksFavoritesListModel::sortColumn() const
{
    return TracksStreamingFavoriteListModel::favoritesColumnOfCriterion(sortCriterion);
}

void TracksFavoritesListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    // Taken here, on the main thread that alone changes them, and used for the query and the
    // sort alike.
    const int criterion = sortCriterion;
    const bool ascending = sortAscending;
    const auto locations = availableLocations ? availableLocations() : std::set<std::string>{};
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::global, [weak, done, criterion, ascending, locations, database = m_database,
                                             clients = m_clients] {
        if (weak.expired()) return;
        std::vector<Data::Track> tracks;
        double seconds = 0.0;
        std::set<Streaming::Service> signedIn;
        for (const auto& client : clients ? clients() : std::vector<std::shared_ptr<Streaming::StreamingServiceClient>>{}) {
            signedIn.insert(client->serviceId());
            std::vector<Data::Track> cached;
            {
                std::lock_guard lock(client->favoritesMutex);
                cached = client->favoriteTracks;
            }
            for (auto& track : cached) {
                seconds += track.totalTime;
                track.computeSortKeys(*database);
                tracks.push_back(std::move(track));
            }
        }
        const bool libraryOnly = tracks.empty();
        std::vector<Data::Track> library;
        std::size_t place = 0;
        database->runSync([&] {
            // The place the list was left at, read with its rows: the window restores it
            // without asking the database thread again.
            place = localFavoritesPosition(*database, kTracksViewType);
            std::vector<Data::FavoriteTrackEntry> entries;
            Data::FavoritesQueries::favoriteTrackEntries(
                *database, static_cast<Data::FavoriteTracksSortCriteria>(criterion), ascending, entries);
            library.reserve(entries.size());
            for (const auto& entry : entries) {
                Data::Track track(database.get());
                track.track_id = entry.trackId;
                library.push_back(std::move(track));
            }
            // One task for every row; a row gone meanwhile is left out.
            if (!Data::Track::reloadTracks(library, 0, library.size(), database.get()))
                throw std::runtime_error("The favourite tracks cannot be read");
            if (!libraryOnly) {
                for (auto& track : library) keyOnShownTexts(track, *database);
            } else {
                // The relation the index letters file by, loaded here rather than row by row
                // on the main thread.
                for (auto& track : library) {
                    if (criterion == 1) track.album();
                    else if (criterion == 2) track.artists();
                    else if (criterion == 4) track.composer();
                }
            }
        });
        tracks.reserve(tracks.size() + library.size());
        const PlayableSources playable{locations, signedIn};
        for (auto& track : library) {
            seconds += track.totalTime;
            track.isPlayable = playable.allows(track.service, track.locationDevOrStreamingId);
            tracks.push_back(std::move(track));
        }
        auto sorted = std::make_shared<std::vector<Row>>(
            TracksStreamingFavoriteListModel::favoriteRows(tracks, criterion, ascending, database.get()));
        Util::postTask(Util::TaskQueue::main, [weak, done, sorted, seconds, libraryOnly, place] {
            auto alive = std::static_pointer_cast<TracksFavoritesListModel>(weak.lock());
            if (!alive) return;
            auto& model = *alive;
            model.m_readPlace = place;
            model.rows = std::move(*sorted);
            model.localOnly = libraryOnly;
            model.totalCount = model.requestedCount = model.rows.size();
            model.totalDuration = seconds;
            std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(model.rows.size()))};
            if (seconds != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
            model.onBreadcrumbChanged(lines);
            done(true);
        });
    });
}

std::vector<int> TracksFavoritesListModel::availableColumns() const
{
    return {0,  2,  1,  5,  6,  3,  8,  9,  7,  4,  21, 11, 12, 10, 20, 15, 17, 19, 14,
            25, 26, 27, 24, 36, 37, 38, 39, 28, 29, 30, 32, 22, 31, 33, 23, 13, 40};
}

std::vector<int> TracksFavoritesListModel::defaultColumns() const
{
    return {15, 0, 2, 5, 3, 14, 26, 25, 39};
}

std::string TracksFavoritesListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kLocalTrackListColumnsPreference) : std::string();
}

void TracksFavoritesListModel::writeColumnsPreference(const std::string& layout)
{
    // An empty layout removes the stored one.
    if (m_preferences) m_preferences->setValue(kLocalTrackListColumnsPreference, layout);
}

bool TracksFavoritesListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

bool TracksFavoritesListModel::m_storePosition(int index, PositionWrite write)
{
    const bool stored = m_database && storeLocalFavoritesPosition(*m_database, kTracksViewType, index, write);
    if (stored && index >= 0) m_readPlace = static_cast<std::size_t>(index);
    return stored;
}

std::size_t TracksFavoritesListModel::savedFirstVisibleTrack() const
{
    // The window's list restores the place its fetch read; another list of the favourites
    // playlist storing its own under another view type is heard as a change of the playlist.
    if (mode == ListModelMode::App && m_readPlace) return *m_readPlace;
    return m_database ? localFavoritesPosition(*m_database, kTracksViewType) : 0;
}

void TracksFavoritesListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    const TrackTableChange decided = trackTableChange(changes, rows);
    if (decided.playlists) m_readPlace.reset();
    if (decided.reload) reload(false);
    else if (decided.playlists) buildMoreMenu();
}

}  // namespace Corvelane::Controller
