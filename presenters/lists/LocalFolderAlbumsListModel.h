// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library albums lying in one folder of one volume, and with "FolderShowDeepFetchedContents"
// also in every folder below it, as a sortable grid; the breadcrumb info line gives the
// album and track counts and the total time. Main thread; the queries run on the global pool.

#include "controller/app/PlayableSources.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class LocalFolderAlbumsListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 51;

    // The database and preferences must outlive the model; either may be null (nothing is
    // fetched; the built-in preference values hold).
    LocalFolderAlbumsListModel(AppController* appController, ListModelMode mode, std::string deviceId,
                               std::string folderPath, std::shared_ptr<Data::LibraryDatabase> database,
                               std::shared_ptr<Data::LibraryPreferences> preferences);
    ~LocalFolderAlbumsListModel() override;

    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override;
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    int vignetteListKind() const override { return 8; }
    // The first reload of a model that follows the library starts listening to it.
    void reload(bool restoreScroll) override;
    void fetchItems(std::function<void(bool)> done) override;
    // The whole folder arrives with one fetch: never answers.
    void fetchNextPage(std::function<void(bool)>) override {}
    // The tile's album tracks that lie in the folder, by disc, track and path; playable when
    // the volume is mounted. Answered on the main thread, with none for a row that is no
    // tile or when the database fails.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // A library change: an album added, or a shown album changed or removed, reloads; an
    // artist change reloads when captions or order may show it; a playlist change rebuilds
    // the more-menu.
    void libraryChanged(const Data::DbChangeSet& changes);

    const std::string deviceId;
    const std::string folderPath;
    bool deepFetch = true;
    std::vector<Data::TrackSortDescriptor> sortDescriptors;
    // 0: tiles show the album artists; 1: the album composer.
    int subtitleType = 0;
    // The mounted volumes, asked again before every fetch when given.
    std::set<std::string> availableLocations;
    std::function<PlayableSources()> playableSources;

private:
    void m_readDeepFetch();
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
    // The stored sort and caption settings are still to be read, by the next fetch.
    bool m_sortFromFetch = false;
    bool m_settingsFromFetch = false;
};

}  // namespace Corvelane::Controller
