// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks removed from the library, as the trash page's one table: every row read in one
// query, the page of rows for the remote with the page's two actions, and restoring or
// deleting the selected rows through the local-library settings. Main thread; the query runs
// on the global pool and the database thread.

#include "library/trash/TrashedTrack.h"
#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class TracksLocalTrashedListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 39;

    // The database and preferences must outlive the model; either may be null (nothing is
    // fetched; the covers switch keeps its default).
    TracksLocalTrashedListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database,
                                std::shared_ptr<Data::LibraryPreferences> preferences);
    ~TracksLocalTrashedListModel() override;

    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return trashedTracks.empty(); }
    // Listens to the library (not for a one-off remote request) and reads the covers switch.
    void prepare() override;
    int tableKind() const override;
    // Every row by album, disc, track number and file location; rows that vanish meanwhile
    // are simply not there.
    void fetchTracks(std::function<void(bool)> done) override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    // The trash keeps no column layout between visits.
    std::string readColumnsPreference() const override { return {}; }
    void writeColumnsPreference(const std::string&) override {}
    // A change set touching the trash table reloads once.
    void libraryChanged(const Data::DbChangeSet& changes);

    // The selected rows' tracks back into the library, or their files deleted for good (after
    // a confirmation); nothing without the local-library settings.
    void restoreSelection();
    void deleteSelection();
    using TracksListModel::deleteSelection;

    std::vector<Data::TrashedTrack> trashedTracks;
    bool showAlbumCovers = true;

protected:
    std::size_t selectableCount() const override { return trashedTracks.size(); }

private:
    std::vector<std::int64_t> m_selectedTrackIds() const;

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
