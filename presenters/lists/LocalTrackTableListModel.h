// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track tables of the library that read all their rows in one query, as light rows whose
// full records load when a page of them is written: the tracks of one genre and of one folder.
// They share the sort keys, the criteria a page sorts them by, the columns with the key a
// click on each header sorts by, and the listener that reloads them when their tracks change.
// Main thread; the queries run on the global pool.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/KeptTrackListing.h"
#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
struct TrackListEntry;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

struct KeptTrackListing;
struct KeptTrackListingKey;

class LocalTrackTableListModel : public TracksListModel {
public:
    // Either may be null: nothing is fetched, the built-in preference values hold. With
    // `sortInFetch` the stored sort is read by the first fetch's own database task (one
    // hand-over fewer for a one-off remote request), or by whatever asks for it first.
    LocalTrackTableListModel(AppController* appController, ListModelMode mode,
                             std::shared_ptr<Data::LibraryDatabase> database,
                             std::shared_ptr<Data::LibraryPreferences> preferences, bool sortInFetch = false);
    ~LocalTrackTableListModel() override;

    // Stops listening; in the window also keeps the first visible row.
    void close(bool saveState) override;
    bool isLocalContent() const override { return true; }
    // Letters for a primary key whose rows carry a readable text (0 to 9, 14, 32).
    bool showsIndexLetters() const override;
    // The letters of a remote client's list read as another view of it was are the letters
    // that view filed, not filed again.
    void computeIndexLetters() override;
    // Criteria 0 to 32 become the sort, in order; others are skipped. The window's list
    // reloads at once, a remote one at its next page request.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    // Follows the library, except for a one-off remote request.
    void prepare() override;
    int tableKind() const override { return 10; }
    // A header click: the column's key goes first in the click's direction, the others keep
    // their order, and the shown page and all its lists take the sort. False for a column
    // without a key.
    bool setSortColumn(int column, bool ascending) override;
    std::optional<int> sortColumn() const override;
    bool sortAscending() const;
    std::string indexTextOfTrack(const Data::Track& track) const override;
    // A light row's index text, without making its placeholder or copying it.
    std::string_view indexTextOfRow(const Row& row, std::string& scratch) const override;
    void fetchMoreTracks(std::function<void(bool)> done) override { done(false); }
    std::vector<int> availableColumns() const override { return libraryTrackColumns(); }
    std::vector<int> defaultColumns() const override { return {0, 2, 5, 3, 14, 26, 25, 39}; }
    // A new track, or a change to a listed one, reloads; a playlist change rebuilds the menu.
    virtual void libraryChanged(const Data::DbChangeSet& changes);

    // The sort key a page criterion stands for (none past 32), the criterion of a key (a key
    // without one is its own number), the key of a column (none for columns without one) and
    // the column of a key (column 2 past 32). Any thread.
    static std::optional<int> sortKeyOfCriterion(std::int64_t criterion);
    static std::int64_t criterionOfSortKey(int key);
    static std::optional<int> sortKeyOfColumn(int column);
    static int columnOfSortKey(int key);

    // Not yet read while a fetch is to bring it (see the constructor): read it through the
    // members above, or after the first fetch.
    mutable std::vector<Data::TrackSortDescriptor> sortDescriptors;

protected:
    // Keeps the first row on show when the page is left: saveFirstVisibleItem unless the
    // list writes it behind the page opened next.
    virtual void m_keepPositionOnLeaving(int index) { saveFirstVisibleItem(index); }
    // The light rows of the entries: id, seconds and index text. Any thread.
    static std::shared_ptr<std::vector<Row>> lightRows(Data::LibraryDatabase* database,
                                                       std::vector<Data::TrackListEntry> entries);
    // The sort of a header click: the shown page and every list of it take `criteria` (this
    // list too, which then reloads); without a shown page only this list takes it.
    void m_applyHeaderSort(const std::vector<SortCriterion>& criteria);
    // Main-queue end of a fetch: the light rows, the counts and the info line, and the kept
    // read they came from (none for a read of the window's own).
    void m_publish(std::shared_ptr<std::vector<Row>> light, std::size_t count, double seconds,
                   std::shared_ptr<const KeptTrackListing> kept = nullptr);
    // What a fetch of a list of entries (a genre's, a folder's) gives the main queue.
    struct ListingRead {
        bool ok = false;
        std::shared_ptr<std::vector<Row>> rows;
        std::size_t count = 0;
        double seconds = 0.0;
        std::shared_ptr<const KeptTrackListing> kept;
    };
    // The rows of `key` as a remote client's read left them while the file is unchanged since,
    // else those `read` fills (false: it failed), kept for the next view when `remote`; the
    // count and the length are the entries'. With `change`, a read kept from before the
    // library's own last writes is brought up to date with them instead. Database thread.
    static ListingRead m_keptOrRead(const std::shared_ptr<Data::LibraryDatabase>& database, bool remote,
                                    const KeptTrackListingKey& key,
                                    const std::function<bool(std::vector<Data::TrackListEntry>&)>& read,
                                    const KeptTrackListingChange& change = {});
    // Whether the next fetch is to read the stored sort; the sort it read, taken unless a sort
    // was set meanwhile. Main thread.
    bool m_sortPending() const { return m_sortFromFetch; }
    void m_takeFetchedSort(std::vector<Data::TrackSortDescriptor> sort);
    // The stored sort read now when no fetch has brought it yet.
    void m_settleSort() const;

    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    // The kept read the rows came from; null for a read of the window's own.
    std::shared_ptr<const KeptTrackListing> m_keptListing;

private:
    std::optional<std::uint64_t> m_changeListener;
    mutable bool m_sortFromFetch = false;
};

// The tracks of one library genre (the empty name: tracks without one), in the sort of the
// library's track lists; one stored first visible row for all genres.
class LocalGenreTracksListModel final : public LocalTrackTableListModel {
public:
    static constexpr int kContentKind = 53;

    LocalGenreTracksListModel(AppController* appController, ListModelMode mode, std::string genreName,
                              std::shared_ptr<Data::LibraryDatabase> database,
                              std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    void fetchTracks(std::function<void(bool)> done) override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    // "GenreTracksFirstVisibleTrack": {"genre", "trackIndex"}; the row only for this genre.
    bool saveFirstVisibleItem(int index) override;
    std::size_t savedFirstVisibleTrack() const override;

    const std::string genreName;
};

// The library tracks of one folder of a device, with "FolderShowDeepFetchedContents" also of
// every folder below it; file-location order without a sort. Always opens at its first row.
class LocalFolderTracksListModel final : public LocalTrackTableListModel {
public:
    static constexpr int kContentKind = 50;

    LocalFolderTracksListModel(AppController* appController, ListModelMode mode, std::string deviceId,
                               std::string folderPath, std::shared_ptr<Data::LibraryDatabase> database,
                               std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    void fetchTracks(std::function<void(bool)> done) override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    const std::string deviceId;
    const std::string folderPath;
};

}  // namespace Corvelane::Controller
