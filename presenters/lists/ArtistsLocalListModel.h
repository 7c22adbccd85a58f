// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The artists of the local library as a grid: the kinds the user chose (album artists by
// default), by sort key in either direction, all in one fetch; follows the library, keeps its
// first visible artist between visits and invites the user to add a music folder when the
// library has none. Main thread; the query runs on the global pool and the database thread.

#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/KeptListings.h"
#include "presenters/lists/LocalFavoritesPosition.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// A kept read of the grid (KeptListings): its tiles in order, each one's sort key (the bytes
// the tiles are ordered by) and their letters.
struct KeptArtistsListing {
    std::vector<ArtistItem> items;
    std::vector<std::string> keys;
    bool ascending = true;
    KeptIndexLetters letters;
};

class ArtistsLocalListModel final : public ArtistsListModel {
public:
    static constexpr int kContentKind = 30;

    // The database and preferences must outlive the model; either may be null (nothing is
    // fetched; album artists ascending).
    ArtistsLocalListModel(AppController* appController, ListModelMode mode,
                          std::shared_ptr<Data::LibraryDatabase> database,
                          std::shared_ptr<Data::LibraryPreferences> preferences);
    ~ArtistsLocalListModel() override;

    // Stops listening; in the window stores the first tile in view when asked, then drops
    // the view.
    void close(bool saveState) override;
    bool saveFirstVisibleItem(int index) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return true; }
    // The letters of a remote client's grid read as another view of it was are the letters
    // that view filed, not filed again.
    void computeIndexLetters() override;
    // The first criterion's direction (descending for none); the key is ignored. In the
    // window the grid reloads, headless the next page request does.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    // An empty library without a music folder: in the window, once per visit and not during
    // the onboarding, the popup that leads to the folder settings; the grid then stays as it
    // was.
    bool checkContentAvailable() override;
    int artistListKind() const override { return 0; }
    void startLoading() override;
    // Reads the kinds again, then lists the matching library artists.
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }
    std::size_t savedFirstVisibleItem() const override;
    // One reload per change set that touches artists or album artists.
    void libraryChanged(const Data::DbChangeSet& changes);

    std::vector<std::int32_t> kindsToShow{0};
    bool ascending = true;

private:
    // The first tile or row on show stored: waited for, or behind the page opened next when
    // the page is left.
    bool m_storePosition(int index, PositionWrite write);
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
    bool m_noFolderPopupShown = false;
    // Whether a folder is watched, as the last fetch that found no artist read it.
    std::optional<bool> m_folderWatched;
    // The kept read the tiles came from; null for a read of the window's own.
    std::shared_ptr<const KeptArtistsListing> m_keptListing;
};

}  // namespace Corvelane::Controller
