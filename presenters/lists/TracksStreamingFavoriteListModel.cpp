// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksStreamingFavoriteListModel.h"

#include "controller/queue/LocalPlayQueue.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// Shows one service's cached favourites as a sorted table that can be sent whole to the play
// queue. fetchTracks copies the client's cache under its mutex, prepares sort keys and orders the
// rows on the pool, then replaces the table on the main thread. favoritesOrder does the comparing,
// and both sortFavorites and favoriteRows move the records into the order it returns. The
// criterion and direction start from the preferences, are changed by setSortColumn, and take
// effect at the next fetch.
std::vector<Data::TrackSortDescriptor> favoriteDescriptors(int criterion, bool ascending)
{
    switch (criterion) {
    case 0:
        return {{2, true}, {13, true}, {12, true}, {31, true}};
    case 1:
        return {{2, ascending}, {13, true}, {12, true}, {31, true}};
    case 2:
        return {{1, ascending}, {2, true}, {13, true}, {12, true}, {31, true}};
    case 3:
        return {{0, ascending}, {31, true}};
    case 4:
        return {{5, ascending}, {2, true}, {13, true}, {12, true}, {31, true}};
    default:
        // Without descriptors the comparison calls all tracks equal, so an unknown criterion
        // leaves them in the order they came in.
        return {};
    }
}

}  // namespace

TracksStreamingFavoriteListModel::TracksStreamingFavoriteListModel(
    AppController* appController, ListModelMode mode, Streaming::Service serviceOfList, Data::LibraryDatabase* database,
    std::shared_ptr<Data::LibraryPreferences> preferences, ClientLookup client, QueueLookup queue)
    : TracksListModel(appController, mode, database), m_preferences(std::move(preferences)),
      m_client(std::move(client)), m_queue(std::move(queue))
{
    service = serviceOfList;
    // Tests the member, because the parameter has already been moved from. Without preferences the
    // declared defaults stay: criterion 0, descending, that is the latest favourites first.
    if (m_preferences) {
        sortCriterion = m_preferences->getLocalFavoriteTracksSortCriteria();
        sortAscending = m_preferences->getLocalFavoriteTracksSortAscending();
    }
}

std::vector<std::size_t> TracksStreamingFavoriteListModel::favoritesOrder(const std::vector<Data::Track>& tracks,
                                                                           int criterion, bool ascending,
                                                                           const Data::LibraryDatabase* database)
{
    const auto descriptors = favoriteDescriptors(criterion, ascending);
    // The positions are sorted, not the records: a record is kilobytes, and a sort moves
    // each one about log n times. Stable, so that a remote client paging through the list
    // sees the same order each time.
    std::vector<std::size_t> order(tracks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const Data::Track& a = tracks[left];
        const Data::Track& b = tracks[right];
        // Only differing dates are decided here. Equal dates, and two tracks that both have none,
        // go on to the descriptors, which break the tie the same way in both directions.
        if (criterion == 0 && a.favoritedDate != b.favoritedDate) {
            // Exactly one of the two is undated here. Ascending, an undated a gives true and goes
            // first; descending, a goes first only when b is the undated one.
            if (!a.favoritedDate || !b.favoritedDate) return ascending ? !a.favoritedDate : !b.favoritedDate;
            return ascending ? *a.favoritedDate < *b.favoritedDate : *a.favoritedDate > *b.favoritedDate;
        }
        for (const auto& descriptor : descriptors) {
            const int compared = Data::TrackSortDescriptor::compareTracks(descriptor, a, b, database);
            // A result of 1 means a tie and passes to the next descriptor; 0 puts a first, and
            // anything else puts b first.
            if (compared != 1) return compared == 0;
        }
        return false;
    });
    return order;
}

void TracksStreamingFavoriteListModel::sortFavorites(std::vector<Data::Track>& tracks, int criterion, bool ascending,
                                                      const Data::LibraryDatabase* database)
{
    // The order must be complete before the first record moves, since the comparison reads the
    // tracks in place and a moved record has lost its text.
    const std::vector<std::size_t> order = favoritesOrder(tracks, criterion, ascending, database);
    std::vector<Data::Track> sorted;
    sorted.reserve(tracks.size());
    for (std::size_t index : order) sorted.push_back(std::move(tracks[index]));
    tracks = std::move(sorted);
}

std::vector<TracksListModel::Row> TracksStreamingFavoriteListModel::favoriteRows(std::vector<Data::Track>& tracks,
                                                                                 int criterion, bool ascending,
                                                                                 const Data::LibraryDatabase* database)
{
    const std::vector<std::size_t> order = favoritesOrder(tracks, criterion, ascending, database);
    std::vector<Row> rows;
    rows.reserve(tracks.size());
    // Each record moves once, straight into the row the table shares.
    for (std::size_t index : order) rows.push_back(std::make_shared<const Data::Track>(std::move(tracks[index])));
    return rows;
}

void TracksStreamingFavoriteListModel::fetchTracks(std::function<void(bool)> done)
{
    // Taken here, on the main thread that alone changes them.
    const int criterion = sortCriterion;
    const bool ascending = sortAscending;
    auto client = m_client ? m_client() : nullptr;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Works on the criterion and direction captured above, so a header click during the sort does
    // not disturb it; the click counts from the next fetch.
    Util::postTask(Util::TaskQueue::global, [weak, done, client, criterion, ascending, database = database] {
        if (weak.expired()) return;
        // There is no return in this branch. The clearing is posted to the main queue before the
        // publication, and the task then goes on to publish whatever it finds, which is an empty
        // list when there is no client.
        if (!client || !client->isLoggedIn()) {
            // Signed out, the rows go first; what the cache holds then (nothing once the
            // sign-out emptied it) is published below with its count text. The fetch answers
            // once, with that publication: the list answers a fetch's first answer only, and a
            // failure here would leave the table drawn empty under the published rows.
            Util::postTask(Util::TaskQueue::main, [weak] {
                auto alive = std::static_pointer_cast<TracksStreamingFavoriteListModel>(weak.lock());
                if (!alive) return;
                alive->rows.clear();
                alive->totalCount = alive->requestedCount = 0;
                alive->totalDuration = 0.0;
            });
        }
        std::vector<Data::Track> tracks;
        if (client) {
            // The lock covers the copy alone; the sort afterwards can be slow, and the client's
            // other threads should not wait for it.
            std::lock_guard lock(client->favoritesMutex);
            tracks = client->favoriteTracks;
        }
        double seconds = 0.0;
        for (auto& track : tracks) {
            seconds += track.totalTime;
            // Computed on the private copy and before the sort, which compares by these keys;
            // without a database the tracks keep the keys they came with.
            if (database) track.computeSortKeys(*database);
        }
        auto sorted = std::make_shared<std::vector<Row>>(favoriteRows(tracks, criterion, ascending, database));
        Util::postTask(Util::TaskQueue::main, [weak, done, sorted, seconds] {
            auto alive = std::static_pointer_cast<TracksStreamingFavoriteListModel>(weak.lock());
            if (!alive) return;
            auto& model = *alive;
            model.rows = std::move(*sorted);
            // Both counts equal the number of rows, so the list is complete after one fetch and
            // has no further page to ask for.
            model.totalCount = model.requestedCount = model.rows.size();
            model.totalDuration = seconds;
            std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(model.rows.size()))};
            // A list with no playing time gets the track count alone. Fractions of a second are
            // cut off: 245.9 is shown as 245 seconds.
            if (seconds != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
            model.onBreadcrumbChanged(lines);
            done(true);
        });
    });
}

bool TracksStreamingFavoriteListModel::playFrom(std::size_t index, bool start)
{
    // Checked before the queue is touched: a row a remote client names that is not there
    // must not cost the user the queue.
    if (rows.empty() || (start && index >= rows.size())) return false;
    auto queue = m_queue ? m_queue() : nullptr;
    auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
    // The cast gives null both for a missing queue and for one of another kind, so this single
    // test covers them before anything is replaced.
    if (!local || local->isITunesQueue()) return false;
    std::vector<Data::Track> tracks;
    tracks.reserve(rows.size());
    // Copied, not moved: the rows are shared and constant, and the table goes on showing them
    // after the queue has its tracks.
    for (const auto& row : rows) tracks.push_back(*row);
    local->setTracks(std::move(tracks), start ? index : 0, true, Util::localizedString("PlayQueueUndoSetTracks"), true,
                     start);
    return true;
}

std::vector<int> TracksStreamingFavoriteListModel::availableColumns() const
{
    return streamingTrackColumns(service);
}

std::vector<int> TracksStreamingFavoriteListModel::defaultColumns() const
{
    return streamingTrackDefaultColumns(service);
}

std::string TracksStreamingFavoriteListModel::readColumnsPreference() const
{
    // The layout is stored per service, so the lists of two services keep separate columns.
    // Without preferences or a service, reading gives an empty string and writing does nothing.
    return m_preferences && service ? m_preferences->getTrackListColumnsStreamingTrackList(*service) : std::string();
}

void TracksStreamingFavoriteListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences && service) m_preferences->setTrackListColumnsStreamingTrackList(*service, layout);
}

std::optional<int> TracksStreamingFavoriteListModel::favoritesCriterionOfColumn(int column)
{
    switch (column) {
    case 0: return 3;
    case 2: return 1;
    case 3: return 4;
    case 5: return 2;
    default: return std::nullopt;
    }
}

// The inverse of favoritesCriterionOfColumn, and the two must change together: column 5 sets
// criterion 2, and criterion 2 has to lead back to column 5, or the indicator would appear over
// another column.
std::optional<int> TracksStreamingFavoriteListModel::favoritesColumnOfCriterion(int criterion)
{
    switch (criterion) {
    case 1: return 2;
    case 2: return 5;
    case 3: return 0;
    case 4: return 3;
    default: return std::nullopt;
    }
}

bool TracksStreamingFavoriteListModel::setSortColumn(int column, bool ascending)
{
    const auto criterion = favoritesCriterionOfColumn(column);
    // A column without a criterion leaves the present sort untouched. An accepted one only records
    // the choice; the rows keep their order until they are fetched again, and the preferences are
    // not written.
    if (!criterion) return false;
    sortCriterion = *criterion;
    sortAscending = ascending;
    return true;
}

std::optional<int> TracksStreamingFavoriteListModel::sortColumn() const
{
    return favoritesColumnOfCriterion(sortCriterion);
}

}  // namespace Corvelane::Controller
