// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One playlist of the iTunes/Music library shown as the library albums that hold its tracks,
// fetched whole at each reload (the playlist's items from the iTunes library, the albums from
// the library database). Without an iTunes library the fetch fails and the grid keeps what it
// showed. Main thread; the queries run on the pool.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Platform {
class ITunesLibraryReader;
}

namespace Corvelane::Controller {

class AlbumsItunesListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 11;

    AlbumsItunesListModel(AppController* appController, ListModelMode mode, std::int64_t playlistPersistentId,
                          std::shared_ptr<Data::LibraryDatabase> database,
                          std::shared_ptr<Data::LibraryPreferences> preferences,
                          std::shared_ptr<Platform::ITunesLibraryReader> itunes);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    // Every criterion counts, in order; unknown codes are skipped.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    int vignetteListKind() const override { return 0; }
    void fetchItems(std::function<void(bool)> done) override;
    // The album's tracks that are in the playlist; none without the iTunes library. Answered
    // on the pool.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    void fetchNextPage(std::function<void(bool)> done) override { done(false); }

    const std::int64_t playlistPersistentId;
    std::vector<Data::TrackSortDescriptor> sortDescriptors;
    // 0: tiles show the album artists; 1: the album composer. Other stored values read as 0.
    int subtitleType = 0;
    // The mounted volumes, asked before every fetch when given.
    std::function<std::set<std::string>()> availableLocations;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::shared_ptr<Platform::ITunesLibraryReader> m_itunes;
};

}  // namespace Corvelane::Controller
