// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks of a playlist of the iTunes/Music library that the library also holds: in the
// playlist's order, or sorted by the user's track descriptors when manual playlists are shown
// sorted or the playlist is a folder. Main thread; the load runs on the pool.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Platform {
class ITunesLibraryReader;
}

namespace Corvelane::Controller {

class TracksItunesListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 40;

    TracksItunesListModel(AppController* appController, ListModelMode mode, std::int64_t playlistPersistentId,
                          std::shared_ptr<Data::LibraryDatabase> database,
                          std::shared_ptr<Data::LibraryPreferences> preferences,
                          std::shared_ptr<Platform::ITunesLibraryReader> itunes);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    int tableKind() const override { return 0; }
    // The page's criteria become the descriptors (a criterion outside the track sort menu is
    // dropped); the list reloads, or a headless one marks its reload.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    void setSortOption(bool sortManual) override;
    // Refused unless the list is sorted (a folder, or manual playlists sorted) by at least one
    // descriptor and the column sorts by a key; the key then leads in the clicked direction.
    bool setSortColumn(int column, bool ascending) override;
    std::optional<int> sortColumn() const override;
    bool sortAscending() const override;
    // No library file, no such playlist, or a failed read: false, and the rows stay.
    void fetchTracks(std::function<void(bool)> done) override;
    void fetchMoreTracks(std::function<void(bool)> done) override { done(false); }
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    const std::int64_t playlistPersistentId;
    std::vector<Data::TrackSortDescriptor> sortDescriptors;
    bool sortManualPlaylists = false;
    std::string playlistName;
    bool playlistIsFolder = false;
    // A header click changed the order: the page takes these criteria for all its sections
    // and refreshes its sort controls.
    std::function<void(std::vector<SortCriterion>)> onSortCriteriaChanged;

private:
    bool m_sorted() const { return (playlistIsFolder || sortManualPlaylists) && !sortDescriptors.empty(); }

    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::shared_ptr<Platform::ITunesLibraryReader> m_itunes;
    // Bumped by each fetch: an older load that ends later is dropped.
    std::uint64_t m_generation = 0;
};

}  // namespace Corvelane::Controller
