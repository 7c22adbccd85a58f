#include "presenters/lists/TracksFavoritesListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/TracksStreamingFavoriteListModel.h"
#include "streaming/client/StreamingServiceClient.h"


namespace Corvelane::Controller {

namespace {

const char* const kColumnsPreference = "TrackListColumnsLocalTrackList";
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
    if (mode == ListModelMode::App && saveState) saveFirstVisibleItem(static_cast<int>(firstVisibleItem()));
    ListModel::close(saveState);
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
        database->runSync([&] {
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
        });
        for (auto& track : library) {
            seconds += track.totalTime;
            track.isPlayable = track.service ? signedIn.count(*track.service) != 0
                                             : idSetContains(locations, track.locationDevOrStreamingId);
            tracks.push_back(std::move(track));
        }
        TracksStreamingFavoriteListModel::sortFavorites(tracks, criterion, ascending, database.get());
        auto sorted = std::make_shared<std::vector<Data::Track>>(std::move(tracks));
        Util::postTask(Util::TaskQueue::main, [weak, done, sorted, seconds, libraryOnly] {
            auto alive = std::static_pointer_cast<TracksFavoritesListModel>(weak.lock());
            if (!alive) return;
            auto& model = *alive;
            model.rows.clear();
            model.rows.reserve(sorted->size());
            for (auto& track : *sorted) model.rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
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
    return m_preferences ? m_preferences->getValue(kColumnsPreference) : std::string();
}

void TracksFavoritesListModel::writeColumnsPreference(const std::string& layout)
{
    // An empty layout removes the stored one.
    if (m_preferences) m_preferences->setValue(kColumnsPreference, layout);
}

bool TracksFavoritesListModel::saveFirstVisibleItem(int index)
{
    return m_database && storeLocalFavoritesPosition(*m_database, kTracksViewType, index);
}

std::size_t TracksFavoritesListModel::savedFirstVisibleTrack() const
{
    return m_database ? localFavoritesPosition(*m_database, kTracksViewType) : 0;
}

void TracksFavoritesListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    const TrackTableChange decided = trackTableChange(changes, rows);
    if (decided.reload) reload(false);
    else if (decided.playlists) buildMoreMenu();
}

}  // namespace Corvelane::Controller
