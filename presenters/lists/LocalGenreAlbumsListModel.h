// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library albums of one genre (or of tracks without one) as a sortable grid, with the
// album and track counts and total time as info lines. The first visible album is
// remembered for the last genre shown. Main thread; the query runs on the global pool.

#include "controller/app/PlayableSources.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/VignettesListModel.h"

#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// The saved first visible item of a genre's list, {"genre": name, <indexKey>: index}, and
// its reading: 0 when the text does not read or names another genre. Any thread.
std::string genreFirstVisibleText(const std::string& genre, const char* indexKey, std::size_t index);
std::size_t genreFirstVisibleIndex(const std::string& text, const std::string& genre, const char* indexKey);

class LocalGenreAlbumsListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 54;
    static constexpr const char* kFirstVisiblePreference = "GenreAlbumsFirstVisibleAlbum";

    // The database and preferences must outlive the model; either may be null (nothing is
    // fetched, nothing is remembered).
    LocalGenreAlbumsListModel(AppController* appController, ListModelMode mode, std::string genreName,
                              std::shared_ptr<Data::LibraryDatabase> database,
                              std::shared_ptr<Data::LibraryPreferences> preferences);
    ~LocalGenreAlbumsListModel() override;

    // Stops listening to the library; in the window, with saveState, remembers the first
    // visible album.
    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool saveFirstVisibleItem(int index) override;
    std::size_t savedFirstVisibleItem() const;
    bool showsIndexLetters() const override;
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    int vignetteListKind() const override { return 8; }
    void fetchItems(std::function<void(bool)> done) override;
    // Listens to the library from now on (not for a one-off remote request), then reloads.
    void startLoading() override;
    // A library change: an album added, or a shown album changed or removed, reloads the grid
    // once; a change of a composer or album artist does when the order or the captions
    // depend on it; a playlist change rebuilds the more-menu.
    void libraryChanged(const Data::DbChangeSet& changes);
    void fetchNextPage(std::function<void(bool)>) override {}
    // The album's tracks of this genre, in disc and track order; answered on the main thread,
    // with none when the album is gone or the database fails.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;

    // The rule selecting the genre's tracks: equal to the name, or, for the empty name,
    // without a genre.
    static Data::Predicate genrePredicate(const std::string& genreName);

    const std::string genreName;
    std::vector<Data::TrackSortDescriptor> sortDescriptors;
    int displayOption = 0;
    // Locations and services whose tiles are playable, asked again before every fetch when a
    // source of them is given (the factory gives the application controller's).
    std::set<std::string> availableLocations;
    std::set<Streaming::Service> availableServices;
    std::function<PlayableSources()> playableSources;
    // The info lines of the last fetch.
    std::function<void(const std::vector<std::string>&)> infoLinesCallback = [](const std::vector<std::string>&) {};

private:
    bool m_sortsBy(int key) const;
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
