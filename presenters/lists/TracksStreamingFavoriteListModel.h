// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's favourite tracks at one streaming service, as its client keeps them cached:
// copied whole (never paged), ordered like the library favourites list, playable into the play
// queue, with the columns and stored layout of that service. Main thread; the copy and the sort
// run on the pool.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/TracksListModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class PlayQueue;

class TracksStreamingFavoriteListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 44;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;
    using QueueLookup = std::function<std::shared_ptr<PlayQueue>()>;

    // The database gives the collator of the sort keys; it and the preferences may be null.
    TracksStreamingFavoriteListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                     Data::LibraryDatabase* database,
                                     std::shared_ptr<Data::LibraryPreferences> preferences, ClientLookup client,
                                     QueueLookup queue);

    int contentKind() const override { return kContentKind; }
    double viewHeight() const override { return 220.0; }
    bool isLocalContent() const override { return false; }
    // Replaces the play queue with every row, starting at `index` when `start`; refused (the
    // queue kept) for a row that is not there or a queue that mirrors another player.
    bool playFrom(std::size_t index, bool start) override;
    int tableKind() const override { return 5; }
    // Signed out: the list empties and the fetch fails, once.
    void fetchTracks(std::function<void(bool)> done) override;
    // The whole list comes with one fetch.
    void fetchMoreTracks(std::function<void(bool)> done) override { done(true); }
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    // A header click: Title, Album, Composer and Artist sort (true); other columns do not.
    bool setSortColumn(int column, bool ascending) override;
    // The column carrying the sort indicator; none for the favourite date.
    std::optional<int> sortColumn() const override;

    // The favourites criterion a header click on `column` asks for: Title 3, Album 1,
    // Composer 4, Artist 2; none for the other columns. And the column that shows a
    // criterion's indicator (none for the favourite date). Any thread.
    static std::optional<int> favoritesCriterionOfColumn(int column);
    static std::optional<int> favoritesColumnOfCriterion(int criterion);
    // The order of a favourites list: criterion 0 favourite date, 1 album, 2 artist, 3 title,
    // 4 composer; the first key in `ascending`'s direction, the others ascending. Undated
    // tracks come first ascending, last descending. Stable. Any thread.
    // The same order as the positions of `tracks`, and as the rows of a table, the records
    // moved out of `tracks`.
    static std::vector<std::size_t> favoritesOrder(const std::vector<Data::Track>& tracks, int criterion,
                                                   bool ascending, const Data::LibraryDatabase* database);
    static std::vector<Row> favoriteRows(std::vector<Data::Track>& tracks, int criterion, bool ascending,
                                         const Data::LibraryDatabase* database);
    static void sortFavorites(std::vector<Data::Track>& tracks, int criterion, bool ascending,
                              const Data::LibraryDatabase* database);

    int sortCriterion = 0;
    bool sortAscending = false;

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    ClientLookup m_client;
    QueueLookup m_queue;
};

}  // namespace Corvelane::Controller
