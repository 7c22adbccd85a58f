// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every library track played at least once, the last played first, with the track count and
// total time as the breadcrumb info line. Read-only, always in play order. Main thread; the
// query runs on the global pool.

#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class TracksHistoryListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 42;
    static constexpr const char* kColumnsPreference = "HistoryColumnsLocalTrackList";

    // The database and preferences must outlive the model; either may be null.
    TracksHistoryListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database,
                           std::shared_ptr<Data::LibraryPreferences> preferences);
    ~TracksHistoryListModel() override;

    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    // Listens to the library (not for a one-off remote request) and reads the covers switch.
    void prepare() override;
    int tableKind() const override { return 2; }
    void fetchTracks(std::function<void(bool)> done) override;
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    // An added track reloads; a change or removal of a listed track reloads; a playlist
    // change rebuilds the more-menu.
    void libraryChanged(const Data::DbChangeSet& changes);

    bool showAlbumCovers = true;

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
