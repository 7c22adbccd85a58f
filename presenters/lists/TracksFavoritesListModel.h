// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite tracks: the library's and those of every signed-in streaming service, as one
// table in the favourites order; follows the library, keeps its scroll position in the local
// favourites playlist. Main thread; the gathering runs on the pool.

#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/TracksListModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class TracksFavoritesListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 37;

    TracksFavoritesListModel(AppController* appController, ListModelMode mode,
                             std::shared_ptr<Data::LibraryDatabase> database,
                             std::shared_ptr<Data::LibraryPreferences> preferences, SignedInClients clients);
    ~TracksFavoritesListModel() override;

    void close(bool saveState) override;
    // In the local favourites playlist, under this list's own view type.
    bool saveFirstVisibleItem(int index) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return sortCriterion >= 1 && sortCriterion <= 4; }
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    // Follows the library, except for a one-off remote request.
    void prepare() override;
    int tableKind() const override { return 4; }
    // Title, Album, Composer and Artist sort the list (in the click's direction); the other
    // columns change nothing and answer false.
    bool setSortColumn(int column, bool ascending) override;
    std::optional<int> sortColumn() const override;
    // What a row is filed under for the criterion: its album's title, first artist's name or
    // composer's name (their sort texts when the list holds library tracks only), its sort
    // title; nothing for the favourite date.
    std::string indexTextOfTrack(const Data::Track& track) const override;
    void fetchTracks(std::function<void(bool)> done) override;
    void fetchMoreTracks(std::function<void(bool)> done) override { done(false); }
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    std::size_t savedFirstVisibleTrack() const override;
    // A new track, or a change to a listed one, reloads; a playlist change rebuilds the menu.
    void libraryChanged(const Data::DbChangeSet& changes);

    // The mounted volumes, asked before every fetch when given.
    std::function<std::set<std::string>()> availableLocations;
    int sortCriterion = 0;
    bool sortAscending = false;
    // The last list published holds no streaming track.
    bool localOnly = false;

private:
    // The first tile or row on show stored: waited for, or behind the page opened next when
    // the page is left.
    bool m_storePosition(int index, PositionWrite write);
    // The place the last fetch read, or the list last kept; none before the first fetch and
    // once a change of the playlists is heard.
    std::optional<std::size_t> m_readPlace;
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    SignedInClients m_clients;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
